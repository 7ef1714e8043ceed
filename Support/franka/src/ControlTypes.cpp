/*
 * Builds the command values a control callback returns: joint torques, joint positions, joint
 * velocities, Cartesian poses and Cartesian velocities, from either a fixed-size array or a brace
 * list. The brace-list constructors go through valuesOf, which enforces the exact element count.
 * The array constructors cannot fail and are noexcept. The Cartesian types can also carry a
 * two-element elbow, and hasElbow reports whether its second element is a valid sign.
 */
#include <franka/control_types.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace franka {
namespace {

template <std::size_t N>
std::array<double, N> valuesOf(std::initializer_list<double> values, const char* what)
{
	// A wrong count throws before anything is stored. For example, six values for tau_J give
	// "libfranka: Invalid number of elements in tau_J: 6 instead of 7".
	if (values.size() != N)
		throw std::invalid_argument(std::string("libfranka: Invalid number of elements in ") + what + ": " +
			std::to_string(values.size()) + " instead of " + std::to_string(N));
	// Value-initialised so the array is fully defined before the copy, which always fills exactly
	// N elements because the size check passed.
	std::array<double, N> result{};
	std::copy(values.begin(), values.end(), result.begin());
	return result;
}

bool isElbowSign(double sign) noexcept
{
	// Exact comparison: only -1.0 and 1.0 count, so 0.0, 0.5 or NaN all mean "no elbow sign".
	return sign == -1.0 || sign == 1.0;
}

}  // namespace

Torques::Torques(const std::array<double, 7>& torques) noexcept
	: tau_J(torques)
{}

Torques::Torques(std::initializer_list<double> torques)
	: tau_J(valuesOf<7>(torques, "tau_J"))
{}

JointPositions::JointPositions(const std::array<double, 7>& joint_positions) noexcept
	: q(joint_positions)
{}

JointPositions::JointPositions(std::initializer_list<double> joint_positions)
	: q(valuesOf<7>(joint_positions, "joint_positions"))
{}

JointVelocities::JointVelocities(const std::array<double, 7>& joint_velocities) noexcept
	: dq(joint_velocities)
{}

JointVelocities::JointVelocities(std::initializer_list<double> joint_velocities)
	: dq(valuesOf<7>(joint_velocities, "joint_velocities"))
{}

CartesianPose::CartesianPose(const std::array<double, 16>& cartesian_pose) noexcept
	: O_T_EE(cartesian_pose)
{}

CartesianPose::CartesianPose(const std::array<double, 16>& cartesian_pose, const std::array<double, 2>& elbow) noexcept
	: O_T_EE(cartesian_pose)
	, elbow(elbow)
{}

CartesianPose::CartesianPose(std::initializer_list<double> cartesian_pose)
	: O_T_EE(valuesOf<16>(cartesian_pose, "cartesian_pose"))
{}

// Both lists are checked; a wrong count in either one throws std::invalid_argument and no object
// is built.
CartesianPose::CartesianPose(std::initializer_list<double> cartesian_pose, std::initializer_list<double> elbow)
	: O_T_EE(valuesOf<16>(cartesian_pose, "cartesian_pose"))
	, elbow(valuesOf<2>(elbow, "elbow"))
{}

bool CartesianPose::hasElbow() const noexcept
{
	// Only the sign element decides; the elbow angle in elbow[0] is not examined.
	return isElbowSign(elbow[1]);
}

CartesianVelocities::CartesianVelocities(const std::array<double, 6>& cartesian_velocities) noexcept
	: O_dP_EE(cartesian_velocities)
{}

CartesianVelocities::CartesianVelocities(
	const std::array<double, 6>& cartesian_velocities, const std::array<double, 2>& elbow) noexcept
	: O_dP_EE(cartesian_velocities)
	, elbow(elbow)
{}

CartesianVelocities::CartesianVelocities(std::initializer_list<double> cartesian_velocities)
	: O_dP_EE(valuesOf<6>(cartesian_velocities, "cartesian_velocities"))
{}

CartesianVelocities::CartesianVelocities(std::initializer_list<double> cartesian_velocities, std::initializer_list<double> elbow)
	: O_dP_EE(valuesOf<6>(cartesian_velocities, "cartesian_velocities"))
	, elbow(valuesOf<2>(elbow, "elbow"))
{}

bool CartesianVelocities::hasElbow() const noexcept
{
	return isElbowSign(elbow[1]);
}

}  // namespace franka
