// Forward kinematics of every link of the Panda: RobotModel against raw KDL on
// the same chain, in the same run. Goal: the model within 2x of raw KDL.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/jntarray.hpp>

#include "Source/Common/IO.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"

namespace {

using Kestrova::Robotics::RobotModel;
using Kestrova::Robotics::RobotTreeKDL;

const RobotModel& pandaModel()
{
	static const RobotModel model = [] {
		Kestrova::Robotics::IO::registerDefaultPathHandlers();
		return RobotModel::loadFromFiles("robres://Robots/franka/franka_description", "urdf/panda_arm.urdf",
			"urdf/panda_arm.srdf", "panda_arm", {"panda_link0", "panda_link8", "panda_link8"});
	}();
	return model;
}

Eigen::VectorXd readyPosition()
{
	Eigen::VectorXd q(7);
	q << 0, -0.785398163397, 0, -2.356194490192, 0, 1.570796326795, 0.785398163397;
	return q;
}

KDL::Chain pandaKdlChain()
{
	const auto* tree = dynamic_cast<const RobotTreeKDL*>(pandaModel().tree()->impl());
	return *tree->getKDLChain("panda_link0", "panda_link8");
}

void RobotModelForwardKinematics(benchmark::State& state)
{
	const RobotModel& model = pandaModel();
	const Eigen::VectorXd q = readyPosition();
	for (auto _ : state)
	{
		auto result = model.forwardKinematics(q);
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(RobotModelForwardKinematics);

// All link frames in one call, into a frame vector made once.
void RawKdlForwardKinematicsAllLinks(benchmark::State& state)
{
	const KDL::Chain chain = pandaKdlChain();
	KDL::ChainFkSolverPos_recursive solver(chain);
	KDL::JntArray q;
	q.resize(chain.getNrOfJoints());
	const Eigen::VectorXd ready = readyPosition();
	for (unsigned int i = 0; i < q.rows(); ++i)
		q(i) = ready(i);
	std::vector<KDL::Frame> frames(chain.getNrOfSegments());
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(solver.JntToCart(q, frames));
		benchmark::ClobberMemory();
	}
}
BENCHMARK(RawKdlForwardKinematicsAllLinks);

// One solver call per link from the base, as a per-segment query would do it.
void RawKdlForwardKinematicsPerLink(benchmark::State& state)
{
	const KDL::Chain chain = pandaKdlChain();
	KDL::ChainFkSolverPos_recursive solver(chain);
	KDL::JntArray q;
	q.resize(chain.getNrOfJoints());
	const Eigen::VectorXd ready = readyPosition();
	for (unsigned int i = 0; i < q.rows(); ++i)
		q(i) = ready(i);
	KDL::Frame frame;
	for (auto _ : state)
	{
		for (int segment = 1; segment <= static_cast<int>(chain.getNrOfSegments()); ++segment)
			benchmark::DoNotOptimize(solver.JntToCart(q, frame, segment));
		benchmark::ClobberMemory();
	}
}
BENCHMARK(RawKdlForwardKinematicsPerLink);

// One RobotSolver::chainFkPos request per link, each from the base.
void RobotSolverChainFkPerLink(benchmark::State& state)
{
	const RobotModel& model = pandaModel();
	const auto solver = model.generateSolver();
	const auto chain = model.chain();
	const int segments = static_cast<int>(chain->segments().size());
	const Eigen::VectorXd q = readyPosition();
	for (auto _ : state)
	{
		for (int segment = 0; segment < segments; ++segment)
		{
			auto pose = solver->chainFkPos(chain, q, segment);
			benchmark::DoNotOptimize(pose);
		}
	}
}
BENCHMARK(RobotSolverChainFkPerLink);

}  // namespace

BENCHMARK_MAIN();
