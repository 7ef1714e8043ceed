#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Config/Properties.h"
#include "Host/Core/Expected.h"
#include "Host/Signals/Signal.h"
#include "Source/Common/ErrorFrontEnd.h"
#include "Source/Runtime/RobotLocation.h"

namespace Kestrova {
namespace Robotics {

class MotionGeneratorBase;
class RobotState;
template <typename T>
class MotionGenerator;

/// The root of the control interfaces that a robot stream offers by name. A
/// caller casts the interface it found to the type it wants; a failed cast means
/// the stream does not offer that capability.
class ControlInterfaceBase
{
public:
	virtual ~ControlInterfaceBase() = default;
};

/// The interfaces a robot stream offers, by lookup name ("StatusInterface",
/// "PlanningFrameInterface", ...). Not owning: the interfaces are sub-objects of
/// the stream or of an object it owns. Filled while the stream is built (or
/// opened) and read afterwards without a lock.
class RobotControlInterfacesHolder
{
public:
	virtual ~RobotControlInterfacesHolder() = default;

	std::unordered_map<std::string, ControlInterfaceBase*> controlInterfaces;
};

/// Limits that the motion panel pushes into a driver. Nothing checks them.
struct RateLimits
{
	/// mm/s
	double translationalVelocity = 0.0;
	/// rad/s
	double rotationalVelocity = 0.0;
	/// mm/s²
	double translationalAcceleration = 0.0;
	/// rad/s²
	double rotationalAcceleration = 0.0;
};

/// How sensitively the robot reacts to contact; the panels show "Off",
/// "Careful" and "Compliant".
enum class CollisionDetectionPreset : int
{
	Off = 0,
	Careful = 1,
	Compliant = 2
};

/// One controller a driver offers for its motions.
struct ControllerConfiguration
{
	/// Display name and identity, such as "Native Cartesian Impedance".
	std::string name;
	/// The robot's own controller (true) or one computed by the plug-in (false).
	bool native = false;
	/// The controller's parameters by name.
	Properties parameters;
};

/// The answer of every startMotion: empty when the motion was refused (nothing
/// changed then); otherwise a future that becomes ready when the motion ends,
/// true when it ran to its end. Discarding it does not affect the motion.
using MotionResult = std::optional<std::shared_future<bool>>;

/// Whether a robot moves or failed, and the means to stop motions and clear
/// errors. Offered under "StatusInterface".
///
/// Threads: the signals are emitted on the implementer's motion thread; their
/// receivers post widget work to the GUI thread. The other members are used on
/// the GUI thread unless an implementer says otherwise.
class StatusInterface : public ControlInterfaceBase
{
public:
	StatusInterface() = default;
	StatusInterface(const StatusInterface&) = delete;
	StatusInterface& operator=(const StatusInterface&) = delete;
	/// Deletes the location and disconnects both signals.
	~StatusInterface() override;

	/// Stores the limits unchanged.
	virtual void setRateLimits(RateLimits limits);
	/// The running motion's generator, null when none runs; owned by the implementer.
	virtual MotionGeneratorBase* activeMotionGenerator() = 0;
	virtual bool isMoving() const = 0;
	virtual bool isError() const = 0;
	virtual bool canStartNewMotion() const = 0;
	virtual bool tryRecoverFromError() = 0;
	virtual void stopMotion() = 0;

	/// Installs a new location, destroying the previous one.
	template <typename T>
	bool updateRobotLocation(std::unique_ptr<T> newLocation)
	{
		logLocationTypeChanged();
		location = std::move(newLocation);
		return true;
	}

	/// Emitted when a motion thread begins executing a motion.
	Signal<> motionStarted;
	/// Emitted when a motion thread has left its loop and released the generator.
	Signal<> motionFinished;
	RateLimits rateLimits;
	/// Where the robot is reached; empty for a simulated robot.
	std::unique_ptr<RobotLocation> location;

private:
	static void logLocationTypeChanged();
};

/// The flange-to-effector (tool centre point) transform a stream plans with.
/// Transforms in millimetres. Offered under "PlanningFrameInterface".
class PlanningFrameInterface : public ControlInterfaceBase
{
public:
	/// The effector pose of the robot's current state in its base frame.
	virtual std::optional<Eigen::Isometry3d> base_T_effector_current() const = 0;
	virtual Eigen::Isometry3d flange_T_effector() const = 0;
	/// Sets the transform in use, and with setNominal also the robot's own tool
	/// setting where that is supported.
	virtual bool set_flange_T_effector(const Eigen::Isometry3d& flange_T_effector, bool setNominal) = 0;
	virtual bool supportsSetting_flange_T_effector_nominal() const = 0;
	/// The robot's own tool setting, when known.
	virtual std::optional<Eigen::Isometry3d> flange_T_effector_nominal() const = 0;
	virtual bool set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector) = 0;
};

/// Streams joint-position set-points (model joint order) from a generator, one
/// per control cycle. Offered under "JointStreamingControlInterface".
class JointStreamingControlInterface : public ControlInterfaceBase
{
public:
	/// Takes the generator when the motion is accepted; when it is refused the
	/// caller keeps it.
	virtual MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator) = 0;
};

/// Streams effector poses (world frame, mm) from a generator, one per control
/// cycle. Offered under "CartesianStreamingControlInterface".
class CartesianStreamingControlInterface : public ControlInterfaceBase
{
public:
	/// Takes the generator when the motion is accepted; when it is refused the
	/// caller keeps it.
	virtual MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator) = 0;
};

