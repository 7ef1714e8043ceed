#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Host/Core/Log.h"
#include "Host/Data/Stream.h"

using namespace Kestrova;
using namespace std::chrono_literals;

namespace {

/// Publishes a counter every period while running, recording when doWork ran.
class CountingStream : public Stream
{
public:
	explicit CountingStream(std::chrono::milliseconds period = 5ms)
		: Stream("Counting")
		, m_period(period)
	{}
	~CountingStream() override { close(); }

	std::atomic<bool> failOpen{false};
	/// Keeps the open step waiting until cleared (at most 5 s).
	std::atomic<bool> holdOpen{false};
	std::atomic<bool> throwOnStart{false};
	std::atomic<int> workCalls{0};
	std::atomic<bool> inWork{false};
	std::atomic<bool> workWhileClosed{false};
	std::chrono::milliseconds workDuration{0};
	std::vector<Clock::time_point> callTimes;
	std::mutex callMutex;
	std::vector<std::string> steps;

protected:
	bool openImpl() override
	{
		const auto giveUp = std::chrono::steady_clock::now() + 5s;
		while (holdOpen && std::chrono::steady_clock::now() < giveUp)
			std::this_thread::sleep_for(1ms);
		steps.push_back("open");
		if (failOpen)
			Log::log(Log::Error, "Counting", "the device does not answer");
		return !failOpen;
	}
	bool closeImpl() override
	{
		steps.push_back("close");
		return true;
	}
	bool startImpl() override
	{
		steps.push_back("start");
		if (throwOnStart)
			throw std::runtime_error("device refused to start");
		return true;
	}
	bool stopImpl() override
	{
		steps.push_back("stop");
		return true;
	}
	WorkResult doWork() override
	{
		auto begin = Clock::now();
		inWork = true;
		if (currentState() != Running)
			workWhileClosed = true;
		{
			std::lock_guard<std::mutex> lock(callMutex);
			callTimes.push_back(begin);
		}
		auto data = std::make_shared<StreamData>(this);
		data->setTimestampArrival();
		emitData(data);
		std::this_thread::sleep_for(workDuration);
		++workCalls;
		inWork = false;
		return WorkResult::callAt(begin + m_period);
	}

private:
	std::chrono::milliseconds m_period;
};

template <typename Predicate>
bool waitFor(Predicate predicate, std::chrono::milliseconds timeout = 5000ms)
{
	auto end = std::chrono::steady_clock::now() + timeout;
	while (!predicate())
	{
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(1ms);
	}
	return true;
}

}  // namespace

TEST(Stream, LifeCycleAndPeriodicWork)
{
	CountingStream stream(5ms);
	std::atomic<int> received{0};
	stream.signalOutput.connect([&](std::shared_ptr<const StreamData> data) {
		EXPECT_EQ(data->stream(), &stream);
		++received;
	});
	EXPECT_EQ(stream.currentState(), Stream::Closed);
	EXPECT_TRUE(stream.open());
	EXPECT_EQ(stream.currentState(), Stream::Open);
	EXPECT_EQ(stream.workCalls.load(), 0);
	EXPECT_TRUE(stream.startAsync().get());
	EXPECT_TRUE(stream.isRunning());
	ASSERT_TRUE(waitFor([&] { return stream.workCalls.load() >= 20; }));
	EXPECT_TRUE(stream.stop());
	int callsAtStop = stream.workCalls.load();
	std::this_thread::sleep_for(30ms);
	EXPECT_EQ(stream.workCalls.load(), callsAtStop);
	EXPECT_GE(received.load(), callsAtStop);
	EXPECT_TRUE(stream.close());
	EXPECT_EQ(stream.steps, (std::vector<std::string>{"open", "start", "stop", "close"}));

	// The worker honours the requested call times: never early, and on average close to the period.
	std::lock_guard<std::mutex> lock(stream.callMutex);
	for (size_t i = 1; i < stream.callTimes.size(); ++i)
		EXPECT_GE(stream.callTimes[i] - stream.callTimes[i - 1], 5ms - 100us);
	auto span = stream.callTimes.back() - stream.callTimes.front();
	EXPECT_LT(span / double(stream.callTimes.size() - 1), 50ms);
}

TEST(Stream, FailuresAreReportedToTheCaller)
{
	CountingStream failing;
	failing.failOpen = true;
	EXPECT_FALSE(failing.open());
	EXPECT_EQ(failing.currentState(), Stream::Closed);
	EXPECT_FALSE(failing.start());

	CountingStream throwing;
	throwing.throwOnStart = true;
	EXPECT_TRUE(throwing.open());
	auto future = throwing.startAsync();
	EXPECT_THROW(future.get(), std::runtime_error);
	EXPECT_EQ(throwing.currentState(), Stream::Open);
	EXPECT_EQ(throwing.workCalls.load(), 0);
}

