#pragma once

#include <array>
#include <mutex>
#include <string>

#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/UniversalRobots/URRobotState.h"

namespace Kestrova {
namespace Robotics {

/// A simulated Universal Robots arm: the simulated robot stream on the UR model
/// of its robot name, publishing URRobotStates that carry two tool analog inputs.
/// The inputs are values the user sets (both start as 4.0 mA); the stream
/// republishes them unchanged with every state.
///
/// Threads: states are generated on the stream worker, the motion thread and the
/// GUI thread; the inputs are written on the GUI thread. m_inputMutex guards both
/// entries, so a state never carries a half-changed entry; it is never held while
/// a state is published.
class FakeURControlStream : public FakeRobotControlStream
{
public:
	using AnalogEntry = URRobotState::AnalogIoState::Entry;

	/// Throws std::invalid_argument for a robot name other than the four UR types.
	FakeURControlStream(const std::string& robotName, const std::string& streamName);
	/// The robot "Universal Robots UR5e".
	explicit FakeURControlStream(const std::string& streamName);
	~FakeURControlStream() override;

	void initRobotInstance() override;
	std::unique_ptr<RobotState> generateRobotState() override;
	void updateRobotState(RobotState& state) override;

	std::array<AnalogEntry, 2> toolAnalogInputs() const;
	/// index 0 or 1; other indices are ignored.
	void setToolAnalogInput(int index, const AnalogEntry& entry);
	void setToolAnalogInputValue(int index, double value);

private:
	mutable std::mutex m_inputMutex;
	std::array<AnalogEntry, 2> m_toolAnalogInputs;
};

/// The simulated stream fixed to the robot "Universal Robots UR5".
class FakeUR5ControlStream : public FakeURControlStream
{
public:
	explicit FakeUR5ControlStream(const std::string& streamName);
	~FakeUR5ControlStream() override;
};

}  // namespace Robotics
}  // namespace Kestrova
