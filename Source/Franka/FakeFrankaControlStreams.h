#pragma once

#include "Source/Control/Simulation/FakeRobotControlStream.h"

namespace Kestrova {
namespace Robotics {

/// A simulated Panda arm ("Fake Franka Panda Stream"), stepping motions at 1 kHz
/// like the real robot's control loop.
class FakeFrankaControlStream : public FakeRobotControlStream
{
public:
	FakeFrankaControlStream();
	~FakeFrankaControlStream() override;

	/// An instance of the shared Panda arm model, unless the stream has one.
	void initRobotInstance() override;
};

/// A simulated Panda arm with its gripper hand ("Fake Franka Panda Hand
/// Stream"), stepping motions at the simulated robot's default 500 Hz.
class FakeFrankaHandControlStream : public FakeRobotControlStream
{
public:
	FakeFrankaHandControlStream();
	~FakeFrankaHandControlStream() override;

	/// An instance of the shared Panda arm-and-hand model, unless the stream has one.
	void initRobotInstance() override;
};

}  // namespace Robotics
}  // namespace Kestrova
