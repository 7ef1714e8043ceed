/*
 * Turns a Cartesian setpoint into joint torques: a spring-damper wrench on the effector's pose
 * error, mapped through the Jacobian's transpose, plus a pull towards the start joints projected
 * into the Jacobian's nullspace, plus the Coriolis torque, with optional torque-rate saturation.
 * initImpl checks the start state and the parameter record, then builds diagonal stiffness and
 * damping matrices and sizes every buffer of Impl. Each cycle then reads its inputs into those
 * buffers (readCycleInputs) before computing the torque, so cycles of a fixed joint count reuse
 * the storage init sized. A cycle before a successful init is refused with zero torques.
 */
#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"

#include <cmath>
#include <optional>

#include <Eigen/Cholesky>

#include "Host/Config/ParamType.h"
#include "Host/Core/Log.h"
#include "Source/Control/TorqueControllers/TorqueControlMath.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "CartesianImpedanceController";
/// Poses are in millimetres, stiffnesses in N/m.
constexpr double metresPerMillimetre = 1e-3;

using Vector6d = Eigen::Matrix<double, 6, 1>;
using Matrix6d = Eigen::Matrix<double, 6, 6>;
/// λ of the damped pseudo-inverse.
constexpr double pseudoInverseDamping = 0.2;

bool finiteAndNotNegative(const Eigen::VectorXd& values)
{
	return values.allFinite() && (values.array() >= 0.0).all();
}

/// The effector's pose error (translation in metres, then rotation), base axes,
/// and the effector's current orientation.
Vector6d poseError(
	const Eigen::Isometry3d& base_T_current, const Eigen::Isometry3d& base_T_desired, Eigen::Matrix3d& base_R_current)
{
	Vector6d error;
	// Millimetres become metres so that N/m stiffnesses give newtons: current x 1000 mm and
	// desired x 990 mm give an error of 0.01 m, which a stiffness of 1000 N/m turns into -10 N.
	error.head<3>() = (base_T_current.translation() - base_T_desired.translation()) * metresPerMillimetre;
	Eigen::Quaterniond currentOrientation(base_T_current.rotation());
	const Eigen::Quaterniond desiredOrientation(base_T_desired.rotation());
	// q and -q are the same rotation; flipping the current quaternion into the desired one's
	// hemisphere makes the error take the shorter way round instead of spinning nearly a full
	// turn.
	if (desiredOrientation.coeffs().dot(currentOrientation.coeffs()) < 0.0)
		currentOrientation.coeffs() = -currentOrientation.coeffs();
	// The error's vector part is in the current effector's axes; it is rotated into base axes and
	// negated, so it points like the translation error, current minus desired.
	const Eigen::Quaterniond orientationError = currentOrientation.inverse() * desiredOrientation;
	base_R_current = currentOrientation.toRotationMatrix();
	error.tail<3>() = -base_R_current * orientationError.vec();
	return error;
}

std::string text(const Eigen::Vector3d& v)
{
	return "(" + std::to_string(v.x()) + ", " + std::to_string(v.y()) + ", " + std::to_string(v.z()) + ")";
}

}  // namespace

CartesianImpedanceController::Parameters::Parameters()
{
	translationalStiffness.setLabel("Translational Stiffness (N/m)");
	rotationalStiffness.setLabel("Rotational Stiffness (N/rad)");
	referenceFrame.setLabel("Reference Frame");
	referenceFrame.setAttribute("values", "World, Base, Flange, Effector");
	referenceFrame.setParamType(PropertiesDetail::EnumChoice);
	nullspaceStiffness.setLabel("Nullspace Stiffness (Nm/rad)");
}

