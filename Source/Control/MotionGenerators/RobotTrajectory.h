#pragma once

#include <memory>
#include <optional>
#include <set>
#include <utility>

#include <Eigen/Geometry>

namespace Kestrova {

class TrackingSequence;

namespace Robotics {

/// One time-stamped pose of a robot; the time is in the caller's own unit.
/// Owned through std::unique_ptr and destroyed through this root.
struct RobotPose
{
	explicit RobotPose(double time = 0.0)
		: time(time)
	{}
	virtual ~RobotPose() = default;

	/// Orders poses by time.
	virtual bool operator<(RobotPose other) const { return time < other.time; }

	double time = 0.0;
};

/// A pose of the robot's effector (mm).
struct RobotCartesianPose : RobotPose
{
	RobotCartesianPose(double time, const Eigen::Affine3d& pose)
		: RobotPose(time)
		, pose(pose)
	{}

	Eigen::Affine3d pose = Eigen::Affine3d::Identity();
};

/// Orders owned poses by the poses' times (not by their addresses): two poses
/// with equal times are the same key.
struct RobotPoseOrder
{
	bool operator()(const std::unique_ptr<RobotPose>& a, const std::unique_ptr<RobotPose>& b) const { return *a < *b; }
};

using RobotPoseSet = std::set<std::unique_ptr<RobotPose>, RobotPoseOrder>;

/// Time-ordered poses of one robot that can be interpolated between. Never logs:
/// refusals come back as false, null or empty results. Not copyable (it owns
/// its poses); not thread-safe.
class RobotTrajectory
{
public:
	using PosePair = std::pair<const RobotPose*, const RobotPose*>;

	RobotTrajectory() = default;
	RobotTrajectory(const RobotTrajectory&) = delete;
	RobotTrajectory& operator=(const RobotTrajectory&) = delete;
	virtual ~RobotTrajectory();

	/// False (and the pose destroyed) for a null pose, a pose at the time of one
	/// already held, and a pose of a kind this trajectory does not accept.
	virtual bool add(std::unique_ptr<RobotPose> pose);
	/// Removes the pose at that position in time order; false outside [0, size).
	virtual bool remove(int index);
	/// A tracking sequence of count poses spread over the period; null when it cannot be made.
	virtual std::unique_ptr<TrackingSequence> generateTrackingSequence(int count) const = 0;
	virtual bool accepts(const RobotPose* pose) const = 0;
	/// The pose at that time; null outside the period.
	virtual std::unique_ptr<RobotPose> interpolate(double time) const = 0;

	/// The pose at that position in time order (not owned); null outside [0, size).
	const RobotPose* at(int index) const;
	int size() const;
	/// (first pose, last pose); empty without poses.
	std::optional<PosePair> bounds() const;
	/// (time of the first pose, time of the last pose); empty without poses.
	std::optional<std::pair<double, double>> period() const;
	/// -1 without poses or before the period, 1 after it, 0 within it (ends included).
	int bounded(double time) const;
	bool contains(double time) const;
	/// The two poses that bracket the time (the same pose twice when one has
	/// exactly that time); empty outside the period.
	std::optional<PosePair> closest(double time) const;
	/// count samples spread evenly over the period, its ends included; one sample
	/// is the start of the period. Empty for an empty trajectory or a count below 1.
	RobotPoseSet generate(int count) const;

protected:
	RobotPoseSet poses;
};

}  // namespace Robotics
}  // namespace Kestrova
