#pragma once

#include <memory>

#include "Source/Control/MotionGenerators/RobotTrajectory.h"

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// Effector poses of one robot, interpolated linearly in translation; the
/// orientation is that of the earlier bracketing pose (it is not interpolated).
class LinearCartesianTrajectory : public RobotTrajectory
{
public:
	explicit LinearCartesianTrajectory(std::shared_ptr<const RobotInstance> robotInstance);

	/// count samples as a tracking sequence (pose times as time stamps) carrying
	/// the inverse-kinematics solution of every sample as a
	/// JointTrajectoryDataComponent; null when any sample cannot be solved.
	std::unique_ptr<TrackingSequence> generateTrackingSequence(int count) const override;
	/// Exactly RobotCartesianPose objects.
	bool accepts(const RobotPose* pose) const override;
	std::unique_ptr<RobotPose> interpolate(double time) const override;

private:
	std::shared_ptr<const RobotInstance> robotInstance;
};

}  // namespace Robotics
}  // namespace Kestrova
