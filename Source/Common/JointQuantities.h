#pragma once

#include <optional>

#include <Eigen/Core>

namespace Kestrova {
namespace Robotics {

/// One joint quantity (positions, velocities or torques) of a robot, one entry per
/// active joint in the model's tree-vector order, with the set points its source
/// reports. A plain copyable record.
struct JointQuantities
{
	Eigen::VectorXd measured;
	std::optional<Eigen::VectorXd> desired;
	std::optional<Eigen::VectorXd> commanded;

	/// commanded if present, else desired if present, else measured.
	const Eigen::VectorXd& commandedOrDesiredOrMeasured() const;
	/// desired if present, else measured.
	const Eigen::VectorXd& desiredOrMeasured() const;
};

}  // namespace Robotics
}  // namespace Kestrova
