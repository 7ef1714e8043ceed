/*
 * Simulates a UR arm on top of FakeRobotControlStream. The constructor accepts only the four UR
 * names, and initRobotInstance builds the instance from the UR model. generateRobotState wraps the
 * base state in a URRobotState carrying the tool analog inputs, and updateRobotState refreshes
 * them. The inputs are read and written under m_inputMutex.
 */
#include "Source/UniversalRobots/FakeURControlStream.h"

#include <stdexcept>

#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/UniversalRobots/URRobotModels.h"

namespace Kestrova {
namespace Robotics {

namespace {

using Type = URRobotState::AnalogIoState::Type;

}  // namespace

FakeURControlStream::FakeURControlStream(const std::string& robotName, const std::string& streamName)
	: FakeRobotControlStream(robotName, streamName)
	, m_toolAnalogInputs{{{Type::Current, 4.0}, {Type::Current, 4.0}}}
{
	// The base cannot run without an instance, and only the UR names have a model.
	if (robotName != SupportedRobotTypes::UR5e && robotName != SupportedRobotTypes::UR5 &&
		robotName != SupportedRobotTypes::UR10 && robotName != SupportedRobotTypes::UR10e)
		throw std::invalid_argument(
			"A simulated UR stream needs one of the UR robot types (Universal Robots UR5, UR5e, UR10, UR10e), not '" + robotName +
			"'");
}

FakeURControlStream::FakeURControlStream(const std::string& streamName)
	: FakeURControlStream(SupportedRobotTypes::UR5e, streamName)
{}

FakeURControlStream::~FakeURControlStream()
{
	// In this destructor body, virtual calls still reach this class's generateRobotState and
	// updateRobotState.
	shutDown();
}

void FakeURControlStream::initRobotInstance()
{
	// An existing instance is kept, so repeated calls do not replace it.
	if (instance)
		return;
	// When urRobotModelForType gives no model, the instance stays unset.
	if (const auto model = urRobotModelForType(robotType()))
		instance = std::make_shared<RobotInstance>(model);
}

std::unique_ptr<RobotState> FakeURControlStream::generateRobotState()
{
	const std::unique_ptr<RobotState> plain = FakeRobotControlStream::generateRobotState();
	// The UR state is built from the base's state, then given the inputs.
	auto state = std::make_unique<URRobotState>(*plain);
	state->toolAnalogInputs = toolAnalogInputs();
	return state;
}

void FakeURControlStream::updateRobotState(RobotState& state)
{
	FakeRobotControlStream::updateRobotState(state);
	// Only states of generateRobotState come back here, and those are URRobotStates.
	if (auto* urState = dynamic_cast<URRobotState*>(&state))
		urState->toolAnalogInputs = toolAnalogInputs();
}

std::array<FakeURControlStream::AnalogEntry, 2> FakeURControlStream::toolAnalogInputs() const
{
	std::lock_guard<std::mutex> lock(m_inputMutex);
	// Copied under the lock, so a caller never sees an entry halfway through a change.
	return m_toolAnalogInputs;
}

void FakeURControlStream::setToolAnalogInput(int index, const AnalogEntry& entry)
{
	// Out-of-range indices are ignored silently.
	if (index < 0 || index > 1)
		return;
	std::lock_guard<std::mutex> lock(m_inputMutex);
	m_toolAnalogInputs[static_cast<size_t>(index)] = entry;
}

void FakeURControlStream::setToolAnalogInputValue(int index, double value)
{
	if (index < 0 || index > 1)
		return;
	std::lock_guard<std::mutex> lock(m_inputMutex);
	// Changes the value only; the entry's type is kept.
	m_toolAnalogInputs[static_cast<size_t>(index)].value = value;
}

FakeUR5ControlStream::FakeUR5ControlStream(const std::string& streamName)
	: FakeURControlStream(SupportedRobotTypes::UR5, streamName)
{}

FakeUR5ControlStream::~FakeUR5ControlStream()
{
	// The same destructor call, made while this class is still the most derived.
	shutDown();
}

}  // namespace Robotics
}  // namespace Kestrova
