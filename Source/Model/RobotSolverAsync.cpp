/*
 * Runs forward and inverse kinematics requests for a RobotTree on a one-thread pool and answers
 * each one through a callback or a future. start creates the pool. stop and the destructor take it
 * out under m_poolMutex and destroy it outside the lock, and enqueue accepts work only while a
 * pool exists. Each request copies its arguments into a task that calls the owned RobotSolver
 * through guarded, so a thrown exception comes back as an error result. The future overloads wrap
 * the callback overloads with a shared promise.
 */
#include "Source/Model/RobotSolverAsync.h"

#include <exception>

#include "Host/Core/Log.h"
#include "Host/Threading/ThreadPool.h"
#include "Source/Common/ErrorException.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"

namespace Kestrova {
namespace Robotics {
namespace {

// Logs only when the Error level is accepted for the category, with no file or line attached (""
// and -1).
void logError(const std::string& category, const std::string& text)
{
	if (Log::isAccepted(Log::Error, category))
		Log::log(Log::Error, category, text, "", -1);
}

/// Runs a solver operation on the worker; an exception becomes an error result
/// instead of leaving the job, so the callback (and a waiting future) always gets an answer.
template <typename Result, typename Operation>
Result guarded(Operation&& operation)
{
	try
	{
		return operation();
	}
	catch (...)
	{
		// std::current_exception keeps the thrown object inside the error result. Result must be
		// constructible from this unexpected value, as FkResult and IkResult are.
		return Utils::makeUnexpected(ErrorFrontEnd(std::make_unique<ErrorException>(std::current_exception())));
	}
}

}  // namespace

// The solver is built at once, but m_pool stays null until start, so any request made before start
// is refused.
RobotSolverAsync::RobotSolverAsync(const RobotTree* tree)
	: m_tree(tree)
	, m_solver(std::make_unique<RobotSolver>(tree))
{}

RobotSolverAsync::~RobotSolverAsync()
{
	// The worker ends (after the queued requests) before the solver it uses goes.
	std::unique_ptr<Threading::ThreadPool> pool;
	{
		std::lock_guard<std::mutex> lock(m_poolMutex);
		pool = std::move(m_pool);
	}
	// This runs outside the lock, so a callback still running on the worker can call enqueue,
	// which locks m_poolMutex, finds m_pool null and is refused instead of blocking on this
	// thread.
	pool.reset();
	m_solver.reset();
}

// Runs on the calling thread rather than through the queue.
void RobotSolverAsync::setPositionIkAttemptBudget(int attempts)
{
	m_solver->setPositionIkAttemptBudget(attempts);
}

bool RobotSolverAsync::start()
{
	std::lock_guard<std::mutex> lock(m_poolMutex);
	// A second start is refused and logged, and the running pool is kept.
	if (m_pool)
	{
		logError("AsyncRobotSolver", "A thread is already running, stop it first.");
		return false;
	}
	// One thread only, so tasks run one at a time in the order they were queued, and only that
	// thread touches the solver.
	m_pool = std::make_unique<Threading::ThreadPool>(1);
	return true;
}

bool RobotSolverAsync::stop()
{
	// Uses the same take-out-then-destroy order as the destructor: m_pool is null from here on, so
	// new requests are refused even before the queue drains.
	std::unique_ptr<Threading::ThreadPool> pool;
	{
		std::lock_guard<std::mutex> lock(m_poolMutex);
		pool = std::move(m_pool);
	}
	if (!pool)
	{
		logError("AsyncRobotSolver", "The thread is not running, start it first.");
		return false;
	}
	// Outside the lock: a callback running meanwhile may queue a request (and be refused).
	pool.reset();
	return true;
}

// The callback is taken by reference and moved from only when the task is queued. When the pool is
// null it stays intact, so the caller can still call it with the error.
template <typename Callback, typename Task>
bool RobotSolverAsync::enqueue(Callback& callback, Task&& task)
{
	std::lock_guard<std::mutex> lock(m_poolMutex);
	if (!m_pool)
		return false;
	m_pool->enqueueSignaled(std::move(callback), std::forward<Task>(task));
	return true;
}

void RobotSolverAsync::requestFk(
	const std::shared_ptr<const RobotGroup>&, FkCallback callback, const Eigen::VectorXd& jointPositions)
{
	// A raw solver pointer is captured rather than this. It stays valid for every queued task
	// because the destructor destroys the pool before it resets m_solver.
	RobotSolver* solver = m_solver.get();
	// jointPositions is copied into the task, so the caller's vector may change or go once this
	// returns. The inner lambda captures by reference only the task's own copy, and that copy
	// lives while the task runs.
	auto task = [solver, jointPositions] { return guarded<FkResult>([&] { return solver->treeFk(jointPositions); }); };
	if (enqueue(callback, std::move(task)))
		return;
	logError("RobotSolverAsync", "Call start before requesting a FK");
	// When stopped, the callback runs here, on the caller's thread, before requestFk returns.
	callback(SimpleErrorMessage("RobotSolverAsync: Call start before requesting a FK", __FILE__, __LINE__));
}

void RobotSolverAsync::requestIk(const std::shared_ptr<const RobotGroup>& group, IkCallback callback,
	const std::map<std::string, Eigen::Isometry3d>& targets, const std::optional<Eigen::VectorXd>& seed)
{
	RobotSolver* solver = m_solver.get();
	// The group shared_ptr, the targets and the seed are copied, so the group stays alive until
	// the task has run.
	auto task = [solver, group, targets, seed] {
		return guarded<IkResult>([&] { return solver->groupIk(group, targets, seed); });
	};
	if (enqueue(callback, std::move(task)))
		return;
	logError("RobotSolverAsync", "Call start before requesting an IK");
	callback(SimpleErrorMessage("RobotSolverAsync: Call start before requesting an IK", __FILE__, __LINE__));
}

void RobotSolverAsync::requestIk(const std::shared_ptr<const RobotChain>& chain, IkCallback callback,
	const Eigen::Isometry3d& target, const std::optional<Eigen::VectorXd>& seed)
{
	RobotSolver* solver = m_solver.get();
	// The chain shared_ptr, the target and the seed are copied for the same reason as in the group
	// overload.
	auto task = [solver, chain, target, seed] {
		return guarded<IkResult>([&] { return solver->chainIkPos(chain, target, seed); });
	};
	if (enqueue(callback, std::move(task)))
		return;
	logError("RobotSolverAsync", "Call start before requesting an IK");
	callback(SimpleErrorMessage("RobotSolverAsync: Call start before requesting an IK", __FILE__, __LINE__));
}

std::future<RobotSolverAsync::FkResult> RobotSolverAsync::requestFk(
	const std::shared_ptr<const RobotGroup>& group, const Eigen::VectorXd& jointPositions)
{
	// The promise is held by a shared_ptr because std::function needs a copyable callable and
	// std::promise is move-only. The callback sets it once, either on the worker or, when stopped,
	// before the future is returned.
	auto promise = std::make_shared<std::promise<FkResult>>();
	auto future = promise->get_future();
	requestFk(
		group, [promise](const FkResult& result) { promise->set_value(result); }, jointPositions);
	// When the solver is stopped, this future is already ready with the error.
	return future;
}

std::future<RobotSolverAsync::IkResult> RobotSolverAsync::requestIk(const std::shared_ptr<const RobotGroup>& group,
	const std::map<std::string, Eigen::Isometry3d>& targets, const std::optional<Eigen::VectorXd>& seed)
{
	// Same promise wrapping as the FK overload, forwarding targets and seed unchanged.
	auto promise = std::make_shared<std::promise<IkResult>>();
	auto future = promise->get_future();
	requestIk(
		group, [promise](const IkResult& result) { promise->set_value(result); }, targets, seed);
	return future;
}

}  // namespace Robotics
}  // namespace Kestrova
