/*
 * Drives the stream-creating algorithms with a test stream whose open succeeds, fails or throws,
 * as chosen through static flags shared by every instance. Each test builds an algorithm, may
 * configure it from Properties, calls compute, then reads the status, the stream it holds or the
 * output it hands over with takeOutput. The destroyed counter shows which streams the algorithm
 * deletes itself and which pass to the caller. Reset puts the flags back at the start of a test,
 * so earlier tests cannot leak a failure into a later one.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Host/Config/Parameter.h"
#include "Host/Core/Log.h"
#include "Source/FrontEnd/CreateStreamAlgorithm.h"

using namespace Kestrova;

namespace {

/// A stream whose open result (or exception) the test chooses.
class ScriptedStream : public Stream
{
public:
	explicit ScriptedStream(const std::string& name)
		: Stream(name)
	{}
	// Built the same way as the name-only constructor; the inputs are ignored.
	ScriptedStream(const DataList&, const std::string& name)
		: Stream(name)
	{}
	// Counts every destroyed instance; the failure tests compare this count before and after an
	// algorithm goes out of scope to see who deleted a stream.
	~ScriptedStream() override
	{
		close();
		++destroyed;
	}

	// Static, so a value set before compute is seen by every stream made afterwards, until Reset
	// or another assignment changes it.
	static inline bool openResult = true;
	static inline int destroyed = 0;
	static inline bool throwOnOpen = false;
	Parameter<int> rate{this, "rate", 10};

protected:
	// A throw leaves openImpl without a result; the failure test expects the algorithm to catch it
	// and log the exception's message.
	bool openImpl() override
	{
		if (throwOnOpen)
			throw std::runtime_error("device unplugged");
		return openResult;
	}
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

// Declared first in a test so that the static flags and the counter start fresh, whatever earlier
// tests left behind.
struct Reset
{
	Reset()
	{
		ScriptedStream::openResult = true;
		ScriptedStream::throwOnOpen = false;
		ScriptedStream::destroyed = 0;
	}
};

}  // namespace

// Supplies the name that created streams get, which the flag test checks as "Scripted Stream"
// after compute.
template <>
struct Kestrova::StreamCreationName<ScriptedStream>
{
	static constexpr const char* value = "Scripted Stream";
};

using FromInputs = CreateStreamAlgorithm<ScriptedStream, true, true, true>;
using FromNothing = CreateStreamIoAlgorithm<ScriptedStream, true, false>;

TEST(CreateStreamAlgorithm, OpenAndStartFlagsFromConfiguration)
{
	Reset reset;
	struct Case
	{
		std::vector<std::pair<std::string, bool>> flags;
		Stream::State expected;
	};
	// Each case lists flags set before compute and the state the stream must end in. With no flags
	// it is opened and started; "open" or "autoOpen" false leaves it closed; "autoStart" false
	// leaves it open but not running unless "start" true is also given, which wins; "connect"
	// false next to "open" true still ends running.
	const std::vector<Case> cases{
		{{}, Stream::Running},
		{{{"open", false}}, Stream::Closed},
		{{{"autoOpen", false}}, Stream::Closed},
		{{{"open", true}, {"connect", false}}, Stream::Running},
		{{{"autoStart", false}}, Stream::Open},
		{{{"start", true}, {"autoStart", false}}, Stream::Running},
	};
	for (const auto& c : cases)
	{
		FromInputs algorithm{DataList()};
		Properties properties;
		for (const auto& [key, value] : c.flags)
			properties.setParam(key, value);
		// Also checks that a parameter unrelated to opening reaches the stream's own parameter:
		// rate moves from its default 10 to 25.
		properties.setParam("rate", 25);
		algorithm.configure(&properties);
		algorithm.compute();
		OwningDataList output = algorithm.takeOutput();
		ASSERT_EQ(output.size(), 1u);
		auto* stream = static_cast<ScriptedStream*>(output[0]);
		EXPECT_EQ(algorithm.status(), Algorithm::Success);
		EXPECT_EQ(stream->currentState(), c.expected);
		EXPECT_EQ(stream->name(), "Scripted Stream");
		EXPECT_EQ(stream->rate.value(), 25);
	}
}

TEST(CreateStreamAlgorithm, ConfigurationBeforeComputeIsWhatWasGiven)
{
	FromInputs algorithm{DataList()};
	Properties empty;
	// Before configure, nothing is written.
	algorithm.configuration(&empty);
	EXPECT_TRUE(empty.isEmpty());
	Properties given;
	given.setParam("rate", 5);
	algorithm.configure(&given);
	Properties back;
	// Only the given keys come back; the open and start flags are not filled in with defaults.
	algorithm.configuration(&back);
	EXPECT_TRUE(back.hasParam("rate"));
	EXPECT_FALSE(back.hasParam("open"));
	EXPECT_FALSE(back.hasParam("start"));
}

TEST(CreateStreamAlgorithm, FailuresSetStatusAndLog)
{
	Reset reset;
	Log::ScopedCapture capture(Log::Debug);
	{
		// Open returns false: the status is Error, but the algorithm keeps the stream until it is
		// itself destroyed at the end of this block.
		ScriptedStream::openResult = false;
		FromInputs algorithm{DataList()};
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error);
		EXPECT_NE(algorithm.stream(), nullptr);
	}
	EXPECT_EQ(ScriptedStream::destroyed, 1) << "a stream that failed to open and was not taken is destroyed with its algorithm";
	{
		ScriptedStream::openResult = true;
		// throwOnOpen stays set for the block without inputs below, so both algorithms meet the
		// same throw.
		ScriptedStream::throwOnOpen = true;
		FromInputs algorithm{DataList()};
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error);
		EXPECT_EQ(algorithm.stream(), nullptr);
		EXPECT_EQ(ScriptedStream::destroyed, 2) << "a stream whose open threw is destroyed at once";
		EXPECT_TRUE(capture->contains(Log::Error, "", "Could not instantiate a new Stream: device unplugged"));
	}
	{
		// Same throw, now from the algorithm without inputs; its error is logged under its own
		// class name.
		FromNothing algorithm;
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error);
		EXPECT_EQ(algorithm.stream(), nullptr);
		EXPECT_TRUE(
			capture->contains(Log::Error, "CreateStreamIoAlgorithm", "Could not instantiate a new Stream: device unplugged"));
	}
}

TEST(CreateStreamIoAlgorithm, OpensWithoutStartingAndOwnsAStreamNotHandedOut)
{
	Reset reset;
	FromNothing algorithm;
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	ASSERT_NE(algorithm.stream(), nullptr);
	EXPECT_EQ(algorithm.stream()->currentState(), Stream::Open);
	// Replacing the stream with null deletes the held one, the only deletion this test counts, and
	// turns the status to Error.
	algorithm.setStream(nullptr);
	EXPECT_EQ(algorithm.status(), Algorithm::Error);
	EXPECT_EQ(algorithm.stream(), nullptr);

	algorithm.compute();
	OwningDataList output = algorithm.takeOutput();
	ASSERT_EQ(output.size(), 1u);
	// The stream handed out by takeOutput now belongs to output, so resetStream leaves it alive
	// and the count stays at 1.
	algorithm.resetStream();
	EXPECT_EQ(ScriptedStream::destroyed, 1) << "only the stream replaced by setStream is destroyed, not the one handed out";
	EXPECT_EQ(algorithm.stream(), nullptr);
	EXPECT_EQ(output[0]->name(), "Scripted Stream");
}
