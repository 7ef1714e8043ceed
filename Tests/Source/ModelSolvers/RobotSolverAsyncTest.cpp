/*
 * Tests RobotSolverAsync, which hands FK and IK requests to one worker thread between start and
 * stop and answers each one through either a callback or a returned future. Requests made before
 * start, or after stop, are answered at once on the caller's thread with an error. The tests also
 * check that start and stop refuse to repeat, that callbacks run one at a time on a single worker,
 * and that each request keeps its arguments as they were when queued. Stopping or destroying a
 * running solver still answers everything already queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "Host/Core/Log.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotSolverAsync.h"
#include "Tests/Source/ModelSolvers/SolverFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;
using namespace std::chrono_literals;

namespace {

/// Counts answers and lets a test wait for a number of them.
class AnswerCounter
{
public:
	void add()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		++m_count;
		m_changed.notify_all();
	}
	bool waitFor(int count)
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		// Gives up after 60 seconds and returns false, so a lost answer fails the test instead of
		// hanging it; the predicate also absorbs spurious wakeups.
		return m_changed.wait_for(lock, 60s, [&] { return m_count >= count; });
	}
	int count() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_count;
	}

private:
	// Mutable so that the const count() can lock it.
	mutable std::mutex m_mutex;
	std::condition_variable m_changed;
	int m_count = 0;
};

const RobotTree& tree()
{
	return pandaArmTree();
}
std::shared_ptr<const RobotGroup> armGroup()
{
	return *tree().group("panda_arm");
}
std::shared_ptr<const RobotChain> armChain()
{
	return *tree().getChain("panda_link0", "panda_link8");
}

// Seven arm joints only, matching the arm-only tree.
Eigen::VectorXd ready()
{
	Eigen::VectorXd q(7);
	q << 0.0, -0.785398163397, 0.0, -2.356194490192, 0.0, 1.570796326795, 0.785398163397;
	return q;
}

}  // namespace

TEST(RobotSolverAsyncTest, RequestsBeforeStartAreAnsweredAtOnceWithAnError)
{
	Log::ScopedCapture capture(Log::Debug);
	RobotSolverAsync solver(&tree());
	const auto caller = std::this_thread::get_id();

	std::string fkMessage;
	// Before start the callback runs inside requestFk on the calling thread, so fkMessage is
	// already set when the call returns.
	solver.requestFk(
		armGroup(),
		[&](const RobotSolverAsync::FkResult& result) {
			EXPECT_EQ(std::this_thread::get_id(), caller);
			ASSERT_FALSE(result);
			fkMessage = result.error().message();
		},
		ready());
	EXPECT_EQ(fkMessage, "RobotSolverAsync: Call start before requesting a FK");

	std::vector<std::string> ikMessages;
	auto recordIk = [&](const RobotSolverAsync::IkResult& result) {
		ASSERT_FALSE(result);
		ikMessages.push_back(result.error().message());
	};
	solver.requestIk(armGroup(), recordIk, {}, std::nullopt);
	solver.requestIk(armChain(), recordIk, Eigen::Isometry3d::Identity(), std::nullopt);
	EXPECT_EQ(ikMessages, std::vector<std::string>(2, "RobotSolverAsync: Call start before requesting an IK"));

	// The future form is ready at once as well, carrying the same error.
	auto fkFuture = solver.requestFk(armGroup(), ready());
	ASSERT_EQ(fkFuture.wait_for(0s), std::future_status::ready);
	EXPECT_EQ(fkFuture.get().error().domain(), "Simple Error Message");
	auto ikFuture = solver.requestIk(armGroup(), {}, std::nullopt);
	ASSERT_EQ(ikFuture.wait_for(0s), std::future_status::ready);
	EXPECT_EQ(ikFuture.get().error().message(), "RobotSolverAsync: Call start before requesting an IK");

	EXPECT_TRUE(capture->contains(Log::Error, "RobotSolverAsync", "Call start before requesting a FK"));
	EXPECT_TRUE(capture->contains(Log::Error, "RobotSolverAsync", "Call start before requesting an IK"));
}

TEST(RobotSolverAsyncTest, StartAndStopRefuseToRepeatThemselves)
{
	Log::ScopedCapture capture(Log::Debug);
	RobotSolverAsync solver(&tree());
	// Stopping a solver that never started fails and logs an error. After a stop, start works
	// again and requests are served.
	EXPECT_FALSE(solver.stop());
	EXPECT_TRUE(capture->contains(Log::Error, "AsyncRobotSolver", "The thread is not running, start it first."));
	EXPECT_TRUE(solver.start());
	EXPECT_FALSE(solver.start());
	EXPECT_TRUE(capture->contains(Log::Error, "AsyncRobotSolver", "A thread is already running, stop it first."));
	EXPECT_TRUE(solver.stop());
	EXPECT_FALSE(solver.stop());
	EXPECT_TRUE(solver.start());

	auto poses = solver.requestFk(armGroup(), ready());
	ASSERT_EQ(poses.wait_for(60s), std::future_status::ready);
	EXPECT_TRUE(poses.get());
	EXPECT_TRUE(solver.stop());
}

TEST(RobotSolverAsyncTest, CallbacksRunOneAtATimeOnOneWorkerThread)
{
	RobotSolverAsync solver(&tree());
	ASSERT_TRUE(solver.start());
	std::mutex mutex;
	std::set<std::thread::id> workers;
	std::atomic<int> running{0};
	std::atomic<int> mostRunning{0};
	AnswerCounter answers;
	auto callback = [&](const RobotSolverAsync::FkResult& result) {
		const int now = ++running;
		mostRunning = std::max(mostRunning.load(), now);
		{
			std::lock_guard<std::mutex> lock(mutex);
			workers.insert(std::this_thread::get_id());
		}
		EXPECT_TRUE(result);
		// The group does not narrow the request: every segment of the tree is there.
		EXPECT_EQ(result->size(), tree().numSegments());
		std::this_thread::sleep_for(1ms);
		--running;
		answers.add();
	};

	// Two producer threads queue 20 requests each, so 40 answers are awaited.
	const int perCaller = 20;
	auto queue = [&] {
		for (int i = 0; i < perCaller; ++i)
			solver.requestFk(armGroup(), callback, ready());
	};
	std::thread first(queue);
	std::thread second(queue);
	first.join();
	second.join();
	ASSERT_TRUE(answers.waitFor(2 * perCaller));

	// At most one callback ran at any time, and all of them on a single thread that is not the
	// test's own.
	EXPECT_EQ(mostRunning.load(), 1);
	ASSERT_EQ(workers.size(), 1u);
	EXPECT_NE(*workers.begin(), std::this_thread::get_id());
	EXPECT_NE(*workers.begin(), first.get_id());
	EXPECT_TRUE(solver.stop());
}

TEST(RobotSolverAsyncTest, RequestsComputeWithTheArgumentsAsTheyWereWhenQueued)
{
	RobotSolverAsync solver(&tree());
	ASSERT_TRUE(solver.start());
	RobotSolver reference(&tree());

	// Hold the worker so that the next request waits in the queue while its source changes.
	std::promise<void> release;
	std::shared_future<void> released = release.get_future().share();
	// The first callback blocks the worker until release is set, so the next two requests wait in
	// the queue.
	solver.requestFk(
		armGroup(), [released](const RobotSolverAsync::FkResult&) { released.wait(); }, ready());

	Eigen::VectorXd q = ready();
	auto group = armGroup();
	std::map<std::string, Eigen::Isometry3d> targets = {{"panda_link8", reference.treeFk(q)->at("panda_link8")}};
	auto poses = solver.requestFk(group, q);
	auto solution = solver.requestIk(group, targets, q);
	// Changing q and targets and dropping group after queueing must not change what the queued
	// requests compute.
	q.setConstant(0.5);
	targets.clear();
	group.reset();
	release.set_value();

	ASSERT_EQ(poses.wait_for(60s), std::future_status::ready);
	auto fk = poses.get();
	ASSERT_TRUE(fk);
	EXPECT_TRUE(fk->at("panda_link8").isApprox(reference.treeFk(ready())->at("panda_link8")));
	auto ik = solution.get();
	ASSERT_TRUE(ik) << ik.error().message();
	// IK seeded with ready() toward the pose of ready() must return ready() within 1e-6.
	EXPECT_LT((*ik - ready()).norm(), 1e-6);
	EXPECT_TRUE(solver.stop());
}

TEST(RobotSolverAsyncTest, SolverErrorsReachTheCallbackOnTheWorker)
{
	Log::ScopedCapture capture(Log::Debug);
	RobotSolverAsync solver(&tree());
	ASSERT_TRUE(solver.start());

	// A group built on the spot under a name the tree lacks gives an error that names it.
	auto unknown = solver.requestIk(std::make_shared<const RobotGroup>("no_such_group", tree().segments()), {}, std::nullopt);
	ASSERT_EQ(unknown.wait_for(60s), std::future_status::ready);
	auto result = unknown.get();
	ASSERT_FALSE(result);
	EXPECT_NE(result.error().message().find("no_such_group"), std::string::npos);

	// A three-entry joint vector for the seven-joint arm fails with domain KDL.
	auto wrongSize = solver.requestFk(armGroup(), Eigen::VectorXd::Zero(3));
	ASSERT_EQ(wrongSize.wait_for(60s), std::future_status::ready);
	EXPECT_EQ(wrongSize.get().error().domain(), "KDL");

	std::promise<RobotSolverAsync::IkResult> chainAnswer;
	RobotSolver reference(&tree());
	Eigen::Isometry3d target = *reference.chainFkPos(armChain(), ready(), -1);
	// Even with the target translation scaled by 1000, the chain IK answers with seven joint
	// values.
	target.translation() *= 1000.0;
	solver.requestIk(
		armChain(), [&](const RobotSolverAsync::IkResult& answer) { chainAnswer.set_value(answer); }, target, ready());
	auto chainFuture = chainAnswer.get_future();
	ASSERT_EQ(chainFuture.wait_for(60s), std::future_status::ready);
	auto chainResult = chainFuture.get();
	ASSERT_TRUE(chainResult) << chainResult.error().message();
	EXPECT_EQ(chainResult->size(), 7);
	EXPECT_TRUE(solver.stop());
}

// Stopping lets the worker answer what is queued; a request that a callback makes
// meanwhile is either still answered or refused, never lost or deadlocked.
TEST(RobotSolverAsyncTest, StopWithQueuedRequestsAnswersThemAll)
{
	Log::ScopedCapture capture(Log::Debug);
	RobotSolverAsync solver(&tree());
	ASSERT_TRUE(solver.start());
	AnswerCounter answers;
	AnswerCounter lateAnswers;
	RobotSolver reference(&tree());
	Eigen::Isometry3d target = *reference.chainFkPos(armChain(), ready(), -1);
	target.translation() *= 1000.0;

	const int requests = 30;
	for (int i = 0; i < requests; ++i)
	{
		solver.requestIk(
			armChain(),
			[&](const RobotSolverAsync::IkResult&) {
				answers.add();
				// Each callback queues a new FK request while stop may already be running. A
				// refused request also calls its callback with an error, so lateAnswers reaches 30
				// whether those requests are answered or refused.
				solver.requestFk(
					armGroup(), [&](const RobotSolverAsync::FkResult&) { lateAnswers.add(); }, ready());
			},
			target, std::nullopt);
	}
	EXPECT_TRUE(solver.stop());
	EXPECT_EQ(answers.count(), requests);
	EXPECT_EQ(lateAnswers.count(), requests);

	bool refused = false;
	// After stop, the refusal runs in the caller's thread, so refused is set when requestFk
	// returns.
	solver.requestFk(
		armGroup(), [&](const RobotSolverAsync::FkResult& late) { refused = !late; }, ready());
	EXPECT_TRUE(refused);
}

TEST(RobotSolverAsyncTest, DestroyingARunningSolverWithQueuedRequestsEndsCleanly)
{
	AnswerCounter answers;
	{
		RobotSolverAsync solver(&tree());
		ASSERT_TRUE(solver.start());
		for (int i = 0; i < 10; ++i)
			solver.requestFk(
				armGroup(), [&](const RobotSolverAsync::FkResult&) { answers.add(); }, ready());
	}
	// Destroying the running solver at the end of the block answered all 10 queued requests before
	// it returned.
	EXPECT_EQ(answers.count(), 10);
}
