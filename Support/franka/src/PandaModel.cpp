/*
 * Holds the Panda's fixed kinematic chain and link inertias, built once into a single immutable
 * instance. framePoses chains the per-joint transforms with each joint angle, and flangePose and
 * zeroJacobian build on it. inverseDynamics runs a recursive Newton–Euler pass: outward for
 * velocities and accelerations, then inward for forces and joint torques, with the payload added
 * to the last link. massMatrix, coriolis and gravity are each one or more inverseDynamics calls
 * with selected terms zeroed.
 */
#include "PandaModel.h"

#include <cmath>

namespace franka {
namespace detail {

namespace {

// The result is a translation followed by a rotation about the parent's x axis. With the joint's
// own rotation about z applied afterwards, this gives one joint step of the chain.
Eigen::Isometry3d placement(double x, double y, double z, double rollAboutX)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.translation() = Eigen::Vector3d(x, y, z);
	transform.linear() = Eigen::AngleAxisd(rollAboutX, Eigen::Vector3d::UnitX()).toRotationMatrix();
	return transform;
}

Eigen::Matrix3d diagonal(double xx, double yy, double zz)
{
	return Eigen::Vector3d(xx, yy, zz).asDiagonal();
}

Eigen::Matrix3d rotationAboutZ(double angle)
{
	return Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

}  // namespace

PandaModel::PandaModel()
{
	// Joints 2, 3, 4, 6 and 7 are tilted ±90° about x relative to their parent; joints 1 and 5 are
	// not rotated.
	const double halfPi = M_PI / 2.0;
	// Joint placements of the published kinematics; inertial data of the arm description.
	m_links[0] = {placement(0.0, 0.0, 0.333, 0.0), 4.970684, Eigen::Vector3d(0.003875, 0.002081, -0.04762),
		diagonal(0.021042562267, 0.021042562267, 0.0089472312)};
	m_links[1] = {placement(0.0, 0.0, 0.0, -halfPi), 0.646926, Eigen::Vector3d(-0.003141, -0.02872, 0.003495),
		diagonal(0.0054341784, 0.0011644668, 0.0054341784)};
	m_links[2] = {placement(0.0, -0.316, 0.0, halfPi), 3.228604, Eigen::Vector3d(0.027518, 0.039252, -0.066502),
		diagonal(0.013667756933, 0.013667756933, 0.0058114872)};
	m_links[3] = {placement(0.0825, 0.0, 0.0, halfPi), 3.587895, Eigen::Vector3d(-0.05317, 0.104419, 0.027454),
		diagonal(0.0151887555, 0.006458211, 0.0151887555)};
	m_links[4] = {placement(-0.0825, 0.384, 0.0, -halfPi), 1.225946, Eigen::Vector3d(-0.011953, 0.041065, -0.038437),
		diagonal(0.0102979464, 0.0102979464, 0.0022067028)};
	m_links[5] = {placement(0.0, 0.0, 0.0, halfPi), 1.666555, Eigen::Vector3d(0.060149, -0.014117, -0.010517),
		diagonal(0.004624690125, 0.004624690125, 0.002999799)};
	m_links[6] = {placement(0.088, 0.0, 0.0, halfPi), 0.735522, Eigen::Vector3d(0.010517, -0.004252, 0.061597),
		diagonal(0.0015445962, 0.0015445962, 0.0013239396)};
	// The flange sits 0.107 m along link 7's z axis, with no rotation.
	m_link7_T_flange = placement(0.0, 0.0, 0.107, 0.0);
}

const PandaModel& PandaModel::instance()
{
	// A function-local static, so it is built once, on first use, with thread-safe initialisation.
	static const PandaModel model;
	return model;
}

void PandaModel::framePoses(const Vector7d& q, std::array<Eigen::Isometry3d, 8>& O_T_frames) const
{
	Eigen::Isometry3d O_T_current = Eigen::Isometry3d::Identity();
	for (int i = 0; i < 7; ++i)
	{
		// The fixed placement is applied first, then the rotation by q[i] about the new z axis.
		// Frame i therefore already includes joint i's angle.
		O_T_current = O_T_current * m_links[i].parent_T_joint;
		// Right-multiplying only the rotation part is the same as appending a pure rotation about
		// z, because that rotation has no translation.
		O_T_current.linear() = O_T_current.linear() * rotationAboutZ(q[i]);
		O_T_frames[i] = O_T_current;
	}
	// The flange follows link 7 by a fixed offset and takes no extra joint angle.
	O_T_frames[7] = O_T_current * m_link7_T_flange;
}

Eigen::Isometry3d PandaModel::flangePose(const Vector7d& q) const
{
	std::array<Eigen::Isometry3d, 8> frames;
	framePoses(q, frames);
	return frames[7];
}

Jacobian PandaModel::zeroJacobian(const Vector7d& q, int frameIndex, const Eigen::Isometry3d& frame_T_point) const
{
	std::array<Eigen::Isometry3d, 8> frames;
	framePoses(q, frames);
	// Any index outside 0..7 is treated as the flange.
	const int index = frameIndex < 0 || frameIndex > 7 ? 7 : frameIndex;
	const Eigen::Vector3d point = (frames[index] * frame_T_point).translation();
	Jacobian jacobian = Jacobian::Zero();
	// Only joints at or before the chosen frame move it. For example, index 2 fills columns 0–2
	// and leaves columns 3–6 zero, while the flange uses all seven.
	const int contributing = index < 7 ? index + 1 : 7;
	for (int i = 0; i < contributing; ++i)
	{
		const Eigen::Vector3d axis = frames[i].linear().col(2);
		// For a revolute joint, the point's linear velocity per unit joint rate is the axis
		// crossed with the lever arm from the joint origin.
		jacobian.block<3, 1>(0, i) = axis.cross(point - frames[i].translation());
		jacobian.block<3, 1>(3, i) = axis;
	}
	return jacobian;
}

Vector7d PandaModel::inverseDynamics(
	const Vector7d& q, const Vector7d& dq, const Vector7d& ddq, const Eigen::Vector3d& gravity, const Load& load) const
{
	// Recursive Newton-Euler in joint frames. The base accelerates upwards by -g,
	// which accounts for gravity on every link.
	const Eigen::Vector3d z = Eigen::Vector3d::UnitZ();
	std::array<Eigen::Matrix3d, 7> parent_R_joint;
	std::array<Eigen::Vector3d, 7> forces;
	std::array<Eigen::Vector3d, 7> moments;
	Eigen::Vector3d omega = Eigen::Vector3d::Zero();
	Eigen::Vector3d omegaDot = Eigen::Vector3d::Zero();
	// Starting with base acceleration -gravity means a gravity of (0, 0, -9.81) lifts the base at
	// +9.81 m/s². This loads every link as gravity would, without adding a gravity term per link.
	Eigen::Vector3d acceleration = -gravity;
	// The payload is one more body on the last link.
	const Eigen::Vector3d loadCentre = m_link7_T_flange * load.flange_x_centre;
	const Eigen::Matrix3d loadInertia = m_link7_T_flange.linear() * load.inertia * m_link7_T_flange.linear().transpose();
	for (int i = 0; i < 7; ++i)
	{
		const Link& link = m_links[i];
		parent_R_joint[i] = link.parent_T_joint.linear() * rotationAboutZ(q[i]);
		const Eigen::Matrix3d joint_R_parent = parent_R_joint[i].transpose();
		const Eigen::Vector3d offset = link.parent_T_joint.translation();
		// The previous frame's origin acceleration is carried over the fixed offset, including
		// tangential and centripetal terms, then rotated into this joint's axes. This must use
		// omega and omegaDot before they are updated for this joint.
		acceleration = joint_R_parent * (acceleration + omegaDot.cross(offset) + omega.cross(omega.cross(offset)));
		const Eigen::Vector3d omegaInJoint = joint_R_parent * omega;
		// The angular acceleration gains the joint's own ddq about z and the term from rotating
		// the joint rate with the parent's angular velocity.
		omegaDot = joint_R_parent * omegaDot + omegaInJoint.cross(dq[i] * z) + ddq[i] * z;
		omega = omegaInJoint + dq[i] * z;

		const Eigen::Vector3d centreAcceleration =
			acceleration + omegaDot.cross(link.centre) + omega.cross(omega.cross(link.centre));
		// forces and moments hold each link's own inertial load about its joint origin; the
		// children are added in the inward pass.
		forces[i] = link.mass * centreAcceleration;
		moments[i] = link.inertia * omegaDot + omega.cross(link.inertia * omega) + link.centre.cross(forces[i]);
		// A zero or negative payload mass skips the payload entirely, including its inertia.
		if (i == 6 && load.mass > 0.0)
		{
			const Eigen::Vector3d loadAcceleration =
				acceleration + omegaDot.cross(loadCentre) + omega.cross(omega.cross(loadCentre));
			const Eigen::Vector3d loadForce = load.mass * loadAcceleration;
			forces[i] += loadForce;
			moments[i] += loadInertia * omegaDot + omega.cross(loadInertia * omega) + loadCentre.cross(loadForce);
		}
	}
	Vector7d torques;
	Eigen::Vector3d force = Eigen::Vector3d::Zero();
	Eigen::Vector3d moment = Eigen::Vector3d::Zero();
	for (int i = 6; i >= 0; --i)
	{
		if (i < 6)
		{
			// The child's force and moment, expressed in this joint's frame.
			const Eigen::Vector3d childForce = parent_R_joint[i + 1] * force;
			const Eigen::Vector3d childMoment = parent_R_joint[i + 1] * moment;
			// The child's force acts at the child joint's origin, so it adds a moment through that
			// offset.
			moment = moments[i] + childMoment + m_links[i + 1].parent_T_joint.translation().cross(childForce);
			force = forces[i] + childForce;
		}
		else
		{
			force = forces[i];
			moment = moments[i];
		}
		// Only the z component drives the joint. The rotor term adds rotorInertia[i] to each
		// diagonal of the mass matrix and does nothing when ddq is zero.
		torques[i] = moment.dot(z) + rotorInertia[i] * ddq[i];
	}
	return torques;
}

Matrix7d PandaModel::massMatrix(const Vector7d& q, const Load& load) const
{
	Matrix7d mass;
	const Vector7d zero = Vector7d::Zero();
	for (int j = 0; j < 7; ++j)
		mass.col(j) = inverseDynamics(q, zero, Vector7d::Unit(j), Eigen::Vector3d::Zero(), load);
	return mass;
}

Vector7d PandaModel::coriolis(const Vector7d& q, const Vector7d& dq, const Load& load) const
{
	// With zero acceleration and gravity, only the velocity-product terms remain.
	return inverseDynamics(q, dq, Vector7d::Zero(), Eigen::Vector3d::Zero(), load);
}

Vector7d PandaModel::gravity(const Vector7d& q, const Eigen::Vector3d& gravityVector, const Load& load) const
{
	// With the arm at rest, the torques are the pure gravity load, payload included.
	return inverseDynamics(q, Vector7d::Zero(), Vector7d::Zero(), gravityVector, load);
}

Eigen::Isometry3d PandaModel::fromColumnMajor(const std::array<double, 16>& pose)
{
	Eigen::Isometry3d transform;
	// The whole 4×4 is copied, including the bottom row, with no check that it is a rigid
	// transform.
	transform.matrix() = Eigen::Map<const Eigen::Matrix4d>(pose.data());
	return transform;
}

std::array<double, 16> PandaModel::toColumnMajor(const Eigen::Isometry3d& pose)
{
	std::array<double, 16> result{};
	Eigen::Map<Eigen::Matrix4d>(result.data()) = pose.matrix();
	return result;
}

}  // namespace detail
}  // namespace franka
