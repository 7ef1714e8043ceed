#pragma once

#include <array>

namespace franka {
namespace detail {

/// The first-order low-pass filter applied to each command before it is sent:
/// filtered = gain·new + (1 − gain)·last, with gain = Δt / (Δt + 1/(2π·fc)) for
/// the 1 ms cycle Δt and the cut-off frequency fc. Poses filter their
/// translation the same way and their orientation by slerp with that gain.
/// Pure functions; they allocate nothing.
namespace LowpassFilter {

/// The gain for one cycle at the cut-off frequency (Hz); 1 (no filtering) at
/// or above 1000 Hz. std::invalid_argument for a cut-off that is not a positive number.
double gain(double cutoffFrequency);
double filter(double gain, double value, double last);
std::array<double, 7> filter(double gain, const std::array<double, 7>& values, const std::array<double, 7>& last);
std::array<double, 16> filterPose(double gain, const std::array<double, 16>& pose, const std::array<double, 16>& last);

}  // namespace LowpassFilter
}  // namespace detail
}  // namespace franka
