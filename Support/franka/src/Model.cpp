/*
 * Computes kinematics and dynamics for a RobotState by delegating to the shared PandaModel
 * instance. It converts the state's arrays to Eigen types and maps the results back into
 * column-major arrays. The end-effector frame is handled as the flange frame with the state's
 * F_T_EE offset applied. The payload mass, centre and inertia from the state are passed into every
 * dynamics call.
 */
#include <franka/model.h>

#include "Support/franka/src/PandaModel.h"

namespace franka {

namespace {

using detail::Load;
using detail::PandaModel;
using detail::Vector7d;

Load loadOf(const RobotState& state)
{
	// Built from the state's m_load, F_x_Cload and I_load, with I_load read as a column-major 3×3.
	Load load;
	load.mass = state.m_load;
	load.flange_x_centre = Eigen::Map<const Eigen::Vector3d>(state.F_x_Cload.data());
	load.inertia = Eigen::Map<const Eigen::Matrix3d>(state.I_load.data());
	return load;
}

/// Index of the model frame a Frame names (the end effector is handled by the caller).
int frameIndex(Frame frame)
{
	// Other frames are taken as their enumerator value, which must be the PandaModel frame index
	// 0..7.
	return frame == Frame::kEndEffector ? 7 : static_cast<int>(frame);
}

/// The point of the frame, relative to the model frame it is fixed to.
Eigen::Isometry3d frameOffset(Frame frame, const RobotState& state)
{
	// Only the end effector sits off its model frame, by the flange-to-end-effector transform
	// F_T_EE; every other frame is the model frame itself.
	if (frame == Frame::kEndEffector)
		return PandaModel::fromColumnMajor(state.F_T_EE);
	return Eigen::Isometry3d::Identity();
}

}  // namespace

// The arm's model data are compiled in; nothing else to hold.
struct Model::Data
{};

Model::Model(std::shared_ptr<const Data> data)
	: m_data(std::move(data))
{}

Model::Model(Model&& model) noexcept = default;
Model& Model::operator=(Model&& model) noexcept = default;
Model::~Model() noexcept = default;

Model Model::load()
{
	// Data is empty, so loading cannot fail and every Model shares the compiled-in PandaModel.
	return Model(std::make_shared<const Data>());
}

std::array<double, 16> Model::pose(Frame frame, const RobotState& state) const
{
	std::array<Eigen::Isometry3d, 8> frames;
	PandaModel::instance().framePoses(PandaModel::toVector(state.q), frames);
	// All eight frame poses are computed, then the selected one is offset to give the frame's pose
	// in the base frame as a column-major 4×4.
	return PandaModel::toColumnMajor(frames[frameIndex(frame)] * frameOffset(frame, state));
}

std::array<double, 42> Model::zeroJacobian(Frame frame, const RobotState& state) const
{
	std::array<double, 42> result{};
	// The 6×7 Jacobian is written column-major, so each group of six values is one joint's column:
	// three linear rows, then three angular.
	Eigen::Map<detail::Jacobian>(result.data()) =
		PandaModel::instance().zeroJacobian(PandaModel::toVector(state.q), frameIndex(frame), frameOffset(frame, state));
	return result;
}

std::array<double, 49> Model::mass(const RobotState& state) const noexcept
{
	std::array<double, 49> result{};
	// The 7×7 mass matrix is written column-major; it includes the payload from the state.
	Eigen::Map<detail::Matrix7d>(result.data()) = PandaModel::instance().massMatrix(PandaModel::toVector(state.q), loadOf(state));
	return result;
}

std::array<double, 7> Model::coriolis(const RobotState& state) const noexcept
{
	return PandaModel::toArray(
		PandaModel::instance().coriolis(PandaModel::toVector(state.q), PandaModel::toVector(state.dq), loadOf(state)));
}

std::array<double, 7> Model::gravity(const RobotState& state, const std::array<double, 3>& gravity_earth) const noexcept
{
	// The gravity vector is in the base frame, for example (0, 0, -9.81); the result is the joint
	// torque that holds the arm and payload against it.
	return PandaModel::toArray(PandaModel::instance().gravity(
		PandaModel::toVector(state.q), Eigen::Map<const Eigen::Vector3d>(gravity_earth.data()), loadOf(state)));
}

}  // namespace franka
