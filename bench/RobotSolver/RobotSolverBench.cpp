// The kinematics front end on the Panda: a cached chain operation against the raw
// KDL call it wraps (goal: within 2x), and the costs of tree FK and of chain and
// group IK from a nearby seed.
#include <benchmark/benchmark.h>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/jntarray.hpp>

#include "Source/Common/IO.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"

namespace {

using namespace Kestrova::Robotics;

const RobotTree& pandaTree()
{
	// The static tree is built once, on first use, and shared by every benchmark below, so parsing
	// the files is never timed.
	static const RobotTree tree = [] {
		// Must run before the reads below, which use a robres path.
		IO::registerDefaultPathHandlers();
		const std::string directory = "robres://Robots/franka/franka_description/urdf/";
		return RobotTree(
			IO::readFile(directory + "panda_arm.urdf")->toString(), IO::readFile(directory + "panda_arm.srdf")->toString());
	}();
	return tree;
}

std::shared_ptr<const RobotChain> armChain()
{
	// The lookup result is dereferenced without a check, so a missing chain is not handled here.
	return *pandaTree().getChain("panda_link0", "panda_link8");
}

Eigen::VectorXd ready()
{
	Eigen::VectorXd q(7);
	q << 0, -0.785398163397, 0, -2.356194490192, 0, 1.570796326795, 0.785398163397;
	return q;
}

Eigen::VectorXd nearReady()
{
	Eigen::VectorXd q = ready();
	// Adds 0.05 to each of the 7 joints, giving the IK benchmarks a target near the ready seed.
	q += Eigen::VectorXd::Constant(7, 0.05);
	return q;
}

void SolverChainFk(benchmark::State& state)
{
	// Each benchmark makes its own solver over the shared tree, so state kept inside a solver does
	// not carry over between benchmarks.
	RobotSolver solver(&pandaTree());
	const auto chain = armChain();
	const Eigen::VectorXd q = ready();
	for (auto _ : state)
		benchmark::DoNotOptimize(solver.chainFkPos(chain, q, -1));
}
BENCHMARK(SolverChainFk);

void RawKdlChainFk(benchmark::State& state)
{
	const auto* tree = dynamic_cast<const RobotTreeKDL*>(pandaTree().impl());
	const KDL::Chain chain = *tree->getKDLChain("panda_link0", "panda_link8");
	KDL::ChainFkSolverPos_recursive solver(chain);
	KDL::JntArray q;
	q.resize(chain.getNrOfJoints());
	const Eigen::VectorXd values = ready();
	for (unsigned int i = 0; i < q.rows(); ++i)
		q(i) = values(i);
	KDL::Frame frame;
	for (auto _ : state)
	{
		// In KDL, −1 as the segment number means the whole chain down to its last segment.
		benchmark::DoNotOptimize(solver.JntToCart(q, frame, -1));
		benchmark::ClobberMemory();
	}
}
BENCHMARK(RawKdlChainFk);

void SolverTreeFk(benchmark::State& state)
{
	RobotSolver solver(&pandaTree());
	const Eigen::VectorXd q = ready();
	for (auto _ : state)
		benchmark::DoNotOptimize(solver.treeFk(q));
}
BENCHMARK(SolverTreeFk);

void SolverChainIkNearSeed(benchmark::State& state)
{
	RobotSolver solver(&pandaTree());
	const auto chain = armChain();
	Eigen::Isometry3d target = *solver.chainFkPos(chain, nearReady(), -1);
	// The translation is multiplied by 1000 before being passed to chainIkPos, so the IK target's
	// position is in units 1000 times those of chainFkPos's result.
	target.translation() *= 1000.0;
	const Eigen::VectorXd seed = ready();
	// The target and seed stay fixed, so every iteration solves the same problem from a seed 0.05
	// away on each joint.
	for (auto _ : state)
		benchmark::DoNotOptimize(solver.chainIkPos(chain, target, seed));
}
BENCHMARK(SolverChainIkNearSeed);

void SolverGroupIkNearSeed(benchmark::State& state)
{
	RobotSolver solver(&pandaTree());
	const auto group = *pandaTree().group("panda_arm");
	const auto flange = *pandaTree().segment("panda_link8");
	// The target map is keyed by segment name, with one entry for the flange pose at the nearby
	// configuration.
	const std::map<std::string, Eigen::Isometry3d> targets = {{"panda_link8", *solver.segmentFk(flange, nearReady())}};
	const Eigen::VectorXd seed = ready();
	for (auto _ : state)
		benchmark::DoNotOptimize(solver.groupIk(group, targets, seed));
}
BENCHMARK(SolverGroupIkNearSeed);

}  // namespace

BENCHMARK_MAIN();
