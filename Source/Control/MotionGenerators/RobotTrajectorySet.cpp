/*
 * Holds trajectories ordered by the time of their first pose and routes time queries and new poses
 * to the trajectory whose period holds the time. Every lookup by time is a linear scan in start
 * order, so where periods overlap, the earlier-starting trajectory answers.
 */
#include "Source/Control/MotionGenerators/RobotTrajectorySet.h"

#include <iterator>

namespace Kestrova {
namespace Robotics {

bool RobotTrajectorySet::StartOrder::operator()(
	const std::unique_ptr<RobotTrajectory>& a, const std::unique_ptr<RobotTrajectory>& b) const
{
	return a->period()->first < b->period()->first;
}

bool RobotTrajectorySet::aggregate(std::unique_ptr<RobotTrajectory> trajectory)
{
	// The ordering reads every trajectory's period: an empty one cannot be placed.
	if (!trajectory || !trajectory->period())
		return false;
	return trajectories.insert(std::move(trajectory)).second;
}

std::pair<double, double> RobotTrajectorySet::period() const
{
	if (trajectories.empty())
		return {0.0, 0.0};
	// The end is that of the last-starting trajectory, which is not the latest end when an earlier
	// trajectory runs longer.
	return {(*trajectories.begin())->period()->first, (*trajectories.rbegin())->period()->second};
}

bool RobotTrajectorySet::contains(double time) const
{
	const auto span = period();
	return span.first <= time && time <= span.second;
}

RobotTrajectory* RobotTrajectorySet::get(int index) const
{
	if (index < 0 || index >= static_cast<int>(trajectories.size()))
		return nullptr;
	return std::next(trajectories.begin(), index)->get();
}

RobotTrajectory* RobotTrajectorySet::retrieve(int index) const
{
	return get(index);
}

RobotTrajectory* RobotTrajectorySet::get(double time, bool) const
{
	for (const auto& trajectory : trajectories)
		if (trajectory->contains(time))
			return trajectory.get();
	return nullptr;
}

RobotTrajectory* RobotTrajectorySet::retrieve(double time, bool flag) const
{
	return get(time, flag);
}

std::unique_ptr<RobotPose> RobotTrajectorySet::interpolate(double time) const
{
	// Times in a gap between trajectories pass this check but match no trajectory below, so they
	// give null; an empty set passes it only at time 0.
	if (!contains(time))
		return nullptr;
	if (RobotTrajectory* trajectory = retrieve(time, true))
		return trajectory->interpolate(time);
	return nullptr;
}

bool RobotTrajectorySet::add(std::unique_ptr<RobotPose> pose)
{
	if (!pose)
		return false;
	// Only a trajectory whose period already holds the time is found, so a pose added here cannot
	// extend any period.
	RobotTrajectory* trajectory = get(pose->time, true);
	return trajectory && trajectory->add(std::move(pose));
}

}  // namespace Robotics
}  // namespace Kestrova