struct CartesianImpedanceController::Impl
{
	double nullspaceStiffness = 0.0;
	Matrix6d stiffness = Matrix6d::Zero();
	Matrix6d damping = Matrix6d::Zero();
	Eigen::VectorXd nullspaceTarget;
	Eigen::VectorXd coriolis;
	Eigen::Matrix<double, 6, Eigen::Dynamic> jacobian;
	Eigen::VectorXd jointPositions;
	Eigen::VectorXd jointVelocities;
	Eigen::VectorXd lastTorque;
	Eigen::VectorXd taskTorque;
	Eigen::VectorXd nullspaceTorque;
	Eigen::VectorXd torque;
	/// The damped pseudo-inverse of the Jacobian's transpose, 6 x joints.
	Eigen::Matrix<double, 6, Eigen::Dynamic> jacobianTransposePseudoInverse;
	/// The nullspace stiffness and damping torque before its projection.
	Eigen::VectorXd nullspaceInput;
	Parameters* parameters = nullptr;

	/// The damped pseudo-inverse of Jᵀ in closed form, (J Jᵀ + λ² I)⁻¹ J: the same
	/// matrix as from the singular values, s / (s² + λ²), without a decomposition
	/// that allocates.
	void updatePseudoInverse()
	{
		Matrix6d jjt = pseudoInverseDamping * pseudoInverseDamping * Matrix6d::Identity();
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			jjt.noalias() += jacobian.col(column) * jacobian.col(column).transpose();
		// A fixed-size 6 x 6 factor, solved column by column, needs no heap storage during a
		// cycle.
		const Eigen::LLT<Matrix6d> factor(jjt);
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			jacobianTransposePseudoInverse.col(column) = factor.solve(Vector6d(jacobian.col(column)));
	}

	/// The spring's wrench on the pose error (base axes), its stiffness acting
	/// along the reference frame's axes, less the damper's on the effector
	/// velocity; empty for a frame the controller does not support.
	std::optional<Vector6d> wrench(const Vector6d& error, const Eigen::Matrix3d& base_R_current) const
	{
		Vector6d spring;
		switch (parameters->referenceFrame.value())
		{
			// In Base the diagonal stiffnesses act along the base axes.
			case ReferenceFrame::Base: spring = -stiffness * error; break;
			case ReferenceFrame::Effector:
			{
				Vector6d effectorError;
				// In Effector the error is rotated into the effector's axes, the stiffness applied
				// there and the wrench rotated back, so unequal stiffnesses turn with the
				// effector.
				effectorError << base_R_current.transpose() * error.head<3>(), base_R_current.transpose() * error.tail<3>();
				const Vector6d effectorWrench = -stiffness * effectorError;
				spring << base_R_current * effectorWrench.head<3>(), base_R_current * effectorWrench.tail<3>();
				break;
			}
			// World and Flange fall here; cycle then logs and commands zeros.
			default: return std::nullopt;
		}
		// The effector velocity J q̇, summed column by column so that no temporary vector is
		// allocated.
		Vector6d effectorVelocity = Vector6d::Zero();
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			effectorVelocity += jacobian.col(column) * jointVelocities(column);
		return spring - damping * effectorVelocity;
	}

	/// The pull towards the start joints, projected into the Jacobian's nullspace:
	/// (I - Jᵀ P) w, as w - Jᵀ (P w).
	void updateNullspaceTorque()
	{
		// Critically damped for a unit inertia; a nullspace stiffness of 0 gives no nullspace
		// torque at all.
		nullspaceInput =
			nullspaceStiffness * (nullspaceTarget - jointPositions) - 2.0 * std::sqrt(nullspaceStiffness) * jointVelocities;
		Vector6d projected = Vector6d::Zero();
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			projected += jacobianTransposePseudoInverse.col(column) * nullspaceInput(column);
		// Needs jacobianTransposePseudoInverse of this cycle, so updatePseudoInverse must run
		// first.
		for (Eigen::Index joint = 0; joint < jacobian.cols(); ++joint)
			nullspaceTorque(joint) = nullspaceInput(joint) - jacobian.col(joint).dot(projected);
	}
};

