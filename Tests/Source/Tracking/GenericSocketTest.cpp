/*
 * Exercises GenericSocketInterface against a LoopbackServer on the local machine, over IPv4 and
 * IPv6, and then the GenericSocketTestingAlgorithm that drives the same socket. Each socket test
 * builds the server first and gives the interface its address and port. It connects, then waits
 * for the server to see the client before any bytes are checked. receiveAll polls receiveSomething
 * until enough pieces have arrived or a deadline passes. Log::ScopedCapture records log lines so
 * tests can check what was reported, and the algorithm tests go through compute, sendCustomCommand
 * and the messageReceived signal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Host/Core/Log.h"
#include "Source/Tracking/GenericSocketInterface.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"
#include "Tests/Source/Tracking/LoopbackServer.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::LoopbackServer;

/// Receives until the pieces are there or 5 s have passed.
std::vector<std::string> receiveAll(GenericSocketInterface& socket, size_t count)
{
	std::vector<std::string> pieces;
	// The deadline bounds the wait, so a lost piece fails the comparison instead of hanging the
	// test; the result may then hold fewer than count pieces.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (pieces.size() < count && std::chrono::steady_clock::now() < deadline)
	{
		// One call can return zero, one or several pieces, so all are appended; the result can
		// exceed count when the last call brought more.
		for (auto& piece : socket.receiveSomething())
			pieces.push_back(piece);
		// Sleeping 1 ms keeps the loop from spinning while nothing has arrived.
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return pieces;
}

// The bool parameter selects IPv6 when true; the instantiation below names the two runs.
class SocketOverLoopback : public ::testing::TestWithParam<bool>
{};

TEST_P(SocketOverLoopback, FramesUpTo127BytesGoOutIntactAndLongerOnesAreRefused)
{
	Log::ScopedCapture log(Log::Debug);
	const bool ipv6 = GetParam();
	LoopbackServer server(ipv6);
	GenericSocketInterface socket(ipv6 ? "::1" : "127.0.0.1", server.port());
	socket.setSendSeparator("\r\n");
	ASSERT_TRUE(socket.connect());
	EXPECT_TRUE(log->contains(Log::Info, "", "Connected"));
	// Waiting for the server to accept keeps the later waitForBytes from racing the accept.
	ASSERT_TRUE(server.waitForClient());

	// 125 characters plus the 2-byte "\r\n" make 127 bytes, which the test expects to go out; one
	// character more makes 128 and is refused.
	std::string frame(125, 'x');
	for (size_t i = 0; i < frame.size(); ++i)
		frame[i] = static_cast<char>('!' + i % 90);
	EXPECT_TRUE(socket.sendSomething(frame));
	EXPECT_EQ(server.waitForBytes(127), frame + "\r\n");

	// 126 characters plus the separator are 128 bytes; the refusal is logged with the whole framed
	// message, separator included.
	EXPECT_FALSE(socket.sendSomething(frame + "y"));
	EXPECT_TRUE(log->contains(Log::Info, "", "Large message skip" + frame + "y\r\n"));
	socket.setSendSeparator("");
	// With an empty separator, an empty message has zero bytes; the call still reports true though
	// nothing goes out.
	EXPECT_TRUE(socket.sendSomething(""));
	// The pause gives any stray bytes time to reach the server before they are counted.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(server.received().size(), 127u) << "neither the refused nor the empty frame sent anything";

	// Connecting again while connected is a no-op.
	log->clear();
	EXPECT_TRUE(socket.connect());
	EXPECT_TRUE(log->records().empty());
}

TEST_P(SocketOverLoopback, ReceivedBytesAreCutAtTheSeparator)
{
	const bool ipv6 = GetParam();
	LoopbackServer server(ipv6);
	GenericSocketInterface socket(ipv6 ? "::1" : "127.0.0.1", server.port());
	socket.setReceiveSeparator(";");
	ASSERT_TRUE(socket.connect());
	ASSERT_TRUE(server.waitForClient());
	// Before the server sends anything, the call returns an empty list.
	EXPECT_TRUE(socket.receiveSomething().empty());

	ASSERT_TRUE(server.send("A;B"));
	// "B" has no separator after it, yet it is expected as a piece, so bytes after the last
	// separator are handed out rather than held for a later call.
	EXPECT_EQ(receiveAll(socket, 2), (std::vector<std::string>{"A", "B"}));
	ASSERT_TRUE(server.send(";;C;"));
	// ";;C;" holds two empty pieces before "C".
	EXPECT_EQ(receiveAll(socket, 1), (std::vector<std::string>{"C"})) << "empty pieces are left out";
}

// Each instance is named by its parameter, so a failure reads IPv4 or IPv6.
INSTANTIATE_TEST_SUITE_P(IPv4AndIPv6, SocketOverLoopback, ::testing::Values(false, true),
	[](const auto& info) { return info.param ? std::string("IPv6") : std::string("IPv4"); });

TEST(GenericSocketInterface, FailedAttemptsAreReportedAndRetried)
{
	Log::ScopedCapture log(Log::Debug);
	// A name instead of a numeric address is never looked up.
	GenericSocketInterface named("localhost", 9);
	EXPECT_FALSE(named.connect());
	// texts filters records by level and by the "RezuSocket" tag; one attempt must give exactly
	// one failure record.
	const auto failures = log->texts(Log::Error, "RezuSocket");
	ASSERT_EQ(failures.size(), 1u);
	// rfind(prefix, 0) == 0 checks only that the text starts with the prefix; the rest of the
	// message is free.
	EXPECT_EQ(failures[0].rfind("Failed connection to localhost:9 ", 0), 0u) << failures[0];
	EXPECT_TRUE(log->contains(Log::Info, "", "Cannot establish connection"));

	// A refused port; the next connect makes a new attempt, which succeeds once a server listens.
	uint16_t port;
	{
		// The probe takes a port and is destroyed at the end of the block, so nothing listens
		// there when refused connects.
		LoopbackServer probe;
		port = probe.port();
	}
	GenericSocketInterface refused("127.0.0.1", port);
	EXPECT_FALSE(refused.connect());
	EXPECT_FALSE(refused.isConnected());
	// The count of 2 includes the failure from the named socket, since the log was not cleared in
	// between.
	EXPECT_EQ(log->texts(Log::Error, "RezuSocket").size(), 2u);

	// Cleared so that the checks below see only what closeConnection logs.
	log->clear();
	GenericSocketInterface idle("127.0.0.1", 1);
	// Closing a socket that never connected still returns true and logs exactly one Info record.
	EXPECT_TRUE(idle.closeConnection());
	EXPECT_EQ(log->records().size(), 1u);
	EXPECT_TRUE(log->contains(Log::Info, "", "Closing Socket Connection"));
	EXPECT_FALSE(idle.sendSomething("x")) << "sending without a connection";
	EXPECT_TRUE(idle.receiveSomething().empty());
}

TEST(GenericSocketInterface, PeerClosingIsReportedAndEndsSending)
{
	Log::ScopedCapture log(Log::Debug);
	LoopbackServer server;
	GenericSocketInterface socket("127.0.0.1", server.port());
	ASSERT_TRUE(socket.connect());
	ASSERT_TRUE(server.waitForClient());
	ASSERT_TRUE(server.send("last words"));
	// The bytes were sent before the close, so they must still arrive before the interface notices
	// the peer is gone.
	server.closeClient();
	EXPECT_EQ(receiveAll(socket, 1), (std::vector<std::string>{"last words"}));
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// The close is noticed by a later receiveSomething, so the loop keeps polling until the log
	// shows it or 5 s pass.
	while (log->countContaining("closed the connection") == 0 && std::chrono::steady_clock::now() < deadline)
		socket.receiveSomething();
	EXPECT_EQ(log->countContaining("closed the connection"), 1u);
	// Once the peer has closed, sending fails.
	EXPECT_FALSE(socket.sendSomething("anyone?"));
	EXPECT_TRUE(socket.closeConnection());
	// Closing after the peer's close still succeeds and logs under the "Base Socket" tag.
	EXPECT_TRUE(log->contains(Log::Info, "Base Socket", "Connection Correctly closed"));
}

// A peer that sends faster than the interface reads: each call takes at most a
// bounded share, the rest waits in the system's buffers for the next call.
TEST(GenericSocketInterface, AFloodingPeerIsTakenInBoundedShares)
{
	LoopbackServer server;
	GenericSocketInterface socket("127.0.0.1", server.port());
	socket.setReceiveSeparator(";");
	ASSERT_TRUE(socket.connect());
	ASSERT_TRUE(server.waitForClient());
	std::string chunk;
	// Each piece is 99 letters plus ';', 100 bytes; 655 pieces make a 65,500-byte chunk.
	for (int piece = 0; piece < 655; ++piece)
		chunk += std::string(99, static_cast<char>('a' + piece % 26)) + ";";
	constexpr int chunks = 256;
	std::atomic<size_t> flooded{0};
	// Sending runs on its own thread because server.send blocks once the buffers are full; 256
	// chunks total 16,768,000 bytes.
	std::thread flooder([&] {
		for (int i = 0; i < chunks && server.send(chunk); ++i)
			flooded += chunk.size();
	});
	// The flood fills the system's buffers before the first call.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// The reader starts only after at least 1 MiB (1,048,576 bytes) went out, or the deadline
	// passed.
	while (flooded.load() < 1024 * 1024 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// 256 * 655 * 99 = 16,600,320 letters; the separators are not counted.
	const size_t expectedCharacters = chunks * 655 * 99;
	size_t characters = 0;
	size_t largestCall = 0;
	// This loop shares the 20 s deadline with the wait above.
	while (characters < expectedCharacters && std::chrono::steady_clock::now() < deadline)
	{
		// What one call took: its pieces and at most one separator after each.
		size_t call = 0;
		for (const auto& piece : socket.receiveSomething())
		{
			// The +1 counts the separator each piece was cut at, so call approximates the bytes
			// that one call consumed.
			call += piece.size() + 1;
			characters += piece.size();
		}
		largestCall = std::max(largestCall, call);
	}
	// Closing ends a flood that is still blocked in sending, should the loop have given up.
	socket.closeConnection();
	// Joined only after closeConnection, so a flooder still blocked in send is released.
	flooder.join();
	EXPECT_EQ(characters, expectedCharacters);
	// The +1 covers the separator this tally adds after the last piece of a call.
	EXPECT_LE(largestCall, GenericSocketInterface::maxReceiveLength + 1);
}

// A peer that takes nothing: a frame is reported sent only when all of it went,
// and no frame's bytes follow a frame that went out in part.
TEST(GenericSocketInterface, ANonReadingPeerNeverGetsASplicedFrame)
{
	// Only Error records are captured; the drop message checked below is among them.
	Log::ScopedCapture log(Log::Error);
	LoopbackServer server;
	// With the server not reading, the system's buffers fill and sends start to be refused.
	server.setReading(false);
	GenericSocketInterface socket("127.0.0.1", server.port());
	socket.setSendSeparator(";");
	ASSERT_TRUE(socket.connect());
	ASSERT_TRUE(server.waitForClient());
	std::string sent;
	std::vector<std::string> refused;
	// Stops after 100,000 attempts or 1,000 refusals, which bounds the run time.
	for (int i = 0; i < 100000 && refused.size() < 1000; ++i)
	{
		std::string number = std::to_string(i);
		// "frame " (6) + 7-digit zero-padded number + " " + 111 letters = 125 characters, 126
		// bytes with ';'. Every frame has the same length and a unique number, so a splice would
		// show.
		const std::string message =
			"frame " + std::string(7 - number.size(), '0') + number + " " + std::string(111, static_cast<char>('a' + i % 26));
		if (socket.sendSomething(message))
			sent += message + ";";
		else
			refused.push_back(message + ";");
	}
	ASSERT_FALSE(refused.empty()) << "the peer's buffers took " << sent.size() << " bytes";
	server.setReading(true);
	// waitForBytes may return more than asked for; the surplus is the tail checked below.
	const std::string received = server.waitForBytes(sent.size());
	ASSERT_GE(received.size(), sent.size());
	EXPECT_TRUE(received.compare(0, sent.size(), sent) == 0) << "the frames reported sent arrived whole and in order";
	// Only the frame that made the interface drop the connection may follow in part.
	const std::string tail = received.substr(sent.size());
	if (!tail.empty())
	{
		EXPECT_EQ(log->countContaining("Dropped the connection to 127.0.0.1:"), 1u);
		EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [&](const std::string& frame) {
			// The tail must be a proper prefix of one refused frame, and the drop must have been
			// logged exactly once.
			return tail.size() < frame.size() && frame.compare(0, tail.size(), tail) == 0;
		})) << tail.substr(0, 40);
	}
}

TEST(GenericSocketTestingAlgorithm, EscapesDecodeAsInC)
{
	Log::ScopedCapture log(Log::Debug);
	// text is the input, bytes the expected decoding, errors the number of "Unrecognized escape
	// sequence" records.
	struct Case
	{
		std::string text, bytes;
		int errors;
	} cases[] = {
		{"\\r\\n", "\r\n", 0},
		{"\\x41", "x41", 1},
		{"\\\\n", "\\n", 0},
		{"ab\\", "ab", 1},
		{"\\'\\\"\\?\\a\\b\\f\\t\\v", "'\"?\a\b\f\t\v", 0},
		{"", "", 0},
	};
	for (const Case& c : cases)
	{
		// Cleared per case, so each count covers only that case.
		log->clear();
		EXPECT_EQ(GenericSocketTestingAlgorithm::escapeSequence(c.text), c.bytes) << c.text;
		EXPECT_EQ(log->countContaining("Unrecognized escape sequence "), static_cast<size_t>(c.errors)) << c.text;
	}
	// "\x" is rejected like "\x41": the letter after the backslash is kept and the logged text
	// includes the backslash.
	EXPECT_TRUE(GenericSocketTestingAlgorithm::escapeSequence("\\x") == "x" &&
		log->contains(Log::Error, "", "Unrecognized escape sequence \\x"));
}

TEST(GenericSocketTestingAlgorithm, RefusesInputsAndBadPorts)
{
	Log::ScopedCapture log(Log::Debug);
	Algorithm* made = nullptr;
	Data item("any");
	// A nonempty input list is refused and made stays null; with an empty list the caller receives
	// the new algorithm and deletes it.
	EXPECT_FALSE(GenericSocketTestingAlgorithm::createCompatible(DataList(&item), &made));
	EXPECT_EQ(made, nullptr);
	EXPECT_TRUE(GenericSocketTestingAlgorithm::createCompatible(DataList(), &made));
	ASSERT_NE(made, nullptr);
	delete made;

	// -2, 65536 and 100000 all fall outside the port range; each logs "is out of range" once,
	// three in total.
	for (int port : {-2, 65536, 100000})
	{
		GenericSocketTestingAlgorithm algorithm;
		algorithm.ip.setValue("127.0.0.1");
		algorithm.port.setValue(port);
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error) << port;
		// After a failed compute, commands are refused.
		EXPECT_FALSE(algorithm.sendCustomCommand("x"));
	}
	EXPECT_EQ(log->countContaining("is out of range"), 3u);

	// The defaults (no address, port -1 = 65535) fail to connect.
	GenericSocketTestingAlgorithm defaults;
	defaults.compute();
	EXPECT_EQ(defaults.status(), Algorithm::Error);
	// The empty address shows as nothing before the colon.
	EXPECT_TRUE(log->countContaining("Failed connection to :65535") == 1u);
}

TEST(GenericSocketTestingAlgorithm, CommandsGoOutAndAnswersComeBackPieceByPiece)
{
	LoopbackServer server(true);
	GenericSocketTestingAlgorithm algorithm;
	std::mutex mutex;
	std::vector<std::string> messages;
	// The handler is called from the receive thread, so the list is guarded by the mutex.
	algorithm.messageReceived.connect([&](std::string message) {
		std::lock_guard<std::mutex> lock(mutex);
		messages.push_back(message);
	});
	algorithm.ip.setValue("::1");
	algorithm.port.setValue(server.port());
	// Separators are given as escape text and decoded: "\r\n" for sending, "\n" for receiving.
	algorithm.sendSeparatorSequence.setValue("\\r\\n");
	algorithm.receiveSeparatorSequence.setValue("\\n");
	EXPECT_FALSE(algorithm.sendCustomCommand("early")) << "nothing before compute";
	algorithm.compute();
	ASSERT_EQ(algorithm.status(), Algorithm::Success);
	// A second compute after success is tolerated; the server still gets its client.
	algorithm.compute();
	ASSERT_TRUE(server.waitForClient());

	ASSERT_TRUE(algorithm.sendCustomCommand("PING"));
	// "PING" plus "\r\n" is 6 bytes.
	EXPECT_EQ(server.waitForBytes(6), "PING\r\n");
	// The empty piece between "\n\n" is dropped, leaving three messages.
	ASSERT_TRUE(server.send("one\ntwo\n\nthree\n"));
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	auto count = [&] {
		std::lock_guard<std::mutex> lock(mutex);
		return messages.size();
	};
	while (count() < 3 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// The lock is held through the comparison, so the handler cannot append meanwhile.
	std::lock_guard<std::mutex> lock(mutex);
	EXPECT_EQ(messages, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(GenericSocketTestingAlgorithm, SeparatorsChangeWhileTheReceiveThreadRuns)
{
	LoopbackServer server;
	GenericSocketTestingAlgorithm algorithm;
	std::atomic<int> received{0};
	algorithm.messageReceived.connect([&](std::string) { ++received; });
	algorithm.ip.setValue("127.0.0.1");
	algorithm.port.setValue(server.port());
	algorithm.compute();
	ASSERT_EQ(algorithm.status(), Algorithm::Success);
	ASSERT_TRUE(server.waitForClient());

	std::atomic<bool> stop{false};
	// The peer sends "m;n|" 200 times, 200 µs apart, while the main thread changes the separator.
	std::thread peer([&] {
		for (int i = 0; i < 200 && !stop; ++i)
		{
			server.send("m;n|");
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
	});
	for (int i = 0; i < 200; ++i)
	{
		// Alternates between ";" and "|" on every iteration while the receive thread is cutting.
		algorithm.receiveSeparatorSequence.setValue(i % 2 ? ";" : "|");
		// No send separator is set, so each "c" is one byte and 200 commands make the 200 bytes
		// awaited at the end.
		algorithm.sendCustomCommand("c");
	}
	peer.join();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// Waits until at least one message has come through.
	while (received.load() == 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	stop = true;
	EXPECT_TRUE(algorithm.disconnect());
	EXPECT_GT(received.load(), 0);
	EXPECT_EQ(server.waitForBytes(200).size(), 200u);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
