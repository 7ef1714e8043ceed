#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Support/ur_rtde/ControlProtocol.h"
#include "Support/ur_rtde/ControllerPorts.h"
#include "Support/ur_rtde/RtdeConnection.h"

namespace ur_rtde {

class ScriptClient;

/// Commands a UR arm. The constructor opens an RTDE connection for command
/// registers and status, uploads the resident control program over the script
/// port and waits until it runs; every command is then one data package of
/// input registers that the program carries out, confirming it in an output
/// register. Because the program keeps running between commands, force mode and
/// teach mode stay in force across the moves that follow them.
///
/// Commands return once the program confirmed them (false when it refused them,
/// did not confirm them in time, or is not running); asynchronous moves return
/// when the move has started, stops when the arm stands still.
///
/// Threads: every member may be called from any thread. m_commandMutex
/// serialises commands, reconnect and disconnect; m_sessionMutex guards the
/// session pointer only, so status queries (isSteady, isProgramRunning) never
/// wait for a command in progress.
class RTDEControlInterface
{
public:
	enum Flags : uint16_t
	{
		/// Upload the control program at connection; without it a control program
		/// started otherwise is taken over.
		FLAG_UPLOAD_SCRIPT = 0x01,
		/// Log the connection steps.
		FLAG_VERBOSE = 0x02,
		/// Accepted for callers that pass it: the registers from 24 on, which the
		/// controller keeps for external RTDE clients, are always used.
		FLAG_UPPER_RANGE_REGISTERS = 0x04,
	};
	static constexpr uint16_t FLAGS_DEFAULT = FLAG_UPLOAD_SCRIPT;

	struct Options
	{
		/// Ports to use; by default those registered for the host (controllerPorts).
		std::optional<ControllerPorts> ports;
		RtdeConnection::Timeouts timeouts;
		std::chrono::milliseconds programStartTimeout{5000};
		/// For the program's confirmation of a command (a stop is confirmed when
		/// the arm stands still).
		std::chrono::milliseconds commandTimeout{5000};
		/// Ask the dashboard server whether the robot is in Remote Control (on
		/// software that has the query, e-Series 5.6 and later): only the answer
		/// "true" lets the control program be sent.
		bool checkRemoteControl = true;
	};

	/// ur_cap_port is accepted for callers that pass it; this layer uploads its
	/// program over the script port and needs no port of its own on the robot.
	/// Throws std::runtime_error saying what failed and what to check.
	explicit RTDEControlInterface(std::string hostname, uint16_t flags = FLAGS_DEFAULT, int ur_cap_port = 50002);
	RTDEControlInterface(std::string hostname, uint16_t flags, int ur_cap_port, Options options);
	RTDEControlInterface(const RTDEControlInterface&) = delete;
	RTDEControlInterface& operator=(const RTDEControlInterface&) = delete;
	/// Disconnects.
	~RTDEControlInterface();

	/// Joint move to q (rad) with the leading axis' speed (rad/s) and acceleration (rad/s²).
	bool moveJ(const std::vector<double>& q, double speed = 1.05, double acceleration = 1.4, bool asynchronous = false);
	/// Linear move of the tool to pose (m, rotation vector) with speed (m/s) and acceleration (m/s²).
	bool moveL(const std::vector<double>& pose, double speed = 0.25, double acceleration = 1.2, bool asynchronous = false);
	/// Decelerates the joints (rad/s²) to standstill; returns when the arm stands still.
	void stopJ(double acceleration = 2.0);
	/// Decelerates the tool (m/s²) to standstill; returns when the arm stands still.
	void stopL(double acceleration = 10.0);
	/// Force mode until forceModeStop: task frame (pose), selection (0 or 1 per
	/// axis), wrench (N, Nm), type 1 … 3, limits (speeds on compliant axes,
	/// deviations on the others). False for arguments of another shape.
	bool forceMode(const std::vector<double>& task_frame, const std::vector<int>& selection_vector,
		const std::vector<double>& wrench, int type, const std::vector<double>& limits);
	bool forceModeStop();
	bool teachMode();
	bool endTeachMode();

	/// True when the last command has been taken up, no move runs, and the arm
	/// is at rest (the controller's steady state, or the end of the move while in
	/// force mode, where the controller never reports steady).
	bool isSteady() const;
	/// Whether the control program of this interface runs on the controller.
	bool isProgramRunning() const;
	bool isConnected() const;

	/// Closes everything and connects anew, uploading the program again; false
	/// (logged) when that fails.
	bool reconnect();
	/// Ends the control program (the arm stops, force and teach mode end) and
	/// closes the connections; idempotent.
	void disconnect();

	const std::string& hostname() const { return m_hostname; }
	int registerBase() const { return m_registerBase; }

private:
	struct Session;

	std::shared_ptr<Session> connectSession();
	/// Throws std::runtime_error unless the dashboard says the robot is in Remote
	/// Control.
	void requireRemoteControl(const ControllerPorts& ports, const ControllerVersion& version) const;
	void closeSession(Session& session, bool endProgram);
	std::shared_ptr<Session> session() const;
	/// Sends one command and waits for its confirmation; the program's result,
	/// or empty when it was not confirmed.
	std::optional<int32_t> execute(ControlProtocol::Command command,
		const std::array<double, ControlProtocol::doubleInputCount>& arguments, int32_t selection = 0, int32_t forceType = 0);
	std::vector<uint8_t> inputPayload(const Session& session, int32_t sequence, int32_t command,
		const std::array<double, ControlProtocol::doubleInputCount>& arguments, int32_t selection, int32_t forceType) const;
	bool programRunning(const Session& session, const RobotState& state) const;
	bool waitUntilStill(const std::shared_ptr<Session>& session) const;
	std::string notRunningReason(const Session& session) const;

	std::string m_hostname;
	uint16_t m_flags;
	Options m_options;
	const int m_registerBase = ControlProtocol::registerBase;
	mutable std::mutex m_commandMutex;
	mutable std::mutex m_sessionMutex;
	std::shared_ptr<Session> m_session;
};

}  // namespace ur_rtde
