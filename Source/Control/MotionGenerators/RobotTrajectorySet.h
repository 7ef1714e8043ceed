#pragma once

#include <memory>
#include <set>
#include <utility>

#include "Source/Control/MotionGenerators/RobotTrajectory.h"

namespace Kestrova {
namespace Robotics {

/// Trajectories ordered by the start of their periods; each is expected to hold
/// at least one pose. Never logs. Not copyable; not thread-safe.
class RobotTrajectorySet
{
public:
	RobotTrajectorySet() = default;
	RobotTrajectorySet(const RobotTrajectorySet&) = delete;
	RobotTrajectorySet& operator=(const RobotTrajectorySet&) = delete;

	/// False (and the trajectory destroyed) when it is null, has no pose, or
	/// starts when a trajectory already held starts.
	bool aggregate(std::unique_ptr<RobotTrajectory> trajectory);
	/// (start of the first trajectory, end of the last one in start order); (0, 0) when empty.
	std::pair<double, double> period() const;
	bool contains(double time) const;
	/// The trajectory at that position in start order (not owned); null outside the range.
	RobotTrajectory* get(int index) const;
	RobotTrajectory* retrieve(int index) const;
	/// The first trajectory, in start order, whose period contains the time; null
	/// when none does. The flag is kept for callers that pass it; it changes nothing.
	RobotTrajectory* get(double time, bool flag) const;
	RobotTrajectory* retrieve(double time, bool flag) const;
	/// The pose of the trajectory that holds the time; null when none does.
	std::unique_ptr<RobotPose> interpolate(double time) const;
	/// Hands the pose to the trajectory that holds its time; false when none does
	/// or that trajectory refuses it.
	bool add(std::unique_ptr<RobotPose> pose);

private:
	struct StartOrder
	{
		bool operator()(const std::unique_ptr<RobotTrajectory>& a, const std::unique_ptr<RobotTrajectory>& b) const;
	};

	std::set<std::unique_ptr<RobotTrajectory>, StartOrder> trajectories;
};

}  // namespace Robotics
}  // namespace Kestrova
