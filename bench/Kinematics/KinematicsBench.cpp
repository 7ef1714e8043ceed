// Forward kinematics (every link, tip only), the Jacobian and pose plus Jacobian
// of the Panda arm, per call, through each path side by side in one run: raw KDL
// on the same chain, the solver's chain operations (name lookup, lock and
// conversions per call), the model's public operations, the prepared chain and
// the inverse kinematics' own kinematics (TRAC-IK's, prepared the same way).
// Each benchmark reports its heap allocations per call. Every call gets other
// joint values than the one before, as in a control loop: KDL keeps the last
// joint rotation of each segment, which a repeated value would hit every time.
#include <vector>

#include <benchmark/benchmark.h>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <kdl/jntarray.hpp>

#include "Source/Common/IO.h"
#include "Source/Model/ChainKinematics.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"
#include "Support/TRAC_IK/ChainKinematics.h"
#include "Tests/TestSupport/AllocationCounter.h"

namespace {

using namespace Kestrova::Robotics;
using Kestrova::Testing::threadAllocationCount;

const RobotModel& pandaModel()
{
	static const RobotModel model = [] {
		IO::registerDefaultPathHandlers();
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

Eigen::VectorXd nearReadyPosition()
{
	return readyPosition() + Eigen::VectorXd::Constant(7, 0.01);
}

/// Two joint vectors to alternate between.
struct Alternating
{
	explicit Alternating(const Eigen::VectorXd& a, const Eigen::VectorXd& b)
		: values{a, b}
	{}
	const Eigen::VectorXd& next() { return values[flip ^= 1]; }
	Eigen::VectorXd values[2];
	int flip = 0;
};

Alternating alternatingJoints()
{
	return Alternating(readyPosition(), nearReadyPosition());
}

struct AlternatingKdl
{
	AlternatingKdl()
		: values{KDL::JntArray(7), KDL::JntArray(7)}
	{
		values[0].data = readyPosition();
		values[1].data = nearReadyPosition();
	}
	const KDL::JntArray& next() { return values[flip ^= 1]; }
	KDL::JntArray values[2];
	int flip = 0;
};

const ChainKinematics& prepared()
{
	static const ChainKinematics kinematics(pandaKdlChain(), pandaModel().tree()->segments().joints(true));
	return kinematics;
}

/// Runs the body once before timing, then reports the allocations per timed call.
template <typename Body>
void measure(benchmark::State& state, Body body)
{
	body();
	const unsigned long long before = threadAllocationCount();
	for (auto _ : state)
		body();
	const auto calls = static_cast<double>(state.iterations());
	state.counters["allocations_per_call"] = calls > 0 ? static_cast<double>(threadAllocationCount() - before) / calls : 0.0;
}

void RawKdlTip(benchmark::State& state)
{
	const KDL::Chain chain = pandaKdlChain();
	KDL::ChainFkSolverPos_recursive solver(chain);
	AlternatingKdl q;
	KDL::Frame frame;
	measure(state, [&] {
		benchmark::DoNotOptimize(solver.JntToCart(q.next(), frame, -1));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(RawKdlTip);

void RawKdlAllLinks(benchmark::State& state)
{
	const KDL::Chain chain = pandaKdlChain();
	KDL::ChainFkSolverPos_recursive solver(chain);
	AlternatingKdl q;
	std::vector<KDL::Frame> frames(chain.getNrOfSegments());
	measure(state, [&] {
		benchmark::DoNotOptimize(solver.JntToCart(q.next(), frames));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(RawKdlAllLinks);

void RawKdlJacobian(benchmark::State& state)
{
	const KDL::Chain chain = pandaKdlChain();
	KDL::ChainJntToJacSolver solver(chain);
	AlternatingKdl q;
	KDL::Jacobian jacobian(chain.getNrOfJoints());
	measure(state, [&] {
		benchmark::DoNotOptimize(solver.JntToJac(q.next(), jacobian));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(RawKdlJacobian);

void RawKdlPoseAndJacobian(benchmark::State& state)
{
	const KDL::Chain chain = pandaKdlChain();
	KDL::ChainFkSolverPos_recursive fk(chain);
	KDL::ChainJntToJacSolver solver(chain);
	AlternatingKdl q;
	KDL::Frame frame;
	KDL::Jacobian jacobian(chain.getNrOfJoints());
	measure(state, [&] {
		const KDL::JntArray& values = q.next();
		benchmark::DoNotOptimize(fk.JntToCart(values, frame, -1));
		benchmark::DoNotOptimize(solver.JntToJac(values, jacobian));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(RawKdlPoseAndJacobian);

// The solver's chain operations: looked up by name, locked and converted per call.
void SolverChainTip(benchmark::State& state)
{
	const auto solver = pandaModel().generateSolver();
	const auto chain = pandaModel().chain();
	Alternating q = alternatingJoints();
	measure(state, [&] { benchmark::DoNotOptimize(solver->chainFkPos(chain, q.next(), -1)); });
}
BENCHMARK(SolverChainTip);

void SolverChainJacobian(benchmark::State& state)
{
	const auto solver = pandaModel().generateSolver();
	const auto chain = pandaModel().chain();
	Alternating q = alternatingJoints();
	measure(state, [&] { benchmark::DoNotOptimize(solver->chainJac(chain, q.next())); });
}
BENCHMARK(SolverChainJacobian);

void SolverTreeFk(benchmark::State& state)
{
	const auto solver = pandaModel().generateSolver();
	Alternating q = alternatingJoints();
	measure(state, [&] { benchmark::DoNotOptimize(solver->treeFk(q.next())); });
}
BENCHMARK(SolverTreeFk);

// The model's public operations, whose results are new objects (names, matrices).
void ModelForwardKinematicsAllLinks(benchmark::State& state)
{
	const RobotModel& model = pandaModel();
	Alternating q = alternatingJoints();
	measure(state, [&] { benchmark::DoNotOptimize(model.forwardKinematics(q.next())); });
}
BENCHMARK(ModelForwardKinematicsAllLinks);

void ModelJacobian(benchmark::State& state)
{
	const RobotModel& model = pandaModel();
	Alternating q = alternatingJoints();
	measure(state, [&] { benchmark::DoNotOptimize(model.computeJacobian(q.next())); });
}
BENCHMARK(ModelJacobian);

// The prepared chain into caller-owned results.
void PreparedTip(benchmark::State& state)
{
	const ChainKinematics& kinematics = prepared();
	Alternating q = alternatingJoints();
	Eigen::Isometry3d tip;
	measure(state, [&] {
		benchmark::DoNotOptimize(kinematics.tipPose(q.next(), ChainKinematics::Input::Tree, tip));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(PreparedTip);

void PreparedAllLinks(benchmark::State& state)
{
	const ChainKinematics& kinematics = prepared();
	Alternating q = alternatingJoints();
	std::vector<Eigen::Isometry3d> poses(kinematics.segmentCount());
	measure(state, [&] {
		benchmark::DoNotOptimize(kinematics.segmentPoses(q.next(), ChainKinematics::Input::Tree, poses.data()));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(PreparedAllLinks);

void PreparedJacobian(benchmark::State& state)
{
	const ChainKinematics& kinematics = prepared();
	Alternating q = alternatingJoints();
	Jacobian6Xd jacobian(6, 7);
	measure(state, [&] {
		benchmark::DoNotOptimize(kinematics.jacobian(q.next(), ChainKinematics::Input::Tree, jacobian));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(PreparedJacobian);

void PreparedPoseAndJacobian(benchmark::State& state)
{
	const ChainKinematics& kinematics = prepared();
	Alternating q = alternatingJoints();
	Eigen::Isometry3d tip;
	Jacobian6Xd jacobian(6, 7);
	measure(state, [&] {
		benchmark::DoNotOptimize(kinematics.poseAndJacobian(q.next(), ChainKinematics::Input::Tree, tip, jacobian));
		benchmark::ClobberMemory();
	});
}
BENCHMARK(PreparedPoseAndJacobian);

// The inverse kinematics' own kinematics, which every solver iteration calls.
void TracIkPose(benchmark::State& state)
{
	TRAC_IK::ChainKinematics kinematics(pandaKdlChain());
	Alternating q = alternatingJoints();
	measure(state, [&] {
		kinematics.computePose(q.next());
		benchmark::DoNotOptimize(kinematics.base_T_tip());
	});
}
BENCHMARK(TracIkPose);

void TracIkPoseAndJacobian(benchmark::State& state)
{
	TRAC_IK::ChainKinematics kinematics(pandaKdlChain());
	Alternating q = alternatingJoints();
	measure(state, [&] {
		kinematics.computePoseAndJacobian(q.next());
		benchmark::DoNotOptimize(kinematics.jacobian());
	});
}
BENCHMARK(TracIkPoseAndJacobian);

}  // namespace

BENCHMARK_MAIN();
