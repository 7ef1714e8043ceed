#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/Expected.h"
#include "Host/Core/NotCopyable.h"
#include "Source/Common/ErrorFrontEnd.h"

namespace Kestrova {
namespace Threading {
class ThreadPool;
}
namespace Robotics {

class RobotChain;
class RobotGroup;
class RobotSolver;
class RobotTree;

/// Forward and inverse kinematics on a worker thread of its own: a request copies
/// its arguments, returns at once, and its callback runs later on the worker with
/// the result. Units and joint orders are those of RobotSolver::treeFk, groupIk
/// and chainIkPos. Every request gets exactly one answer: solver failures and
/// exceptions come back as error results; a request while stopped is answered at
/// once, on the calling thread, with an error.
///
/// Threads: any thread may queue requests; the one worker runs them in order, so
/// callbacks never overlap, and calls them (callbacks must not touch widgets).
/// m_poolMutex guards m_pool, held by start, stop and while a request is queued;
/// the solver is used on the worker only. stop (and the destructor) lets the worker
/// finish the requests already queued before it returns; a callback that queues a
/// new request meanwhile gets the stopped error.
class RobotSolverAsync : public Utils::NotCopyable
{
public:
	using FkResult = Utils::Expected<std::map<std::string, Eigen::Isometry3d>, ErrorFrontEnd>;
	using IkResult = Utils::Expected<Eigen::VectorXd, ErrorFrontEnd>;
	using FkCallback = std::function<void(const FkResult&)>;
	using IkCallback = std::function<void(const IkResult&)>;

	/// Makes its own RobotSolver on the tree (which must outlive this object) and
	/// stays stopped. Throws std::runtime_error "RobotSolver: Unsupported solver"
	/// for a tree without a KDL backend.
	explicit RobotSolverAsync(const RobotTree* tree);
	~RobotSolverAsync();

	/// Starts the worker; false (logged) when it already runs.
	bool start();
	/// Ends the worker after the queued requests; false (logged) when it does not run.
	bool stop();
	/// See RobotSolver::setPositionIkAttemptBudget; for the requests answered from now on.
	void setPositionIkAttemptBudget(int attempts);

	/// Poses of every segment of the tree; the group does not narrow the request.
	void requestFk(const std::shared_ptr<const RobotGroup>& group, FkCallback callback, const Eigen::VectorXd& jointPositions);
	/// Targets: endpoint segment name -> wanted pose in the tree's root frame.
	void requestIk(const std::shared_ptr<const RobotGroup>& group, IkCallback callback,
		const std::map<std::string, Eigen::Isometry3d>& targets, const std::optional<Eigen::VectorXd>& seed);
	/// Target: tip pose in the chain's base frame.
	void requestIk(const std::shared_ptr<const RobotChain>& chain, IkCallback callback, const Eigen::Isometry3d& target,
		const std::optional<Eigen::VectorXd>& seed);

	/// The same requests answered through a future.
	std::future<FkResult> requestFk(const std::shared_ptr<const RobotGroup>& group, const Eigen::VectorXd& jointPositions);
	std::future<IkResult> requestIk(const std::shared_ptr<const RobotGroup>& group,
		const std::map<std::string, Eigen::Isometry3d>& targets, const std::optional<Eigen::VectorXd>& seed);

private:
	/// Queues the task with its callback; false when stopped.
	template <typename Callback, typename Task>
	bool enqueue(Callback& callback, Task&& task);

	const RobotTree* m_tree;
	std::unique_ptr<RobotSolver> m_solver;
	std::mutex m_poolMutex;
	std::unique_ptr<Threading::ThreadPool> m_pool;
};

}  // namespace Robotics
}  // namespace Kestrova
