#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSolver.h"

// Under a sanitizer, malloc is the sanitizer's and keeps its own count of the bytes in use.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTROVA_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTROVA_TEST_SANITIZED_HEAP 1
#endif
#endif
#ifdef KESTROVA_TEST_SANITIZED_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Kestrova::Robotics;

namespace {

constexpr int chainJoints = 120;
constexpr double linkLengthMetres = 0.01;

std::string linkName(int index)
{
	return "link" + std::to_string(index);
}

/// Revolute joints alternately about z and y, each one link length past the last.
std::string chainUrdf(int joints)
{
	std::string urdf = "<?xml version=\"1.0\"?>\n<robot name=\"long_chain\">\n<link name=\"link0\"/>\n";
	for (int i = 1; i <= joints; ++i)
	{
		urdf += "<link name=\"" + linkName(i) + "\"/>\n<joint name=\"joint" + std::to_string(i) +
			"\" type=\"revolute\"><parent link=\"" + linkName(i - 1) + "\"/><child link=\"" + linkName(i) +
			"\"/><origin xyz=\"0 0 " + std::to_string(linkLengthMetres) + "\"/><axis xyz=\"" + (i % 2 == 0 ? "0 1 0" : "0 0 1") +
			"\"/><limit lower=\"-2.9\" upper=\"2.9\" effort=\"10\" velocity=\"1\"/></joint>\n";
	}
	return urdf + "</robot>\n";
}

/// Bytes the program holds on the heap now.
size_t heapInUse()
{
#ifdef KESTROVA_TEST_SANITIZED_HEAP
	return __sanitizer_get_current_allocated_bytes();
#else
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
#endif
}

RobotModel longChainModel(int joints)
{
	const std::string srdf = "<?xml version=\"1.0\"?>\n<robot name=\"long_chain\"><group name=\"arm\"><chain base_link=\"link0\" "
							 "tip_link=\"" +
		linkName(joints) + "\"/></group></robot>\n";
	return RobotModel::loadFromBuffers(
		"/nonexistent", chainUrdf(joints), srdf, "arm", {"link0", linkName(joints), linkName(joints)});
}

/// Small bends everywhere, so that the chain curls instead of lying on one axis.
Eigen::VectorXd curledJoints()
{
	Eigen::VectorXd q(chainJoints);
	for (int i = 0; i < chainJoints; ++i)
		q(i) = 0.05 * std::sin(0.37 * i) + 0.02;
	return q;
}

struct ChainAnswers
{
	PoseResult tip;
	JacobianResult jacobian;
	JointsResult velocities;
};

}  // namespace

// The chain's solvers are built on their first use; two threads that ask a fresh
// solver for forward kinematics, the Jacobian and velocity IK at the same moment
// both get answers that agree with the model's own forward kinematics.
TEST(LongChainModelTest, ChainSolversBuiltOnFirstUseAnswerTwoThreadsAtOnce)
{
	const RobotModel model = longChainModel(chainJoints);
	ASSERT_EQ(model.numberOfJoints(), static_cast<unsigned int>(chainJoints));
	const Eigen::VectorXd q = curledJoints();
	Twist6d twist;
	twist << 0.01, -0.02, 0.005, 0.1, 0.0, -0.05;

	const auto solver = model.generateSolver();
	const auto chain = model.chain();
	std::atomic<int> ready{0};
	std::vector<ChainAnswers> answers(2);
	std::vector<std::thread> threads;
	for (auto& answer : answers)
	{
		threads.emplace_back([&] {
			++ready;
			while (ready.load() < 2)
				std::this_thread::yield();
			answer.velocities = solver->chainIkVel(chain, twist, q);
			answer.jacobian = solver->chainJac(chain, q);
			answer.tip = solver->chainFkPos(chain, q, -1);
		});
	}
	for (auto& thread : threads)
		thread.join();

	const auto fk = model.forwardKinematics(q);
	ASSERT_TRUE(fk && fk->base_T_effector);
	const Eigen::Isometry3d base_T_tipMetres =
		Eigen::Translation3d(fk->base_T_effector->translation() / 1000.0) * Eigen::Isometry3d(fk->base_T_effector->linear());
	for (size_t t = 0; t < answers.size(); ++t)
	{
		SCOPED_TRACE("thread " + std::to_string(t));
		const ChainAnswers& answer = answers[t];
		ASSERT_TRUE(answer.tip && answer.jacobian && answer.velocities);
		EXPECT_TRUE(answer.tip->isApprox(base_T_tipMetres, 1e-9));

		// Each column against a finite difference of the model's forward kinematics.
		const Jacobian6Xd& jacobian = *answer.jacobian;
		ASSERT_EQ(jacobian.cols(), chainJoints);
		for (int column : {0, chainJoints / 2, chainJoints - 1})
		{
			const double step = 1e-6;
			Eigen::VectorXd moved = q;
			moved(column) += step;
			const auto movedFk = model.forwardKinematics(moved);
			const Eigen::Vector3d linear =
				(movedFk->base_T_effector->translation() - fk->base_T_effector->translation()) / 1000.0 / step;
			EXPECT_LT((jacobian.col(column).head<3>() - linear).norm(), 1e-5) << "column " << column;
		}
		// A redundant chain reaches any twist: its joint velocities must reproduce it.
		EXPECT_TRUE((jacobian * *answer.velocities).isApprox(twist, 1e-6));
	}
}

// A loaded model holds memory in proportion to its joints: solver work matrices
// that grow with the square of a chain's joints are made only when a request needs them.
TEST(LongChainModelTest, LoadedModelHoldsMemoryLinearInItsJoints)
{
	constexpr int joints = 4000;
	const size_t before = heapInUse();
	const RobotModel model = longChainModel(joints);
	const double heldMiB = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
	// Linear holdings come to some kilobytes per joint; one joints x joints matrix of doubles alone is 122 MiB.
	EXPECT_LT(heldMiB, 64.0);
	EXPECT_EQ(model.numberOfJoints(), static_cast<unsigned int>(joints));
}
