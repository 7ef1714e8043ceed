/*
 * Checks how the teleoperation algorithm turns a master instrument's poses into target poses for a
 * streaming robot arm. The fixture wires a manual master and a fake Franka stream into the
 * algorithm and records every pose it emits through signalTargetPose. The first sample only
 * anchors the master; later samples move the target from the slave's flange pose s0 by the
 * master's motion since the anchor. Translations are applied in the slave's base axes and
 * rotations about the flange's own axes. Other cases cover instrument selection, lost poses,
 * jumps, re-anchoring on start, switching off without a motion generator, and which inputs the
 * factory accepts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Host/Core/Log.h"
#include "Host/Threading/MainThreadQueue.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"
#include "Tests/Source/Teleoperation/TeleoperationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::ManualMaster;
using Testing::translation;

/// A master and a simulated Panda (placed with a turned base, not started) with
/// the algorithm between them; every target pose is recorded.
class Teleoperation : public ::testing::Test
{
protected:
	// The slave must init before the algorithm is built, because s0 is read from the slave's last
	// state; the slave is never started, so s0 stays the flange pose that every expected target is
	// compared with.
	void SetUp() override
	{
		Testing::registerPathHandlersOnce();
		ASSERT_TRUE(slave.init());
		algorithm = std::make_unique<TeleroboticsAlgorithm>(&master, &slave);
		// Targets are collected in emission order, so targets[i] is the i-th pose the algorithm
		// emitted.
		algorithm->signalTargetPose.connect([this](Eigen::Matrix4d pose) { targets.push_back(pose); });
		s0 = *slave.lastRobotState()->base_T_flange();
	}

	ManualMaster master;
	FakeFrankaControlStream slave;
	std::unique_ptr<TeleroboticsAlgorithm> algorithm;
	std::vector<Eigen::Matrix4d> targets;
	Eigen::Isometry3d s0;
};

TEST_F(Teleoperation, TheFirstSampleAnchorsAndLaterOnesMoveTheTargetByTheMastersMotion)
{
	Eigen::Matrix4d m0 = Eigen::Matrix4d::Identity();
	m0.topLeftCorner(3, 3) = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
	m0.topRightCorner(3, 1) = Eigen::Vector3d(5, 6, 7);
	master.publish(m0);
	// The first sample only anchors the master, so nothing is emitted yet.
	EXPECT_TRUE(targets.empty());
	master.publish(m0);
	ASSERT_EQ(targets.size(), 1u);
	// Repeating the anchor pose is zero motion, so the first target is exactly the flange pose.
	EXPECT_TRUE(targets[0].isApprox(s0.matrix(), 1e-12));

	// A pure translation moves the target by the same vector in the slave's base frame.
	Eigen::Matrix4d moved = m0;
	moved.topRightCorner(3, 1) += Eigen::Vector3d(10, 0, 0);
	master.publish(moved);
	ASSERT_EQ(targets.size(), 2u);
	// The master's rotation in m0 does not tilt the offset: a 10 along master X becomes s0's
	// translation plus (10, 0, 0).
	EXPECT_TRUE(targets[1].topRightCorner(3, 1).isApprox(s0.translation() + Eigen::Vector3d(10, 0, 0), 1e-12));
	EXPECT_TRUE(targets[1].topLeftCorner(3, 3).isApprox(s0.linear(), 1e-12));
	EXPECT_EQ(targets[1].row(3), Eigen::RowVector4d(0, 0, 0, 1));
}

TEST_F(Teleoperation, MasterRotationTurnsTheFlangeAboutItsOwnAxis)
{
	master.publish(Eigen::Matrix4d::Identity());
	Eigen::Matrix4d turned = Eigen::Matrix4d::Identity();
	turned.topLeftCorner(3, 3) = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	master.publish(turned);
	ASSERT_EQ(targets.size(), 1u);
	// The master's turn is multiplied on the right of the flange rotation, so the flange turns
	// about its own z, and the position stays at s0.
	const Eigen::Matrix3d expected = s0.linear() * Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	EXPECT_TRUE(targets[0].topLeftCorner(3, 3).isApprox(expected, 1e-12));
	EXPECT_TRUE(targets[0].topRightCorner(3, 1).isApprox(s0.translation(), 1e-12));
}

TEST_F(Teleoperation, UnknownOrInvalidInstrumentsAreNotFollowed)
{
	Log::ScopedCapture log(Log::Debug);
	// The default instrument is not "other", so each of the two samples logs one error and no
	// target is emitted.
	master.publish(Eigen::Matrix4d::Identity(), "other");
	master.publish(translation(1, 0, 0), "other");
	EXPECT_EQ(log->texts(Log::Error, "").size(), 2u);
	EXPECT_TRUE(log->contains(Log::Error, "", "Failed to find tracking instrument"));
	EXPECT_TRUE(targets.empty());

	// Once the algorithm follows "other", the identity sample anchors and the translation emits
	// the first target.
	algorithm->instrumentName.setValue("other");
	master.publish(Eigen::Matrix4d::Identity(), "other");
	master.publish(translation(1, 0, 0), "other");
	ASSERT_EQ(targets.size(), 1u);
	// A lost pose (quality 0, identity) is held, and the next valid one continues from the last target.
	master.publish(Eigen::Matrix4d::Identity(), "other", 0.0);
	master.publish(Eigen::Matrix4d::Identity(), "other", 0.0);
	EXPECT_EQ(targets.size(), 1u);
	EXPECT_EQ(log->countContaining("has no valid pose"), 1u);
	// The first valid pose after the loss re-anchors at 300 instead of moving by 299, so the
	// target repeats the last one.
	master.publish(translation(300, 0, 0), "other");
	ASSERT_EQ(targets.size(), 2u);
	EXPECT_TRUE(targets[1].isApprox(targets[0], 1e-12));
	// The next 2 along x moves on from the held target: targets[0] plus (2, 0, 0).
	master.publish(translation(302, 0, 0), "other");
	EXPECT_TRUE(targets[2].topRightCorner(3, 1).isApprox(targets[0].topRightCorner(3, 1) + Eigen::Vector3d(2, 0, 0), 1e-12));
}

TEST_F(Teleoperation, AMasterJumpIsNotFollowed)
{
	Log::ScopedCapture log(Log::Debug);
	master.publish(Eigen::Matrix4d::Identity());
	master.publish(translation(1, 0, 0));
	// A jump from 1 to 500 is not followed; the target is held and the master re-anchors at 500,
	// so 501 moves the target by only 1.
	master.publish(translation(500, 0, 0));
	master.publish(translation(501, 0, 0));
	ASSERT_EQ(targets.size(), 3u);
	EXPECT_TRUE(targets[1].isApprox(targets[0], 1e-12)) << "the jump keeps the goal where it was";
	EXPECT_TRUE(targets[2].topRightCorner(3, 1).isApprox(targets[0].topRightCorner(3, 1) + Eigen::Vector3d(1, 0, 0), 1e-12));
	EXPECT_EQ(log->countContaining("instead of following the jump"), 1u);

	// A turn past the limit in one sample is a jump too.
	Eigen::Matrix4d turned = translation(501, 0, 0);
	// 1 rad about x in a single sample counts as a jump even though the position does not change.
	turned.topLeftCorner(3, 3) = Eigen::AngleAxisd(1.0, Eigen::Vector3d::UnitX()).toRotationMatrix();
	master.publish(turned);
	EXPECT_TRUE(targets[3].isApprox(targets[2], 1e-12));
}

/// The master's pose after it went 60 mm along X and turned 60 degrees about Z
/// in steps small enough to be followed.
std::vector<Eigen::Matrix4d> masterWalk()
{
	// Eleven poses, 6 mm and pi/30 rad (6 degrees) apart, end at 60 mm and 60 degrees.
	std::vector<Eigen::Matrix4d> walk;
	for (int step = 0; step <= 10; ++step)
	{
		Eigen::Matrix4d pose = translation(6.0 * step, 0, 0);
		pose.topLeftCorner(3, 3) = Eigen::AngleAxisd(step * M_PI / 30.0, Eigen::Vector3d::UnitZ()).toRotationMatrix();
		walk.push_back(pose);
	}
	return walk;
}

TEST_F(Teleoperation, StartingAnchorsTheMastersPoseToTheFlangeWhereverTheMasterWent)
{
	const std::vector<std::pair<const char*, std::function<void(TeleroboticsAlgorithm&)>>> starts = {
		{"enabled switched on", [](TeleroboticsAlgorithm& a) { a.enabled.setValue(true); }},
		{"compute", [](TeleroboticsAlgorithm& a) { a.compute(); }},
	};
	for (const auto& [how, startTeleoperation] : starts)
	{
		Log::ScopedCapture log(Log::Debug);
		// A fresh algorithm and an empty target list per way of starting, so each walk begins
		// unanchored.
		algorithm = std::make_unique<TeleroboticsAlgorithm>(&master, &slave);
		targets.clear();
		algorithm->signalTargetPose.connect([this](Eigen::Matrix4d pose) { targets.push_back(pose); });
		for (const Eigen::Matrix4d& pose : masterWalk())
			master.publish(pose);
		ASSERT_FALSE(targets.empty()) << how;
		ASSERT_FALSE(targets.back().isApprox(s0.matrix(), 1e-3)) << how << ": the target went with the master";

		// Starting re-anchors the master's current pose to the flange, wherever the walk left the
		// target.
		startTeleoperation(*algorithm);
		const Eigen::Matrix4d still = masterWalk().back();
		master.publish(still);
		// The walk's last pose is now the anchor, so the target is s0 again rather than s0 moved
		// by the walk.
		EXPECT_TRUE(targets.back().isApprox(s0.matrix(), 1e-12)) << how << ": the target is the flange\n" << targets.back();
		Eigen::Matrix4d moved = still;
		moved.topRightCorner(3, 1) += Eigen::Vector3d(0, 5, 0);
		master.publish(moved);
		EXPECT_TRUE(targets.back().topRightCorner(3, 1).isApprox(s0.translation() + Eigen::Vector3d(0, 5, 0), 1e-12)) << how;
		EXPECT_TRUE(targets.back().topLeftCorner(3, 3).isApprox(s0.linear(), 1e-12)) << how;
		algorithm.reset();
		// The algorithm is destroyed and the main-thread queue drained so that nothing queued in
		// this case runs during the next one.
		Threading::MainThreadQueue::instance().drain();
	}
}

TEST_F(Teleoperation, EnabledWithoutMotionSwitchesItselfOff)
{
	Log::ScopedCapture log(Log::Debug);
	// No motion generator is active on the slave, so once a sample asks for motion the algorithm
	// logs an error and turns itself off.
	algorithm->enabled.setValue(true);
	int changes = 0;
	algorithm->enabled.signalValueChanged.connect([&] { ++changes; });
	master.publish(Eigen::Matrix4d::Identity());
	master.publish(translation(1, 0, 0));
	EXPECT_TRUE(log->contains(Log::Error, "TeleroboticsAlgorithm", "Motion enabled but no motion generator is active"));
	// The switch-off runs through the main-thread queue: enabled changes, exactly once, only after
	// the drain.
	Threading::MainThreadQueue::instance().drain();
	EXPECT_FALSE(algorithm->enabled.value());
	EXPECT_EQ(changes, 1);
	// Now disabled, a further sample logs nothing new.
	master.publish(translation(2, 0, 0));
	EXPECT_EQ(log->countContaining("no motion generator"), 1u) << "off until the user enables it again";
}

TEST(TeleroboticsAlgorithmInputs, CompatibleWithAMasterAndAStreamingSlave)
{
	Testing::registerPathHandlersOnce();
	ManualMaster master;
	FakeFrankaControlStream panda;
	Testing::TestRobotStream plainRobot;
	// Compatible only with exactly one master and one slave stream, in either order; the plain
	// test robot stream is not accepted as a slave.
	struct Case
	{
		DataList data;
		bool compatible;
	} cases[] = {
		{DataList({&master, &panda}), true},
		{DataList({&panda, &master}), true},
		{DataList({&master}), false},
		{DataList({&master, &panda, &panda}), false},
		{DataList({&master, &plainRobot}), false},
		{DataList({&panda, &panda}), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TeleroboticsAlgorithm::createCompatible(c.data), c.compatible);
	Algorithm* made = nullptr;
	ASSERT_TRUE(TeleroboticsAlgorithm::createCompatible(DataList({&master, &panda}), &made));
	// With an out-pointer createCompatible hands over a new algorithm, which the caller owns.
	std::unique_ptr<Algorithm> owned(made);
	auto* teleoperation = dynamic_cast<TeleroboticsAlgorithm*>(made);
	ASSERT_NE(teleoperation, nullptr);
	EXPECT_EQ(teleoperation->masterStream(), &master);
	EXPECT_EQ(teleoperation->instrumentName.value(), "absolute");
	EXPECT_FALSE(teleoperation->enabled.value());

	// A missing master throws at construction; a missing or unsuitable slave only shows up in
	// compute, as status 3 and a logged error.
	EXPECT_THROW(TeleroboticsAlgorithm(nullptr, &panda), std::invalid_argument);
	Log::ScopedCapture log(Log::Debug);
	TeleroboticsAlgorithm noSlave(&master, nullptr);
	noSlave.compute();
	EXPECT_EQ(noSlave.status(), 3);
	EXPECT_TRUE(log->contains(Log::Error, "TeleroboticsAlgorithm", "Missing input stream"));
	TeleroboticsAlgorithm unable(&master, &plainRobot);
	unable.compute();
	EXPECT_EQ(unable.status(), 3);
	EXPECT_TRUE(
		log->contains(Log::Error, "TeleroboticsAlgorithm", "The slave stream doesn't support any required control interface"));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