CartesianImpedanceController::CartesianImpedanceController(std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics)
	: CartesianSetpointTorqueController(std::move(parameters), dynamics)
	, m_impl(std::make_unique<Impl>())
{}

CartesianImpedanceController::~CartesianImpedanceController() = default;

bool CartesianImpedanceController::initImpl()
{
	const JointState& joints = startState->jointState;
	// The desired torque without gravity is later the reference of the torque-rate saturation.
	if (!joints.desiredTorqueWithoutGravity)
	{
		Log::log(Log::Error, "", "This controller requires knowledge of the desired torque without gravity term");
		return false;
	}
	auto* typed = dynamic_cast<Parameters*>(parameters.get());
	if (!typed)
	{
		Log::log(Log::Error, logCategory, "The parameters are not those of a Cartesian impedance controller");
		return false;
	}
	// Without velocities the damping terms of the wrench and of the nullspace could not be formed.
	if (!joints.velocity)
	{
		Log::log(Log::Error, logCategory,
			"This controller damps with the measured joint velocities, which this robot does not report");
		return false;
	}
	const Eigen::Vector3d translational = typed->translationalStiffness.value();
	const Eigen::Vector3d rotational = typed->rotationalStiffness.value();
	const double nullspace = typed->nullspaceStiffness.value();
	// A negative stiffness would make the damping 2·sqrt(k) NaN.
	if (!finiteAndNotNegative(translational) || !finiteAndNotNegative(rotational) || !std::isfinite(nullspace) || nullspace < 0.0)
	{
		Log::log(Log::Error, logCategory,
			"Stiffnesses must be finite and not negative; got translational " + text(translational) + ", rotational " +
				text(rotational) + ", nullspace " + std::to_string(nullspace));
		return false;
	}
	// The nullspace pulls towards these start joints for the whole motion.
	const Eigen::VectorXd& nullspaceTarget = joints.position.commandedOrDesiredOrMeasured();
	if (!hasOneEntryPerJoint(nullspaceTarget.size(), "The start joint position", logCategory))
		return false;

	Impl& impl = *m_impl;
	impl.parameters = typed;
	impl.nullspaceStiffness = nullspace;
	// Clearing first removes entries left by an earlier init.
	impl.stiffness.setZero();
	impl.stiffness.topLeftCorner<3, 3>() = translational.asDiagonal();
	impl.stiffness.bottomRightCorner<3, 3>() = rotational.asDiagonal();
	impl.damping.setZero();
	// Damping is 2·sqrt(k) per axis: a translational stiffness of 400 N/m gives 40 N·s/m.
	impl.damping.topLeftCorner<3, 3>() = (2.0 * translational.array().sqrt()).matrix().asDiagonal();
	impl.damping.bottomRightCorner<3, 3>() = (2.0 * rotational.array().sqrt()).matrix().asDiagonal();
	impl.nullspaceTarget = nullspaceTarget;
	// Sized once to the joint count, so the cycle's same-size assignments reuse this storage.
	for (Eigen::VectorXd* vector : {&impl.coriolis, &impl.jointPositions, &impl.jointVelocities, &impl.lastTorque,
			 &impl.taskTorque, &impl.nullspaceTorque, &impl.torque, &impl.nullspaceInput})
		vector->setZero(jointCount);
	impl.jacobian.setZero(6, jointCount);
	impl.jacobianTransposePseudoInverse.setZero(6, jointCount);
	return true;
}

// Returns by value; cycle writes the same result into a caller's output.
TorqueControllerOutput CartesianImpedanceController::operator()(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint)
{
	TorqueControllerOutput output;
	cycle(info, world_T_setpoint, output);
	return output;
}