// A caller that started a stream without waiting (an algorithm handing it over)
// can still learn when the steps it asked for are done and why one failed.
TEST(Stream, StepsNobodyWaitedForCanBeAwaitedAndTellWhyTheyFailed)
{
	Log::ScopedCapture log;
	CountingStream stream;
	EXPECT_TRUE(stream.waitForRequestedSteps(0ms)) << "nothing asked for";
	EXPECT_EQ(stream.lastStepFailure(), "");

	stream.holdOpen = true;
	stream.failOpen = true;
	(void)stream.startAsync();
	EXPECT_FALSE(stream.waitForRequestedSteps(20ms)) << "the start is still opening";
	stream.holdOpen = false;
	ASSERT_TRUE(stream.waitForRequestedSteps(5000ms));
	EXPECT_EQ(stream.currentState(), Stream::Closed);
	EXPECT_EQ(stream.lastStepFailure(), "Starting stream 'Counting' failed: the device does not answer");
	EXPECT_TRUE(log->contains(Log::Error, "Stream", stream.lastStepFailure()));

	stream.failOpen = false;
	stream.throwOnStart = true;
	(void)stream.startAsync();
	ASSERT_TRUE(stream.waitForRequestedSteps(5000ms));
	EXPECT_EQ(stream.lastStepFailure(), "Starting stream 'Counting' failed: device refused to start");

	// The step that ran last counts: a start that works clears the failure.
	stream.throwOnStart = false;
	(void)stream.startAsync();
	ASSERT_TRUE(stream.waitForRequestedSteps(5000ms));
	EXPECT_EQ(stream.currentState(), Stream::Running);
	EXPECT_EQ(stream.lastStepFailure(), "");
}

TEST(Stream, AFailureNobodyWaitsForIsKeptWithItsReasonAndAnnounced)
{
	Log::ScopedCapture log;
	std::promise<std::string> announced;
	CountingStream failing;
	failing.failOpen = true;
	failing.signalStepFailed.connect([&](std::string failure) { announced.set_value(failure); });
	// Started as the robot streams are: the future is dropped at once.
	failing.startAsync();
	std::future<std::string> failure = announced.get_future();
	ASSERT_EQ(failure.wait_for(60s), std::future_status::ready);
	const std::string expected = "Starting stream 'Counting' failed: the device does not answer";
	EXPECT_EQ(failure.get(), expected);
	EXPECT_EQ(failing.lastStepFailure(), expected);
	EXPECT_TRUE(log->contains(Log::Error, "Stream", expected));

	failing.failOpen = false;
	EXPECT_TRUE(failing.start());
	EXPECT_EQ(failing.lastStepFailure(), "") << "a step that succeeds clears it";
}

TEST(Stream, StartOpensAClosedStreamAndCloseStopsARunningOne)
{
	CountingStream stream;
	EXPECT_TRUE(stream.start());
	EXPECT_EQ(stream.currentState(), Stream::Running);
	EXPECT_TRUE(stream.close());
	EXPECT_EQ(stream.steps, (std::vector<std::string>{"open", "start", "stop", "close"}));
}

TEST(Stream, ClosingWhileWorkIsInProgressWaitsForIt)
{
	CountingStream stream(1ms);
	stream.workDuration = 20ms;
	ASSERT_TRUE(stream.start());
	ASSERT_TRUE(waitFor([&] { return stream.inWork.load(); }));
	EXPECT_TRUE(stream.close());
	EXPECT_FALSE(stream.inWork.load());
	EXPECT_FALSE(stream.workWhileClosed.load());
	int calls = stream.workCalls.load();
	std::this_thread::sleep_for(30ms);
	EXPECT_EQ(stream.workCalls.load(), calls);
}

TEST(Stream, DroppedFuturesDoNotBlockAndStepsFromListenersRunInline)
{
	CountingStream stream(1ms);
	auto begin = std::chrono::steady_clock::now();
	{
		auto dropped = stream.startAsync();
	}
	EXPECT_LT(std::chrono::steady_clock::now() - begin, 1000ms);
	ASSERT_TRUE(waitFor([&] { return stream.workCalls.load() > 0; }));

	// A listener on the worker thread may stop the stream without deadlocking.
	std::atomic<bool> stopped{false};
	stream.signalOutput.connect([&](std::shared_ptr<const StreamData>) {
		if (!stopped.exchange(true))
		{
			EXPECT_TRUE(stream.stop());
		}
	});
	ASSERT_TRUE(waitFor([&] { return stream.currentState() == Stream::Open; }));
	EXPECT_TRUE(stream.close());
}

namespace {

/// Counts its own work in a member of its own.
class DerivedCountingStream : public CountingStream
{
public:
	explicit DerivedCountingStream(bool closesItself)
		: CountingStream(0ms)
		, m_closesItself(closesItself)
	{}
	~DerivedCountingStream() override
	{
		if (m_closesItself)
			close();
	}

	std::atomic<int> ownWork{0};

protected:
	WorkResult doWork() override
	{
		++ownWork;
		return CountingStream::doWork();
	}

private:
	bool m_closesItself;
};

/// A class that closes the stream itself is destroyed while its worker runs; one
/// that forgets is stopped first (its worker then runs nothing, so that only the
/// report shows what forgetting risks) and left open to its base.
void destroyAfterWork(bool closesItself)
{
	auto stream = std::make_unique<DerivedCountingStream>(closesItself);
	ASSERT_TRUE(stream->start());
	ASSERT_TRUE(waitFor([&] { return stream->ownWork.load() > 2; }));
	if (!closesItself)
	{
		ASSERT_TRUE(stream->stop());
	}
	stream.reset();
}

}  // namespace

// The worker calls doWork through the object's virtual functions, so a stream
// class closes the stream in its own destructor, before its members go. One that
// leaves it to its base is reported (which fails the running test) the moment
// the base's destructor finds the stream still open, whether or not the worker
// happened to be inside doWork then.
TEST(Stream, AStreamIsClosedByItsMostDerivedDestructor)
{
	{
		Log::ScopedCapture capture(Log::Debug);
		destroyAfterWork(true);
		EXPECT_EQ(capture->countContaining("was still open when the destructor of"), 0u);
	}
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_NONFATAL_FAILURE(destroyAfterWork(false), "DerivedCountingStream must close it in its own destructor");
	EXPECT_EQ(capture->countContaining("was still open when the destructor of"), 1u);
}
