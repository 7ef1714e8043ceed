#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Support/ur_rtde/DataPackageReader.h"
#include "Support/ur_rtde/LogThrottle.h"
#include "Support/ur_rtde/OutputRecipe.h"
#include "Support/ur_rtde/PackageAssembler.h"
#include "Support/ur_rtde/RobotState.h"
#include "Support/ur_rtde/RtdeTypes.h"
#include "Support/ur_rtde/TcpLink.h"

namespace ur_rtde {

/// One RTDE connection (protocol version 2) to a controller: the handshake
/// (version, controller version, output recipe, optional input recipe, start),
/// then a receive thread that decodes every data package into the connection's
/// RobotState, and data packages with input values sent back.
///
/// Replies during the handshake are matched by their type: text messages in
/// between are logged and skipped, and a data package that arrives before the
/// start reply counts as the start's acceptance. Data packages that do not fit
/// the recipe, hold a value that is not a finite number or go back in time are
/// dropped (DataPackageReader). What the controller sends is logged through a
/// LogThrottle: each kind of message once, repeats as counts, a few lines a
/// second at most.
///
/// Threads: the handshake runs on the caller's thread, one step at a time. From
/// start on, the link's thread decodes packages and stores them in the state;
/// state, waitFor, sendInputs, isConnected and close may be called from any
/// thread. m_waitMutex guards nothing but the condition that waitFor sleeps on;
/// the receive thread takes it only when a waiter is present.
class RtdeConnection
{
public:
	using Clock = std::chrono::steady_clock;

	struct Timeouts
	{
		std::chrono::milliseconds connect{2000};
		/// For each handshake reply.
		std::chrono::milliseconds reply{2000};
	};

	RtdeConnection(std::string host, uint16_t port, Timeouts timeouts);
	RtdeConnection(const RtdeConnection&) = delete;
	RtdeConnection& operator=(const RtdeConnection&) = delete;
	~RtdeConnection();

	/// Connects, agrees on protocol version 2 and reads the controller's version.
	/// Throws std::runtime_error (ProtocolError for a refusal) with a message
	/// naming the controller.
	void connect();
	const ControllerVersion& controllerVersion() const { return m_version; }
	/// 500 Hz for e-Series software (major version 5 and later), else 125 Hz.
	double maximumFrequency() const;

	/// Sets up the output recipe. Throws ProtocolError naming the variables the
	/// controller does not know, or for any other refusal.
	void setupOutputs(const std::vector<std::string>& names, double frequency);
	/// The output rate asked for in setupOutputs (Hz).
	double frequency() const { return m_frequency; }
	/// Sets up an input recipe and returns its id. Throws ProtocolError naming the
	/// inputs another client already controls ("IN_USE") or that the controller
	/// does not know.
	uint8_t setupInputs(const std::vector<std::string>& names, const std::vector<DataType>& expectedTypes);
	/// Starts the data stream and the receive thread. Throws when refused.
	void start();

	/// Sends one data package with input values (the recipe id first); false
	/// when the connection has ended.
	bool sendInputs(const std::vector<uint8_t>& payload);

	/// Pauses the stream and closes the connection; idempotent.
	void close();
	/// True from connect until the connection ends (either side closing it, or a
	/// package that breaks the protocol).
	bool isConnected() const;
	/// Why the connection ended; empty while it is open or after close().
	std::string lostReason() const;

	/// The live record; null until the first data package arrived.
	std::shared_ptr<RobotState> state() const;
	/// Waits until the predicate holds for the live record (checked after every
	/// data package and once at the start), the connection ends or the time runs
	/// out; returns the predicate's last answer.
	bool waitFor(const std::function<bool(const RobotState&)>& predicate, std::chrono::milliseconds timeout);

	const std::string& peer() const { return m_peer; }
	const OutputRecipe& outputRecipe() const { return m_reader.recipe(); }
	/// Data packages dropped: not fitting the recipe, values that are not finite
	/// numbers, time going backwards.
	uint64_t droppedPackages() const { return m_droppedPackages; }

private:
	void sendPackage(PackageType type, const std::vector<uint8_t>& payload);
	/// Reads packages until one of the type arrives (see the class comment).
	/// With acceptDataAsReply a data package also ends the wait (returns true).
	bool awaitReply(PackageType type, std::vector<uint8_t>& payload, bool acceptDataAsReply = false);
	void handlePackage(uint8_t type, const std::vector<uint8_t>& payload, Clock::time_point receiveTime);
	void handleTextMessage(const std::vector<uint8_t>& payload, Clock::time_point receiveTime);
	void notifyWaiters();

	std::string m_host;
	uint16_t m_port;
	std::string m_peer;
	Timeouts m_timeouts;
	TcpLink m_link;
	PackageAssembler m_assembler;
	ControllerVersion m_version;
	double m_frequency = 0.0;
	bool m_started = false;
	LogThrottle m_logThrottle;

	// Receive thread only (the handshake's thread before it starts).
	DataPackageReader m_reader;
	std::vector<uint8_t> m_payload;
	RobotState::Values m_values;

	std::shared_ptr<RobotState> m_state = std::make_shared<RobotState>();
	std::atomic<bool> m_hasData{false};
	std::atomic<uint64_t> m_droppedPackages{0};
	mutable std::mutex m_lostMutex;
	std::string m_lostReason;
	std::mutex m_waitMutex;
	std::condition_variable m_waitCondition;
	std::atomic<int> m_waiters{0};
};

}  // namespace ur_rtde
