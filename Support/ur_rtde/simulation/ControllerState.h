#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Support/ur_rtde/simulation/ControllerSimulator.h"
#include "Support/ur_rtde/simulation/SimulatedArm.h"

namespace ur_rtde {
namespace simulation {

/// What the simulated controller logs (script errors, protocol complaints):
/// the newest lines only, each cut to a readable length, so that no client can
/// make it grow without end.
class ControllerLog
{
public:
	static constexpr size_t lineLimit = 1000;
	static constexpr size_t lineLength = 200;

	void add(const std::string& line);
	std::vector<std::string> lines() const { return {m_lines.begin(), m_lines.end()}; }
	/// Lines dropped to keep within lineLimit.
	uint64_t dropped() const { return m_dropped; }

private:
	std::deque<std::string> m_lines;
	uint64_t m_dropped = 0;
};

/// The simulated controller's state that its servers, its tick and the test
/// API share: the arm, the modes, the registers, the scripted inputs and the log.
/// Every access holds mutex (the simulator's one lock), which is never held
/// while waiting for anything.
struct ControllerState
{
	static constexpr int registerCount = 48;
	/// Registers 0 to 23: what a fieldbus adapter (EtherNet/IP, PROFINET, MODBUS)
	/// holds once enabled; 24 to 47 are kept for external RTDE clients.
	static constexpr int fieldbusRegisterCount = 24;
	/// The commands kept for executedCommands(), newest last.
	static constexpr size_t executedLimit = 10000;

	explicit ControllerState(const ControllerSimulator::Options& options);

	/// Records a command the control program carried out.
	void recordExecuted(const ControllerSimulator::ExecutedCommand& command);

	mutable std::mutex mutex;
	const ControllerSimulator::Options options;
	SimulatedArm arm;
	double timestamp = 0.0;
	int32_t robotMode = 7;
	int32_t safetyMode = 1;
	std::optional<uint32_t> runtimeOverride;
	uint32_t toolAnalogTypes = 0;
	double toolAnalog0 = 4.0;
	double toolAnalog1 = 4.0;
	bool remoteControl = true;
	bool fieldbus = false;
	/// Whether the dashboard answers commands at all.
	bool dashboardAnswers = true;
	/// The dashboard's answer to "is in remote control" instead of true or false.
	std::optional<std::string> remoteControlReply;
	/// No data packages while set.
	bool streamStalled = false;
	std::array<int32_t, registerCount> inInt{};
	std::array<double, registerCount> inDouble{};
	std::array<int32_t, registerCount> outInt{};
	std::array<double, registerCount> outDouble{};
	uint64_t packagesSent = 0;
	ControllerLog log;
	std::deque<ControllerSimulator::ExecutedCommand> executed;
};

/// Whether the arm cannot move in this safety mode (only normal and reduced allow it).
bool isStopMode(int32_t safetyMode);
/// safety_status_bits for a safety mode.
uint32_t safetyStatusBits(int32_t safetyMode);

}  // namespace simulation
}  // namespace ur_rtde
