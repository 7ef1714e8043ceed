/*
 * Builds the controller state from the options, keeps the log and the history of executed commands
 * bounded, and maps safety modes to a stop check and to status bits.
 */
#include "Support/ur_rtde/simulation/ControllerState.h"

#include <stdexcept>

namespace ur_rtde {
namespace simulation {

namespace {

UrKinematics kinematicsOf(const std::string& model)
{
	const auto parameters = UrKinematics::byName(model);
	// An unknown model throws here, while the state is being built and before any server is
	// constructed.
	if (!parameters)
		throw std::runtime_error("Unknown UR model '" + model + "'");
	return UrKinematics(*parameters);
}

}  // namespace

void ControllerLog::add(const std::string& line)
{
	// When the log is full, the oldest line is dropped and counted. A long line is cut to
	// lineLength and followed by "...", so a stored line holds at most lineLength plus three
	// characters.
	if (m_lines.size() == lineLimit)
	{
		m_lines.pop_front();
		++m_dropped;
	}
	m_lines.push_back(line.size() > lineLength ? line.substr(0, lineLength) + "..." : line);
}

ControllerState::ControllerState(const ControllerSimulator::Options& options)
	: options(options)
	, arm(kinematicsOf(options.model), options.home)
	, remoteControl(options.remoteControl)
	, fieldbus(options.fieldbus)
{}

void ControllerState::recordExecuted(const ControllerSimulator::ExecutedCommand& command)
{
	if (executed.size() == executedLimit)
		executed.pop_front();
	executed.push_back(command);
}

bool isStopMode(int32_t safetyMode)
{
	// Every mode other than 1 and 2 counts as a stop, including 0 and unknown values.
	return safetyMode != 1 && safetyMode != 2;
}

uint32_t safetyStatusBits(int32_t mode)
{
	uint32_t bits = 0;
	const auto set = [&bits](int bit) { bits |= 1u << bit; };
	switch (mode)
	{
		case 1: set(0); break;
		case 2: set(1); break;
		case 3: set(2); break;
		case 4: set(3); break;
		case 5: set(4); break;
		case 6:
			set(5);
			set(7);
			break;
		case 7:
			set(6);
			set(7);
			break;
		case 8: set(8); break;
		case 9: set(9); break;
		default: break;
	}
	// For example, mode 6 sets bits 5, 7 and 10, which gives 1184.
	if (mode == 3 || mode == 5 || mode == 6 || mode == 7 || mode == 12 || mode == 13)
		set(10);
	return bits;
}

}  // namespace simulation
}  // namespace ur_rtde
