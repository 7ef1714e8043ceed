/*
 * Implements the first-order low-pass filter: gain turns a cut-off frequency into a per-cycle
 * blend factor, and filter mixes each new value with the last one by that factor. filterPose
 * applies the same gain to a 4×4 column-major pose, blending translation linearly and orientation
 * by slerp.
 */
#include "Support/franka/src/LowpassFilter.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <Eigen/Geometry>

#include <franka/robot.h>

#include "Support/franka/src/PandaLimits.h"
#include "Support/franka/src/RigidTransform.h"

namespace franka {
namespace detail {
namespace LowpassFilter {

double gain(double cutoffFrequency)
{
	if (!std::isfinite(cutoffFrequency) || cutoffFrequency <= 0.0)
		throw std::invalid_argument(
			"libfranka: The cut-off frequency must be a positive number of Hz, not " + std::to_string(cutoffFrequency));
	// At or above kMaxCutoffFrequency the filter is bypassed, since filter and filterPose return
	// the new value unchanged at gain 1.
	if (cutoffFrequency >= kMaxCutoffFrequency)
		return 1.0;
	const double cycle = LimiterValues::cycle;
	// For example, 100 Hz gives 1/(2π·100) ≈ 0.00159 s, so gain = 0.001/(0.001 + 0.00159) ≈ 0.386.
	// Lower cut-offs give smaller gains and more smoothing.
	return cycle / (cycle + 1.0 / (2.0 * M_PI * cutoffFrequency));
}

double filter(double gain, double value, double last)
{
	// Gain 1 returns value and gain 0 returns last; anything between weights value by gain.
	return gain * value + (1.0 - gain) * last;
}

std::array<double, 7> filter(double gain, const std::array<double, 7>& values, const std::array<double, 7>& last)
{
	std::array<double, 7> filtered{};
	for (std::size_t i = 0; i < values.size(); ++i)
		filtered[i] = filter(gain, values[i], last[i]);
	return filtered;
}

std::array<double, 16> filterPose(double gain, const std::array<double, 16>& pose, const std::array<double, 16>& last)
{
	// No filtering is needed, so the rigidity check and quaternion work are skipped.
	if (gain >= 1.0)
		return pose;
	const Eigen::Matrix4d wanted = Eigen::Map<const Eigen::Matrix4d>(pose.data());
	const Eigen::Matrix4d previous = Eigen::Map<const Eigen::Matrix4d>(last.data());
	// Not a rigid transform: left as it is, for the robot to refuse.
	if (!isRigidTransform(wanted) || !isRigidTransform(previous))
		return pose;
	Eigen::Matrix4d filtered = wanted;
	// The bottom row is kept from the wanted pose; only the translation column is blended.
	filtered.topRightCorner<3, 1>() = gain * wanted.topRightCorner<3, 1>() + (1.0 - gain) * previous.topRightCorner<3, 1>();
	const Eigen::Quaterniond from(Eigen::Matrix3d(previous.topLeftCorner<3, 3>()));
	const Eigen::Quaterniond to(Eigen::Matrix3d(wanted.topLeftCorner<3, 3>()));
	// slerp at 0 yields the previous rotation and at 1 the wanted one, so the orientation moves
	// the same fraction as the translation.
	filtered.topLeftCorner<3, 3>() = from.slerp(gain, to).toRotationMatrix();
	std::array<double, 16> result{};
	Eigen::Map<Eigen::Matrix4d>(result.data()) = filtered;
	return result;
}

}  // namespace LowpassFilter
}  // namespace detail
}  // namespace franka
