#pragma once

#include <array>
#include <memory>

#include <franka/robot_state.h>

namespace franka {

/// The frames the dynamics model can place: the seven joint frames, the flange,
/// and the end effector (the flange moved by the state's F_T_EE).
enum class Frame
{
	kJoint1,
	kJoint2,
	kJoint3,
	kJoint4,
	kJoint5,
	kJoint6,
	kJoint7,
	kFlange,
	kEndEffector
};

/// The robot's kinematic and dynamic model, evaluated at the joint positions
/// and velocities of a robot state (payload from the state's load). SI units;
/// matrices column-major. Immutable once loaded; may be used from any thread
/// at once. Movable, not copyable.
class Model
{
public:
	Model(Model&& model) noexcept;
	Model& operator=(Model&& model) noexcept;
	~Model() noexcept;
	Model(const Model&) = delete;
	Model& operator=(const Model&) = delete;

	/// Pose of the frame in the base frame.
	std::array<double, 16> pose(Frame frame, const RobotState& state) const;
	/// 6x7 Jacobian of the frame's origin in the base frame: three linear rows, then three angular ones.
	std::array<double, 42> zeroJacobian(Frame frame, const RobotState& state) const;
	/// 7x7 joint-space inertia matrix.
	std::array<double, 49> mass(const RobotState& state) const noexcept;
	/// Coriolis and centrifugal torques C(q, dq)·dq.
	std::array<double, 7> coriolis(const RobotState& state) const noexcept;
	/// Gravity torques for the given gravity vector in the base frame (m/s²).
	std::array<double, 7> gravity(
		const RobotState& state, const std::array<double, 3>& gravity_earth = {{0.0, 0.0, -9.81}}) const noexcept;

private:
	friend class Robot;
	struct Data;
	explicit Model(std::shared_ptr<const Data> data);
	/// The arm's model, as a connection loads it.
	static Model load();

	std::shared_ptr<const Data> m_data;
};

}  // namespace franka
