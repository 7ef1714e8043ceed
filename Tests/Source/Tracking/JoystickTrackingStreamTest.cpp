#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/JoystickTrackingStream.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/TestSupport/Eventually.h"
#include "Tests/TestSupport/ScopedClock.h"

namespace Kestrova {
namespace Robotics {
namespace {

std::atomic<uint64_t> fakeNow{0};
uint64_t fakeClock()
{
	return fakeNow.load();
}

/// A game pad that exists only in SDL: 6 axes, 8 buttons; attached while the object lives.
class VirtualPad
{
public:
	VirtualPad()
	{
		SDL_InitSubSystem(SDL_INIT_JOYSTICK);
		m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 8, 0);
		m_joystick = m_index >= 0 ? SDL_JoystickOpen(m_index) : nullptr;
		setAxis(4, -32768);
		setAxis(5, -32768);
	}
	~VirtualPad()
	{
		unplug();
		SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
	}
	bool valid() const { return m_joystick != nullptr; }
	void setAxis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
	void setButton(int button, bool held) { SDL_JoystickSetVirtualButton(m_joystick, button, held ? 1 : 0); }
	void unplug()
	{
		if (m_joystick)
			SDL_JoystickClose(m_joystick);
		if (m_index >= 0)
			SDL_JoystickDetachVirtual(m_index);
		m_joystick = nullptr;
		m_index = -1;
	}

private:
	int m_index = -1;
	SDL_Joystick* m_joystick = nullptr;
};

/// Exposes one poll, so that a test can drive the stream at chosen times.
class PolledJoystick : public JoystickTrackingStream
{
public:
	using JoystickTrackingStream::closeImpl;
	using JoystickTrackingStream::doWork;
	using JoystickTrackingStream::JoystickTrackingStream;
	using JoystickTrackingStream::openImpl;
};

Eigen::Matrix4d absolutePose(const JoystickTrackingStream& stream)
{
	return stream.devices().at(0).matrix;
}

/// The absolute pose's offset along one axis; 0 before the first poll.
double absoluteOffset(const JoystickTrackingStream& stream, int axis)
{
	const auto devices = stream.devices();
	return devices.empty() ? 0.0 : devices.front().matrix(axis, 3);
}

TEST(JoystickTrackingStream, StepsAccumulateInThePosesOwnFrame)
{
	JoystickTrackingStream stream("Joystick Tracking Stream");
	EXPECT_EQ(stream.uuid(), "JoystickTrackingStream");
	EXPECT_TRUE(stream.devices().empty());
	Eigen::Isometry3d step = Eigen::Isometry3d::Identity();
	step.linear() = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	step.translation() = Eigen::Vector3d(1, 0, 0);
	stream.handleCartesianInput(step);
	stream.handleCartesianInput(step);
	const auto devices = stream.devices();
	ASSERT_EQ(devices.size(), 2u);
	EXPECT_EQ(devices[0].id.id(), "joystick-absolute");
	EXPECT_EQ(devices[0].id.name(), "absolute");
	EXPECT_EQ(devices[1].id.id(), "joystick-relative");
	EXPECT_TRUE(devices[0].matrix.isApprox((step * step).matrix(), 1e-12));
	EXPECT_TRUE(devices[0].matrix.topRightCorner(3, 1).isApprox(Eigen::Vector3d(1, 1, 0), 1e-12))
		<< "second step along the turned x";
	EXPECT_TRUE(devices[1].matrix.isApprox(step.matrix(), 1e-12));
	EXPECT_EQ(devices[1].quality, 1.0);
}

TEST(JoystickTrackingStream, OpeningWithoutAPadFails)
{
	Log::ScopedCapture log(Log::Debug);
	PolledJoystick stream("no pad");
	SDL_InitSubSystem(SDL_INIT_JOYSTICK);
	const bool anyDevice = SDL_NumJoysticks() > 0;
	SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
	if (anyDevice)
		GTEST_SKIP() << "a game pad is attached to this machine";
	EXPECT_FALSE(stream.openImpl());
	EXPECT_TRUE(log->contains(Log::Error, "JoystickTrackingStream", "Controller is not connected"));
	stream.closeImpl();
	stream.doWork();
	EXPECT_TRUE(log->contains(Log::Error, "", "Joystick not connected"));
}

TEST(JoystickTrackingStream, DeflectionScalesWithTheTimeBetweenPolls)
{
	VirtualPad pad;
	ASSERT_TRUE(pad.valid()) << SDL_GetError();
	fakeNow = 1000000;
	const Kestrova::Testing::ScopedClock clock(&fakeClock);
	PolledJoystick stream("timed");
	ASSERT_TRUE(stream.openImpl());

	stream.doWork();  // the first poll has no elapsed time
	EXPECT_TRUE(stream.devices().at(1).matrix.isIdentity());
	pad.setAxis(0, 32767);
	for (int i = 0; i < 10; ++i)
	{
		fakeNow += 1;
		stream.doWork();
	}
	EXPECT_NEAR(absolutePose(stream)(0, 3), 0.05, 1e-6) << "5 mm/s at full deflection";
	EXPECT_NEAR(stream.devices().at(1).matrix(0, 3), 0.005, 1e-6);

	// A clock stepping backwards moves nothing.
	fakeNow -= 5000;
	stream.doWork();
	EXPECT_TRUE(stream.devices().at(1).matrix.isIdentity());

	// Both triggers fully pressed cancel; the mode button turns x deflection into rotation about y.
	pad.setAxis(4, 32767);
	pad.setAxis(5, 32767);
	pad.setButton(JoystickTrackingStream::modeButton, true);
	fakeNow += 1;
	stream.doWork();
	const Eigen::Matrix4d step = stream.devices().at(1).matrix;
	EXPECT_TRUE(step.topRightCorner(3, 1).isZero());
	const Eigen::AngleAxisd rotation(Eigen::Matrix3d(step.topLeftCorner(3, 3)));
	EXPECT_NEAR(rotation.angle(), 0.005 * M_PI / 180.0, 1e-9);
	EXPECT_TRUE(rotation.axis().isApprox(Eigen::Vector3d::UnitY(), 1e-6));

	// Unplugged: polls are skipped (said once) and nothing is published.
	Log::ScopedCapture log(Log::Debug);
	pad.unplug();
	const Eigen::Matrix4d before = absolutePose(stream);
	for (int i = 0; i < 5; ++i)
	{
		fakeNow += 1;
		stream.doWork();
	}
	EXPECT_EQ(absolutePose(stream), before);
	EXPECT_EQ(log->countContaining("Controller lost"), 1u);
	stream.closeImpl();
}

TEST(JoystickTrackingStream, AHostWorkerPollsEveryMillisecond)
{
	VirtualPad pad;
	ASSERT_TRUE(pad.valid()) << SDL_GetError();
	pad.setAxis(1, -32767);
	JoystickTrackingStream stream("worker");
	ASSERT_TRUE(stream.open());
	const auto started = std::chrono::steady_clock::now();
	ASSERT_TRUE(stream.start());
	// At 5 mm/s the pose is half a millimetre out after 100 ms of polling; a loaded machine only takes longer.
	EXPECT_TRUE(Kestrova::Testing::eventually([&] { return absoluteOffset(stream, 1) < -0.5; }, std::chrono::seconds(20)));
	ASSERT_TRUE(stream.stop());
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	// The polls integrate the time that passed between them: never more than it.
	EXPECT_GE(absolutePose(stream)(1, 3), -5.0 * seconds - 0.05);
	ASSERT_TRUE(stream.close());
}

/// The robot-following path: a teleoperated simulated Panda follows the pad's
/// absolute pose. Held at full deflection, axis 0 moves it 5 mm per second of
/// polling along the flange's base X. How long the host worker really polled
/// depends on the machine's load, so the test waits for a distance, bounds it by
/// the time the stream ran, and the robot must arrive where the stream says it went.
TEST(JoystickTrackingStream, FullDeflectionMovesAFollowingRobotByItsStep)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream slave;
	ASSERT_TRUE(slave.init());
	ASSERT_TRUE(slave.open() && slave.start());
	VirtualPad pad;
	ASSERT_TRUE(pad.valid()) << SDL_GetError();

