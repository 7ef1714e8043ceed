#pragma once

#include <Eigen/Core>

namespace Kestrova {
namespace Robotics {

/// The largest change of a commanded joint torque from one cycle to the next (Nm).
constexpr double maxTorqueChangePerCycle = 1.0;

/// computed, with each entry moved at most maxTorqueChangePerCycle away from the
/// same entry of last (the torque commanded in the previous cycle, as the robot
/// reports it without gravity). An entry whose difference is not a number stays
/// not a number. Empty when last has fewer entries than computed, so that a short
/// vector is never read past its end; callers check the sizes first.
Eigen::VectorXd saturateTorqueRate(const Eigen::VectorXd& computed, const Eigen::VectorXd& last);
/// The same in place: torques holds computed and becomes the saturated torques;
/// allocates nothing. last must have at least as many entries.
void saturateTorqueRateInPlace(Eigen::VectorXd& torques, const Eigen::VectorXd& last);

/// The pseudo-inverse of the m x n matrix M, written to result (resized to n x m),
/// from a full singular-value decomposition. With damped, each singular value s
/// contributes s / (s^2 + 0.04) instead of 1 / s: zero singular values contribute
/// nothing and small ones are attenuated, which keeps torques bounded near
/// singular configurations.
void pseudoInverse(const Eigen::MatrixXd& M, Eigen::MatrixXd& result, bool damped);

}  // namespace Robotics
}  // namespace Kestrova
