#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Config/Configurable.h"
#include "Host/Core/Expected.h"
#include "Host/Signals/Signal.h"
#include "Source/Common/ErrorFrontEnd.h"
#include "Source/Common/RobotArmCartesianState.h"
#include "Source/Model/RobotModel.h"

namespace Kestrova {

class Properties;
class TrackingSequence;

namespace Robotics {

class RobotGroup;
class RobotSolver;
class RobotSolverAsync;
class RobotState;

/// One robot placed in the scene: a shared, immutable RobotModel joined with what
/// belongs to this robot alone (base pose in the world, active planning group,
/// flange-to-effector override, ultrasound-probe pose, attached objects) and with
/// solvers of its own, one of them on a worker thread started by the constructor.
/// Made with std::make_shared and shared by the stream, runner, states, panels
/// and visualisations of one robot. Not copyable.
///
/// Poses are millimetres; a_T_b is the pose of frame b in frame a. Joint vectors
/// are tree vectors of the model (RobotModel::numberOfJoints entries).
///
/// Inverse-kinematics goals, side by side (W = world_T_base, B = the model's
/// base_T_chainBase, F = flange_T_effector(), N = the model's nominal
/// flange_T_effector):
/// - inverseKinematics(pose, seed): the world pose of the active chain's TIP;
///   solved for (W·B)⁻¹·pose. No tool transform is removed.
/// - inverseKinematicsAsync(callback, pose, seed): the world pose of the EFFECTOR
///   as flange_T_effector() gives it (the override when set); solved for
///   W⁻¹·pose·F⁻¹·N. B does not take part.
/// - Both group forms: each endpoint's world pose, solved for (W·B)⁻¹·pose.
///
/// Threads: setters, configure and setActiveGroup are called on the GUI thread;
/// kinematics from the GUI thread, motion threads and stream producers at once;
/// asynchronous callbacks run on the instance's solver worker. m_mutex guards the
/// base pose, the active group, the override, the probe pose and the attached
/// objects; it is held only to copy them, never during kinematics or while a
/// signal is emitted. Signals run synchronously on the thread that changed the value.
class RobotInstance : public Configurable
{
public:
	/// An object attached to the flange, drawn by the visualisation.
	struct AttachedObject
	{
		Eigen::Isometry3d flange_T_object = Eigen::Isometry3d::Identity();
		/// Path or resource URI of the object's mesh.
		std::string meshPath;
	};

	using IkResult = Utils::Expected<Eigen::VectorXd, ErrorFrontEnd>;
	using JacobianResult = Utils::Expected<Eigen::Matrix<double, 6, Eigen::Dynamic>, ErrorFrontEnd>;
	/// Empty when the kinematics failed.
	using FkCallback = std::function<void(const std::optional<RobotArmCartesianState>&)>;
	/// Empty when the solver failed or the request could not be made.
	using IkCallback = std::function<void(const std::optional<IkResult>&)>;

	/// Pose of an ultrasound probe in the effector frame when no other offset is
	/// configured: +90 degrees about X.
	inline static const Eigen::Isometry3d DEFAULT_EFFECTOR_T_USPROBE =
		Eigen::Isometry3d(Eigen::AngleAxisd(M_PI / 2.0, Eigen::Vector3d::UnitX()));

	/// The model must not be null. Starts the asynchronous solver's worker.
	explicit RobotInstance(std::shared_ptr<const RobotModel> model);
	RobotInstance(const RobotInstance&) = delete;
	RobotInstance& operator=(const RobotInstance&) = delete;
	/// Stops the worker first: no asynchronous callback runs afterwards.
	~RobotInstance() override;

	const std::shared_ptr<const RobotModel>& model() const;

	Eigen::Isometry3d world_T_base() const;
	/// Stores and emits world_T_baseChanged unless all sixteen entries equal the
	/// current ones (a NaN always differs).
	void set_world_T_base(const Eigen::Isometry3d& world_T_base);

	/// The override when one is set, else the model's nominal transform.
	Eigen::Isometry3d flange_T_effector() const;
	std::optional<Eigen::Isometry3d> flange_T_effector_override() const;
	/// Stores (empty clears) and always emits flange_T_effectorChanged.
	void set_flange_T_effector_override(const std::optional<Eigen::Isometry3d>& flange_T_effector);
	std::optional<Eigen::Isometry3d> flange_T_usprobe() const;

	/// A copy of the list, in the order the objects were added.
	std::vector<AttachedObject> attachedObjects() const;
	/// Appends a copy; no signal.
	void addAttachedObject(const AttachedObject& object);

	std::shared_ptr<const RobotGroup> activeGroup() const;
	/// Makes the model's group of that name active and emits activeGroupChanged
	/// (also when it already was); false, with nothing changed, for an unknown name.
	/// The state is not used.
	bool setActiveGroup(const std::string& name, const RobotState* state);
	/// Whether the vector has one value per joint of the model.
	bool validJointPosition(const Eigen::VectorXd& jointPositions) const;

