/*
 * Simulates the arm's joints for a control loop. follow dispatches by command kind: a joint
 * velocity becomes a position one cycle ahead, and a Cartesian pose becomes joints through inverse
 * kinematics. Every position command therefore ends in followJoints, which checks limits and
 * derivatives and then moves the arm exactly to the command. A torque command only sets the held
 * torque; integrateTorques turns it into motion through the model's mass matrix, Coriolis terms
 * and friction. continueWithoutCommand extrapolates through cycles without a command, and
 * writeState fills the published state from the measured (m_q) and commanded (m_qc) values.
 */
#include "Support/franka/simulation/SimulatedArm.h"

#include <cmath>

#include <Eigen/Cholesky>

#include "Support/franka/simulation/LimitCheck.h"
#include "Support/franka/src/RigidTransform.h"

namespace franka {
namespace simulation {

namespace {

using detail::PandaLimits;
using detail::PandaModel;

// One control cycle in seconds; every derivative below is a difference over this step.
constexpr double cycle = 0.001;
/// Viscous joint friction, Nm·s/rad.
const detail::Vector7d jointFriction = (detail::Vector7d() << 1.0, 1.0, 1.0, 1.0, 0.3, 0.3, 0.3).finished();
const Eigen::Vector3d earthGravity(0.0, 0.0, -9.81);

bool exceeds(double value, double limit)
{
	return exceedsLimit(value, limit);
}

// Translation difference first, then the rotation target·currentᵀ as axis times angle. For
// example, a 0.1 rad turn about z gives (0, 0, 0, 0, 0, 0.1). inverseKinematics drives this
// six-vector to zero.
Eigen::Matrix<double, 6, 1> poseError(const Eigen::Isometry3d& target, const Eigen::Isometry3d& current)
{
	Eigen::Matrix<double, 6, 1> error;
	error.head<3>() = target.translation() - current.translation();
	const Eigen::AngleAxisd rotation(target.linear() * current.linear().transpose());
	error.tail<3>() = rotation.axis() * rotation.angle();
	return error;
}

}  // namespace

// The two sets run identical checks. They differ only in the flags reported, for joint loops and
// for Cartesian loops.
const SimulatedArm::JointCheckFlags SimulatedArm::jointCommandFlags{ErrorFlag::JointMotionGeneratorPositionLimitsViolation,
	ErrorFlag::JointMotionGeneratorVelocityLimitsViolation, ErrorFlag::JointMotionGeneratorVelocityDiscontinuity,
	ErrorFlag::JointMotionGeneratorAccelerationDiscontinuity, ErrorFlag::JointPositionMotionGeneratorStartPoseInvalid};
const SimulatedArm::JointCheckFlags SimulatedArm::poseCommandFlags{
	ErrorFlag::CartesianMotionGeneratorJointPositionLimitsViolation,
	ErrorFlag::CartesianMotionGeneratorJointVelocityLimitsViolation,
	ErrorFlag::CartesianMotionGeneratorJointVelocityDiscontinuity,
	ErrorFlag::CartesianMotionGeneratorJointAccelerationDiscontinuity,
	ErrorFlag::CartesianPositionMotionGeneratorStartPoseInvalid};

SimulatedArm::SimulatedArm(const Vector7d& joints, const Eigen::Isometry3d& F_T_NE)
	: m_q(joints)
	, m_qc(joints)
	, m_F_T_NE(F_T_NE)
{
	holdStill();
}

void SimulatedArm::holdStill()
{
	m_dq.setZero();
	// The commanded values equal the measured ones and all commanded derivatives are zero, so the
	// next command is judged as starting from rest here.
	m_qc = m_q;
	m_dqc.setZero();
	m_ddqc.setZero();
	m_followed.reset(m_q);
	m_tauc.setZero();
	// Without a Cartesian check, writeState derives the commanded pose from the joints and
	// publishes zero Cartesian velocity and acceleration.
	m_cartesian.reset();
}

void SimulatedArm::beginMotion(CommandKind kind)
{
	holdStill();
	if (kind == CommandKind::CartesianPose)
		m_cartesian.emplace().reset(PandaModel::instance().flangePose(m_q) * F_T_EE(), m_q[2]);
}

bool SimulatedArm::atRest() const
{
	return !(m_dq.cwiseAbs().maxCoeff() > 1e-6);
}

std::optional<ErrorFlag> SimulatedArm::follow(CommandKind kind, const Command& command, bool first)
{
	switch (kind)
	{
		case CommandKind::JointPositions: return followJoints(PandaModel::toVector(command.values), first, jointCommandFlags);
		case CommandKind::JointVelocities:
		{
			const Vector7d velocity = PandaModel::toVector(command.values);
			if (!velocity.allFinite())
				return ErrorFlag::JointMotionGeneratorVelocityLimitsViolation;
			// A velocity becomes a position one cycle past the last commanded one. For example,
			// 0.5 rad/s gives a step of 0.0005 rad, which then faces the same checks as a position
			// command.
			return followJoints(m_qc + velocity * cycle, first, jointCommandFlags);
		}
		case CommandKind::CartesianPose: return followPose(command, first);
		case CommandKind::Torques: return followTorques(PandaModel::toVector(command.values));
	}
	return std::nullopt;
}

std::optional<ErrorFlag> SimulatedArm::violatedJointLimit(
	const FollowedJoints::Derivatives& derivatives, bool first, const JointCheckFlags& flags)
{
	for (int i = 0; i < 7; ++i)
	{
		// Each joint is checked in turn for velocity, then acceleration, then jerk, and the first
		// breach is returned. On a loop's first command every breach is reported as the start
		// flag.
		if (exceeds(derivatives.velocity[i], PandaLimits::velocity[i]))
			return first ? flags.start : flags.velocity;
		if (exceeds(derivatives.acceleration[i], PandaLimits::acceleration[i]))
			return first ? flags.start : flags.acceleration;
		if (exceeds(derivatives.jerk[i], PandaLimits::jerk[i]))
			return first ? flags.start : flags.jerk;
	}
	return std::nullopt;
}

std::optional<ErrorFlag> SimulatedArm::followJoints(const Vector7d& target, bool first, const JointCheckFlags& flags)
{
	for (int i = 0; i < 7; ++i)
		if (!std::isfinite(target[i]) || target[i] < PandaLimits::positionMin[i] || target[i] > PandaLimits::positionMax[i])
			return first ? flags.start : flags.position;
	FollowedJoints::Derivatives next;
	// Backward differences over one cycle. A step of 0.001 rad from rest gives 1 rad/s, 1000
	// rad/s² and 1e6 rad/s³.
	next.velocity = (target - m_qc) / cycle;
	next.acceleration = (next.velocity - m_dqc) / cycle;
	next.jerk = (next.acceleration - m_ddqc) / cycle;
	auto violation = violatedJointLimit(next, first, flags);
	// Only after missed cycles is a rejected command judged again, over the whole gap since the
	// command followed last. If it passes that way, the gap's derivatives are the ones stored.
	if (violation && m_followed.cyclesMissed() > 0)
	{
		const FollowedJoints::Derivatives overMissed = m_followed.over(target, cycle);
		if (!violatedJointLimit(overMissed, first, flags))
		{
			violation.reset();
			next = overMissed;
		}
	}
	if (violation)
		return violation;
	m_qc = target;
	m_dqc = next.velocity;
	m_ddqc = next.acceleration;
	m_followed.follow(m_qc, m_dqc, m_ddqc);
	// The measured joints track the command exactly; position modes simulate no dynamics.
	m_q = m_qc;
	m_dq = m_dqc;
	return std::nullopt;
}

std::optional<SimulatedArm::Vector7d> SimulatedArm::inverseKinematics(
	const Eigen::Isometry3d& O_T_F, std::optional<double> elbow) const
{
	const PandaModel& model = PandaModel::instance();
	// The search starts from the last commanded joints, so the solution stays near the current
	// configuration. With an elbow given, joint 3 is pinned to it and its Jacobian column zeroed,
	// so the iterations never move it.
	Vector7d joints = m_qc;
	if (elbow)
		joints[2] = *elbow;
	for (int iteration = 0; iteration < 50; ++iteration)
	{
		const Eigen::Matrix<double, 6, 1> error = poseError(O_T_F, model.flangePose(joints));
		if (error.norm() < 1e-12)
			return joints;
		detail::Jacobian jacobian = model.zeroJacobian(joints, 7, Eigen::Isometry3d::Identity());
		if (elbow)
			jacobian.col(2).setZero();
		const Eigen::Matrix<double, 6, 6> damped =
			jacobian * jacobian.transpose() + 1e-10 * Eigen::Matrix<double, 6, 6>::Identity();
		joints += jacobian.transpose() * damped.ldlt().solve(error);
	}
	// After 50 iterations a looser tolerance of 1e-9 is accepted. Anything worse yields no joints,
	// and followPose reports CartesianPositionLimitsViolation.
	if (poseError(O_T_F, model.flangePose(joints)).norm() < 1e-9)
		return joints;
	return std::nullopt;
}

std::optional<ErrorFlag> SimulatedArm::followPose(const Command& command, bool first)
{
	// The sixteen pose values are read column-major into a 4×4 matrix.
	const Eigen::Matrix4d matrix = Eigen::Map<const Eigen::Matrix4d>(command.pose.data());
	if (!detail::isRigidTransform(matrix))
		return ErrorFlag::CartesianPositionMotionGeneratorInvalidFrame;
	// The elbow's second value must have the same sign as the commanded joint 4 (index 3).
	// writeState publishes that sign, and exactly 0 counts as positive.
	if (command.elbow && ((*command.elbow)[1] < 0.0) != (m_qc[3] < 0.0))
		return ErrorFlag::CartesianMotionGeneratorElbowSignInconsistent;
	Eigen::Isometry3d O_T_EE;
	O_T_EE.matrix() = matrix;
	CartesianMotionCheck& check = *m_cartesian;
	// The order is Cartesian limits, inverse kinematics, elbow limits, then joint limits of the
	// solution. accept runs only after all of them pass, so a rejected pose leaves the check's
	// last command unchanged.
	if (auto violation = check.checkPose(O_T_EE, first))
		return violation;
	const auto joints = inverseKinematics(
		O_T_EE * F_T_EE().inverse(Eigen::Isometry), command.elbow ? std::optional<double>((*command.elbow)[0]) : std::nullopt);
	if (!joints)
		return ErrorFlag::CartesianPositionLimitsViolation;
	if (auto violation = check.checkElbow((*joints)[2], first))
		return violation;
	if (auto violation = followJoints(*joints, first, poseCommandFlags))
		return violation;
	check.accept();
	return std::nullopt;
}

std::optional<ErrorFlag> SimulatedArm::followTorques(const Vector7d& torques)
{
	// The robot holds a torque through cycles without a command, so the rate is
	// always judged over one cycle.
	const double largestStep = PandaLimits::torqueRate * cycle;
	for (int i = 0; i < 7; ++i)
	{
		// Per joint, the absolute range is checked before the change from the held torque.
		if (!std::isfinite(torques[i]) || exceeds(torques[i], PandaLimits::torque[i]))
			return ErrorFlag::TauJRangeViolation;
		if (exceeds(torques[i] - m_tauc[i], largestStep))
			return ErrorFlag::ControllerTorqueDiscontinuity;
	}
	m_tauc = torques;
	return std::nullopt;
}

void SimulatedArm::continueWithoutCommand(CommandKind kind)
{
	if (kind == CommandKind::Torques)
		return;
	// Once acceleratedMissedCycles cycles have been missed, the commanded acceleration is dropped
	// and the command coasts at constant velocity.
	if (m_followed.cyclesMissed() >= SimulatedPanda::acceleratedMissedCycles)
		m_ddqc.setZero();
	m_qc += m_dqc * cycle + 0.5 * m_ddqc * cycle * cycle;
	m_dqc += m_ddqc * cycle;
	m_q = m_qc;
	m_dq = m_dqc;
	m_followed.missCycle();
	if (m_cartesian)
		m_cartesian->continueOneCycle(m_followed.cyclesMissed() <= SimulatedPanda::acceleratedMissedCycles);
}

std::optional<ErrorFlag> SimulatedArm::integrateTorques()
{
	const PandaModel& model = PandaModel::instance();
	// Gravity does not appear in the drive; writeState instead reports it on top of the commanded
	// torque in tau_J.
	const Vector7d drive = m_tauc + m_externalTorque - jointFriction.cwiseProduct(m_dq) - model.coriolis(m_q, m_dq, m_load);
	const Vector7d acceleration = model.massMatrix(m_q, m_load).ldlt().solve(drive);
	// Velocity is updated first, and the position then moves with the new velocity.
	m_dq += acceleration * cycle;
	m_q += m_dq * cycle;
	// The commanded values mirror the simulated motion, so the published desired state matches it.
	m_qc = m_q;
	m_dqc = m_dq;
	m_ddqc = acceleration;
	for (int i = 0; i < 7; ++i)
	{
		// Position limits are checked exactly; velocity gets the tolerance of exceeds.
		if (m_q[i] < PandaLimits::positionMin[i] || m_q[i] > PandaLimits::positionMax[i])
			return ErrorFlag::JointPositionLimitsViolation;
		if (exceeds(m_dq[i], PandaLimits::velocity[i]))
			return ErrorFlag::JointVelocityViolation;
	}
	return std::nullopt;
}

bool SimulatedArm::pushedBeyond(const std::array<double, 7>& torqueThresholds) const
{
	for (int i = 0; i < 7; ++i)
		if (std::abs(m_externalTorque[i]) > torqueThresholds[i])
			return true;
	return false;
}

void SimulatedArm::writeState(RobotState& state) const
{
	const PandaModel& model = PandaModel::instance();
	const Eigen::Isometry3d F_T_EE_now = F_T_EE();
	const Eigen::Isometry3d O_T_EE = model.flangePose(m_q) * F_T_EE_now;
	// A Cartesian loop publishes its own last command.
	const Eigen::Isometry3d O_T_EE_commanded = m_cartesian ? m_cartesian->pose() : model.flangePose(m_qc) * F_T_EE_now;
	state.O_T_EE = PandaModel::toColumnMajor(O_T_EE);
	state.O_T_EE_d = PandaModel::toColumnMajor(O_T_EE_commanded);
	// The commanded pose is published as both the desired and the commanded pose.
	state.O_T_EE_c = state.O_T_EE_d;
	if (m_cartesian)
	{
		Eigen::Map<CartesianMotionCheck::Vector6d>(state.O_dP_EE_c.data()) = m_cartesian->velocity();
		Eigen::Map<CartesianMotionCheck::Vector6d>(state.O_ddP_EE_c.data()) = m_cartesian->acceleration();
	}
	else
	{
		state.O_dP_EE_c.fill(0.0);
		state.O_ddP_EE_c.fill(0.0);
	}
	// The second entry is the sign of joint 4, which followPose compares a command's elbow
	// against.
	state.elbow_c = {{m_qc[2], m_qc[3] < 0.0 ? -1.0 : 1.0}};
	state.delbow_c = {{m_dqc[2], 0.0}};
	state.ddelbow_c = {{m_ddqc[2], 0.0}};
	state.F_T_EE = PandaModel::toColumnMajor(F_T_EE_now);
	state.F_T_NE = PandaModel::toColumnMajor(m_F_T_NE);
	state.NE_T_EE = PandaModel::toColumnMajor(m_NE_T_EE);
	state.m_load = m_load.mass;
	Eigen::Map<Eigen::Vector3d>(state.F_x_Cload.data()) = m_load.flange_x_centre;
	Eigen::Map<Eigen::Matrix3d>(state.I_load.data()) = m_load.inertia;
	state.q = PandaModel::toArray(m_q);
	state.dq = PandaModel::toArray(m_dq);
	state.q_d = PandaModel::toArray(m_qc);
	state.dq_d = PandaModel::toArray(m_dqc);
	state.ddq_d = PandaModel::toArray(m_ddqc);
	state.tau_J_d = PandaModel::toArray(m_tauc);
	// tau_J is the model's gravity torque plus the commanded torque; the external torque is
	// published separately.
	state.tau_J = PandaModel::toArray(model.gravity(m_q, earthGravity, m_load) + m_tauc);
	state.tau_ext_hat_filtered = PandaModel::toArray(m_externalTorque);
}

}  // namespace simulation
}  // namespace franka