/// A point-to-point joint motion run by the robot's own controller. Offered
/// under "JointPTPControlInterface".
class JointPTPControlInterface : public ControlInterfaceBase
{
public:
	virtual MotionResult startMotion(const Eigen::VectorXd& target, RateLimits limits) = 0;
};

/// A linear Cartesian motion run by the robot's own controller. Offered under
/// "CartesianPTPControlInterface".
class CartesianPTPControlInterface : public ControlInterfaceBase
{
public:
	virtual MotionResult startMotion(const Eigen::Isometry3d& target, RateLimits limits) = 0;
};

/// Hand guiding with gravity compensation. Not offered by name: reached only
/// through the driver that implements it.
class GravityCompensationControlInterface : public ControlInterfaceBase
{
public:
	/// True when the robot is now hand-guided (or back under position control).
	virtual bool startGravityCompensation() = 0;
	virtual bool stopGravityCompensation() = 0;
};

/// The controllers a driver offers and the one its next motion uses. Offered
/// under "ControllerInterface".
///
/// Threads: the caller writes activeConfiguration on the GUI thread before it
/// starts a motion; the implementer reads it on that thread when the motion starts.
class ControllerConfigurationInterface : public ControlInterfaceBase
{
public:
	/// In display order; filled by the implementer's constructor, never changed afterwards.
	std::vector<ControllerConfiguration> configurations;
	ControllerConfiguration activeConfiguration;
};

/// The robot's collision sensitivity. Offered under
/// "CollisionDetectionPresetInterface".
class CollisionDetectionPresetInterface : public ControlInterfaceBase
{
public:
	virtual CollisionDetectionPreset activeCollisionSetting() const;
	/// Applies the preset on the robot without remembering it; true when applied.
	virtual bool activateCollisionPresetImpl(CollisionDetectionPreset preset) = 0;
	/// Applies the preset and, only when that succeeds, remembers it.
	bool activateCollisionPreset(CollisionDetectionPreset preset);

private:
	CollisionDetectionPreset m_activePreset = CollisionDetectionPreset::Off;
};

/// Jacobian, gravity and Coriolis terms of a robot for torque controllers.
class DynamicsInterface : public ControlInterfaceBase
{
public:
	/// Where a term comes from.
	enum Source : int
	{
		/// The robot's own computation; the model's when that fails.
		NativeWithModelFallback = 0,
		Native = 1,
		Model = 2
	};

	using TorquesResult = Utils::Expected<Eigen::VectorXd, ErrorFrontEnd>;
	using JacobianResult = Utils::Expected<Eigen::Matrix<double, 6, Eigen::Dynamic>, ErrorFrontEnd>;

	virtual TorquesResult computeCoriolis(const RobotState& state, Source source) = 0;
	/// Six rows, one column per joint.
	virtual JacobianResult computeJacobian(const RobotState& state, Source source) = 0;
	virtual TorquesResult computeGravity(const RobotState& state, Source source) = 0;

	/// The same terms written into caller-owned storage, the form control loops use:
	/// an implementation that computes in place allocates nothing once the storage
	/// has its size. Empty on success, else the error. The defaults assign the
	/// results of the value forms.
	virtual std::optional<ErrorFrontEnd> computeCoriolisInto(const RobotState& state, Source source, Eigen::VectorXd& torques);
	virtual std::optional<ErrorFrontEnd> computeJacobianInto(
		const RobotState& state, Source source, Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian);
	virtual std::optional<ErrorFrontEnd> computeGravityInto(const RobotState& state, Source source, Eigen::VectorXd& torques);
};

/// Dynamics from the robot's native computation, the robot model, or the native
/// one with the model as fallback. The model terms use the model of the state's
/// instance at the state's measured joint positions (and velocities). Drivers
/// with native dynamics override the Native operations, whose defaults fail.
///
/// A control loop asks the fallback source every cycle, so the Into forms spend
/// nothing on a native computation that cannot answer: once a default Native
/// operation has run (the driver has no native term of that kind), the fallback
/// goes straight to the model for that term, whose Into forms write in place.
///
/// Threads: the only state of its own is which native terms are known to be
/// missing (atomic flags, set once); otherwise as thread-safe as the model's
/// solver and the driver's native computation.
class DynamicsInterfaceWithFallback : public DynamicsInterface
{
public:
	TorquesResult computeCoriolis(const RobotState& state, Source source) override;
	JacobianResult computeJacobian(const RobotState& state, Source source) override;
	TorquesResult computeGravity(const RobotState& state, Source source) override;

	std::optional<ErrorFrontEnd> computeCoriolisInto(const RobotState& state, Source source, Eigen::VectorXd& torques) override;
	std::optional<ErrorFrontEnd> computeJacobianInto(
		const RobotState& state, Source source, Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian) override;
	std::optional<ErrorFrontEnd> computeGravityInto(const RobotState& state, Source source, Eigen::VectorXd& torques) override;

	/// The defaults fail and mark the term as missing for good (see above), also
	/// when an override calls them.
	virtual TorquesResult computeCoriolisNative(const RobotState& state);
	virtual JacobianResult computeJacobianNative(const RobotState& state);
	virtual TorquesResult computeGravityNative(const RobotState& state);

private:
	/// Set when the default (failing) Native operation of the term has run.
	std::atomic<bool> m_nativeCoriolisMissing{false};
	std::atomic<bool> m_nativeJacobianMissing{false};
	std::atomic<bool> m_nativeGravityMissing{false};
};

}  // namespace Robotics
}  // namespace Kestrova