	JoystickTrackingStream joystick("Joystick Tracking Stream");
	TeleroboticsAlgorithm teleoperation(&joystick, &slave);
	teleoperation.compute();
	ASSERT_EQ(teleoperation.status(), Algorithm::Success);
	teleoperation.enabled.setValue(true);
	const auto flange = [&] { return *slave.robotInstance()->forwardKinematics(slave.jointPositions())->base_T_flange; };
	const Eigen::Isometry3d start = flange();

	// Deflected before the first poll, which has no elapsed time: it anchors the
	// teleoperation where the pad's pose starts.
	pad.setAxis(0, 32767);
	ASSERT_TRUE(joystick.open());
	const auto started = std::chrono::steady_clock::now();
	ASSERT_TRUE(joystick.start());
	EXPECT_TRUE(Kestrova::Testing::eventually([&] { return absoluteOffset(joystick, 0) > 2.5; }, std::chrono::seconds(30)))
		<< "mm: about 5 mm in a second of polling";
	ASSERT_TRUE(joystick.stop());
	const double ranSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	pad.setAxis(0, 0);

	const Eigen::Matrix4d pose = absolutePose(joystick);
	const double moved = pose(0, 3);
	EXPECT_LT(moved, 5.0 * ranSeconds + 1e-6) << "mm: never more than 5 mm per second";
	EXPECT_NEAR(pose(1, 3), 0.0, 1e-9);
	EXPECT_NEAR(pose(2, 3), 0.0, 1e-9);

	const Eigen::Vector3d expected = start.translation() + Eigen::Vector3d(moved, 0, 0);
	Kestrova::Testing::eventually([&] { return (flange().translation() - expected).norm() <= 0.05; }, std::chrono::seconds(10));
	EXPECT_LT((flange().translation() - expected).norm(), 0.05) << "mm";
	EXPECT_LT(Eigen::AngleAxisd(flange().linear().transpose() * start.linear()).angle(), 1e-4)
		<< "rad: the orientation holds within the inverse kinematics tolerance";
	slave.stopMotion();
	ASSERT_TRUE(joystick.close());
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