bool CartesianImpedanceController::readCycleInputs(const RobotState& state, TorqueControllerOutput& output)
{
	Impl& impl = *m_impl;
	// A true result of the compute calls is a failure; dynamics failures end with
	// failWithoutTorques, whereas missing state data below ends with failWithZeros.
	if (dynamics->computeCoriolisInto(state, DynamicsInterface::NativeWithModelFallback, impl.coriolis) ||
		!hasOneEntryPerJoint(impl.coriolis.size(), "The Coriolis torque", logCategory) ||
		dynamics->computeJacobianInto(state, DynamicsInterface::NativeWithModelFallback, impl.jacobian) ||
		!hasOneEntryPerJoint(impl.jacobian.cols(), "The Jacobian", logCategory, "columns"))
	{
		failWithoutTorques(output);
		return false;
	}
	const JointState& joints = state.jointState;
	if (!joints.velocity || !joints.desiredTorqueWithoutGravity)
	{
		Log::log(Log::Error, logCategory,
			"The cycle's state lacks the measured joint velocities or the desired torque without gravity");
		failWithZeros(output);
		return false;
	}
	// Each vector must have one entry per joint, as the torque sums index them by joint.
	if (!hasOneEntryPerJoint(joints.position.measured.size(), "The measured joint position", logCategory) ||
		!hasOneEntryPerJoint(joints.velocity->measured.size(), "The measured joint velocity", logCategory) ||
		!hasOneEntryPerJoint(joints.desiredTorqueWithoutGravity->size(), "The desired torque without gravity", logCategory))
	{
		failWithZeros(output);
		return false;
	}
	// The measured values, not the commanded ones, drive the damping and the nullspace spring.
	impl.jointPositions = joints.position.measured;
	impl.jointVelocities = joints.velocity->measured;
	impl.lastTorque = *joints.desiredTorqueWithoutGravity;
	return true;
}

void CartesianImpedanceController::cycle(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output)
{
	Impl& impl = *m_impl;
	// parameters is set only by a successful initImpl, so this also catches a failed init.
	if (!initialized || !impl.parameters)
	{
		Log::log(Log::Error, logCategory, "The controller runs only after a successful init");
		return failWithZeros(output);
	}
	if (!info.robotState)
	{
		Log::log(Log::Error, logCategory, "The cycle carries no robot state");
		return failWithZeros(output);
	}
	const RobotState& state = *info.robotState;
	if (!readCycleInputs(state, output))
		return;

	const auto base_T_current = state.base_T_effector();
	// Without an effector pose or an instance to give world_T_base there is no error to regulate.
	if (!base_T_current || !state.instance)
		return failWithZeros(output);
	// The world setpoint is brought into base coordinates, where the effector pose and the
	// Jacobian are expressed.
	const Eigen::Isometry3d base_T_desired = state.instance->world_T_base().inverse(Eigen::Isometry) * world_T_setpoint;
	Eigen::Matrix3d base_R_current;
	const Vector6d error = poseError(*base_T_current, base_T_desired, base_R_current);

	// The wrench does not use the pseudo-inverse, but the nullspace torque below does.
	impl.updatePseudoInverse();
	const std::optional<Vector6d> wrench = impl.wrench(error, base_R_current);
	if (!wrench)
	{
		Log::log(Log::Error, "", "Not implemented");
		return failWithZeros(output);
	}
	// Task torque τ = Jᵀ F, one dot product per joint.
	for (Eigen::Index joint = 0; joint < impl.jacobian.cols(); ++joint)
		impl.taskTorque(joint) = impl.jacobian.col(joint).dot(*wrench);
	impl.updateNullspaceTorque();
	// No gravity term is added: the torque is expressed, like the state's reference, without
	// gravity.
	impl.torque = impl.taskTorque + impl.nullspaceTorque + impl.coriolis;
	// The rate is limited against this cycle's desired torque without gravity.
	if (impl.parameters->saturateTau.value())
		saturateTorqueRateInPlace(impl.torque, impl.lastTorque);
	output.finished = false;
	output.error = false;
	output.value = impl.torque;
}

}  // namespace Robotics
}  // namespace Kestrova