	/// Link poses (in the tree's segment-name order), flange, effector and attached
	/// objects in the base frame; empty for a vector of the wrong size or a solver failure.
	std::optional<RobotArmCartesianState> forwardKinematics(const Eigen::VectorXd& jointPositions) const;
	/// The same on the worker thread; the callback runs there.
	void forwardKinematicsAsync(FkCallback callback, const Eigen::VectorXd& jointPositions);
	/// Completes a tree's link poses (root frame, as RobotSolver::treeFk gives them)
	/// with this instance's flange, effector and attached objects.
	RobotArmCartesianState constructCartesianState(const std::map<std::string, Eigen::Isometry3d>& linkPoses) const;

	/// world_T_tip: world pose of the active chain's tip. An empty seed means the
	/// middle of every joint range. Errors: the active group is not a chain, a seed
	/// of the wrong size, or the solver's own.
	IkResult inverseKinematics(const Eigen::Isometry3d& world_T_tip, Eigen::VectorXd seed) const;
	/// Goals: group endpoint name -> world pose of that endpoint.
	IkResult inverseKinematics(const std::map<std::string, Eigen::Isometry3d>& world_T_endpoints, Eigen::VectorXd seed) const;
	/// The joints that put the active chain's tip at world_T_tip (as inverseKinematics),
	/// found by Newton steps from jointPositions, each the smallest joint change that
	/// removes the remaining pose error, down to far below a micrometre: along a path
	/// the joints follow the path continuously. Allocates nothing when it converges.
	/// When it does not (a target far away, a joint limit in the way), the general
	/// solver runs, seeded with jointPositions. On success jointPositions holds the
	/// solution and the result is empty; on failure it is unchanged and the result
	/// holds the general solver's error.
	std::optional<ErrorFrontEnd> inverseKinematicsNear(
		const Eigen::Isometry3d& world_T_tip, Eigen::VectorXd& jointPositions) const;
	/// world_T_effector: world pose of the effector (flange_T_effector() applied).
	/// An empty seed lets the solver choose. The callback runs on the worker thread,
	/// or at once on this thread when the active group is not a chain.
	void inverseKinematicsAsync(
		IkCallback callback, const Eigen::Isometry3d& world_T_effector, const Eigen::VectorXd& seed) const;
	void inverseKinematicsAsync(IkCallback callback, const std::map<std::string, Eigen::Isometry3d>& world_T_endpoints,
		const Eigen::VectorXd& seed) const;
	/// See RobotSolver::setPositionIkAttemptBudget; for this instance's solvers, the
	/// asynchronous one included.
	void setInverseKinematicsAttemptBudget(int attempts);

	/// Joint velocities for a linear (mm/s) and angular (rad/s) velocity in world axes.
	IkResult inverseKinematicsVel(const Eigen::Vector3d& linearVelocity, const Eigen::Vector3d& angularVelocity,
		const Eigen::VectorXd& jointPositions) const;
	/// velocity: the displacement of one second as a pose in world axes (translation
	/// mm/s, rotation by the angle travelled in one second).
	IkResult inverseKinematicsVel(const Eigen::Matrix4d& velocity, const Eigen::VectorXd& jointPositions) const;
	JacobianResult computeJacobian(const Eigen::VectorXd& jointPositions) const;

	/// The model's nominal effector pose in the base frame for each joint vector
	/// whose kinematics succeed, at the timestamp of the same index, with the joint
	/// vectors attached as a JointTrajectoryDataComponent. Throws std::out_of_range
	/// when a sample with kinematics has no timestamp.
	std::shared_ptr<TrackingSequence> createTrajectory(
		const std::vector<Eigen::VectorXd>& jointVectors, const std::vector<double>& timestamps) const;

	/// Reads "World_T_Base", "Flange_T_Effector", "Flange_T_USProbe" and the
	/// "AttachedObjects" block, which replaces the attached objects. Missing keys
	/// leave their values untouched.
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	Signal<Eigen::Isometry3d> world_T_baseChanged;
	Signal<> activeGroupChanged;
	Signal<std::optional<Eigen::Isometry3d>> flange_T_effectorChanged;

private:
	struct ActiveGroup;

	std::shared_ptr<const ActiveGroup> makeActiveGroup(std::shared_ptr<const RobotGroup> group) const;
	std::shared_ptr<const ActiveGroup> activeGroupRecord() const;
	/// An error result when a non-empty seed is no tree vector.
	std::optional<IkResult> seedError(const Eigen::VectorXd& seed, const std::string& operation) const;

	std::shared_ptr<const RobotModel> m_model;
	std::unique_ptr<RobotSolver> m_solver;
	std::unique_ptr<RobotSolverAsync> m_solverAsync;
	mutable std::mutex m_mutex;
	Eigen::Isometry3d m_world_T_base = Eigen::Isometry3d::Identity();
	std::shared_ptr<const ActiveGroup> m_activeGroup;
	std::optional<Eigen::Isometry3d> m_flange_T_effector_override;
	std::optional<Eigen::Isometry3d> m_flange_T_usprobe;
	std::vector<AttachedObject> m_attachedObjects;
};

}  // namespace Robotics
}  // namespace Kestrova
