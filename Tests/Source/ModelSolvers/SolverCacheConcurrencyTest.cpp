#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Tests/Source/ModelSolvers/SolverFixtures.h"

using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

// Several threads meet a chain and a group for the first time at once: each builds
// or finds the cached solvers, and every answer is right.
TEST(SolverCacheConcurrencyTest, FirstUseFromSeveralThreadsAtOnce)
{
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	// Attempts instead of the time budget: a thread the machine holds back still gets its answer.
	solver.setPositionIkAttemptBudget(500);
	const auto chain = *tree.getChain("panda_link0", "panda_link8");
	const auto group = *tree.group("panda_arm");
	Eigen::VectorXd q(7);
	q << 0.1, -0.6, 0.2, -2.2, 0.1, 1.6, 0.7;
	RobotSolver reference(&tree);
	const Jacobian6Xd expectedJacobian = *reference.chainJac(chain, q);
	// The chain's base is the tree's root, so one pose serves as both targets.
	const Eigen::Isometry3d flange = reference.treeFk(q)->at("panda_link8");

	std::vector<std::thread> threads;
	std::vector<int> failures(6, 0);
	for (size_t t = 0; t < failures.size(); ++t)
	{
		threads.emplace_back([&, t] {
			for (int round = 0; round < 3; ++round)
			{
				auto jacobian = solver.chainJac(chain, q);
				if (!jacobian || !jacobian->isApprox(expectedJacobian))
					++failures[t];
				auto chainSolution = solver.chainIkPos(chain, flange, q);
				if (!chainSolution)
					++failures[t];
				auto groupSolution = solver.groupIk(group, {{"panda_link8", flange}}, q);
				if (!groupSolution || (*groupSolution - q).norm() > 1e-6)
					++failures[t];
			}
		});
	}
	for (auto& thread : threads)
		thread.join();
	for (size_t t = 0; t < failures.size(); ++t)
		EXPECT_EQ(failures[t], 0) << "thread " << t;
}
