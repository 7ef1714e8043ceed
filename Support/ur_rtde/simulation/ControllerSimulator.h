#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/ur_rtde/ControllerPorts.h"
#include "Support/ur_rtde/RtdeTypes.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"

namespace ur_rtde {
namespace simulation {

/// A UR e-Series controller on loopback, for tests and manual runs. Its parts,
/// each with one job: the RTDE server (protocol 2, recipes, the data stream at up
/// to 500 Hz; RtdeServer), the script port (ScriptServer) with the command
/// interpreter that runs our resident control program
/// (resources/control_program.script) natively (CommandInterpreter), the
/// dashboard server (DashboardServer) and the arm (SimulatedArm), which follows
/// joint and linear moves with trapezoid timing on the UR kinematics, stops,
/// force mode and teach mode. Tests script the safety mode, runtime state, tool
/// analog inputs, an enabled fieldbus and the dashboard's answers, and inject
/// faults (dropped connections, protective stop, stalled or malformed packages).
/// Whatever clients send, the simulator's memory stays bounded: lines, programs,
/// write queues, recipes and its log all have limits.
///
/// Servers listen on 127.0.0.1 only; a port of 0 picks a free one (ports()).
///
/// Threads: one thread of its own runs every socket and the 2 ms tick. The
/// controller state's mutex guards the simulated controller; the test API may
/// be called from any thread and takes it briefly. Client connections are
/// touched only by the simulator's thread (the test API posts work to it).
class ControllerSimulator
{
public:
	struct Options
	{
		/// "UR5e" or "UR10e".
		std::string model = "UR5e";
		ControllerVersion version{5, 11, 1, 0};
		ControllerPorts ports{0, 0, 0};
		JointVector home =
			(JointVector() << 0.0, -1.5707963267948966, 1.5707963267948966, -1.5707963267948966, -1.5707963267948966, 0.0)
				.finished();
		/// Whether the pendant is in Remote Control (scripts run, dashboard actions work).
		bool remoteControl = true;
		/// Whether a fieldbus adapter (EtherNet/IP, PROFINET, MODBUS) is enabled: it
		/// holds the input registers 0 to 23, which RTDE clients then get as IN_USE.
		bool fieldbus = false;
	};

	/// One command the resident control program carried out, as it read it.
	struct ExecutedCommand
	{
		int32_t command = 0;
		std::array<double, 18> arguments{};
		int32_t selection = 0;
		int32_t forceType = 0;
	};

	/// Starts the servers and the tick. Throws std::runtime_error when a port
	/// cannot be bound or the model is unknown.
	explicit ControllerSimulator(Options options);
	ControllerSimulator(const ControllerSimulator&) = delete;
	ControllerSimulator& operator=(const ControllerSimulator&) = delete;
	/// Closes every connection and stops the thread.
	~ControllerSimulator();

	/// The ports actually bound.
	ControllerPorts ports() const;

	// Scripted state.
	void setSafetyMode(int32_t mode);
	void setRobotMode(int32_t mode);
	/// Reports this runtime state instead of the simulated one; empty to stop.
	void setRuntimeStateOverride(std::optional<uint32_t> state);
	void setToolAnalogInputs(uint32_t types, double input0, double input1);
	void setJointPositions(const JointVector& q);
	void setRemoteControl(bool remote);
	void setFieldbusEnabled(bool enabled);
	/// The dashboard answers "is in remote control" with this text instead of
	/// true or false; empty to stop.
	void setRemoteControlReply(std::optional<std::string> reply);
	/// Whether the dashboard answers commands at all (it still greets).
	void setDashboardAnswers(bool answers);

	// Faults.
	/// Safety mode 3, the arm halts, the running program ends.
	void triggerProtectiveStop();
	/// Closes every client connection (RTDE, script, dashboard).
	void dropConnections();
	/// Sends no data packages, keeping every connection open, until
	/// resumeStream. In effect when it returns.
	void stallStream();
	void resumeStream();
	/// Sends raw bytes, repeat times, to every RTDE client that has started its
	/// stream, as fast as each reads them. Returns once all are queued, with the
	/// controller's timestamp then: data packages with a later timestamp reach
	/// each client after the bytes.
	double injectRtdeBytes(const std::vector<uint8_t>& bytes, size_t repeat = 1);
	/// Sends a text message to every RTDE client.
	void sendRtdeTextMessage(const std::string& text, uint8_t level);

	// Observation.
	std::vector<ExecutedCommand> executedCommands() const;
	bool programRunning() const;
	bool forceModeActive() const;
	bool teachModeActive() const;
	JointVector jointPositions() const;
	std::array<double, 6> tcpPose() const;
	/// Data packages sent since start.
	uint64_t packagesSent() const;
	/// Lines the controller logged (script errors, protocol complaints), the
	/// newest ControllerLog::lineLimit only.
	std::vector<std::string> controllerLog() const;
	/// Text the script port holds for unfinished lines and programs.
	size_t scriptInputBytes() const;
	/// RTDE connections currently open.
	int rtdeClients() const;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace simulation
}  // namespace ur_rtde
