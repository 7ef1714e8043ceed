/*
 * Samples a Cartesian trajectory of one robot and turns the samples into a tracking sequence with
 * one joint solution per sample. interpolate finds the bracketing poses with the base's closest
 * and blends only their translations. generateTrackingSequence walks the base's generate output in
 * time order and solves inverse kinematics on the robot instance for each sample.
 */
#include "Source/Control/MotionGenerators/LinearCartesianTrajectory.h"

#include <vector>

#include "Host/Data/TrackingSequence.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

LinearCartesianTrajectory::LinearCartesianTrajectory(std::shared_ptr<const RobotInstance> robotInstance)
	: robotInstance(std::move(robotInstance))
{}

bool LinearCartesianTrajectory::accepts(const RobotPose* pose) const
{
	return dynamic_cast<const RobotCartesianPose*>(pose) != nullptr;
}

std::unique_ptr<RobotPose> LinearCartesianTrajectory::interpolate(double time) const
{
	const auto bracket = closest(time);
	if (!bracket)
		return nullptr;
	// These casts rely on accepts having let only RobotCartesianPose objects into the set.
	const auto& lower = static_cast<const RobotCartesianPose&>(*bracket->first);
	const auto& upper = static_cast<const RobotCartesianPose&>(*bracket->second);
	if (&lower == &upper)
		return std::make_unique<RobotCartesianPose>(lower);
	const double s = (time - lower.time) / (upper.time - lower.time);
	Eigen::Affine3d pose = lower.pose;
	// For example, poses at times 0 and 2 at x = 0 and x = 100 mm give s = 0.25 and x = 25 mm at
	// time 0.5.
	pose.translation() = lower.pose.translation() + s * (upper.pose.translation() - lower.pose.translation());
	return std::make_unique<RobotCartesianPose>(time, pose);
}

std::unique_ptr<TrackingSequence> LinearCartesianTrajectory::generateTrackingSequence(int count) const
{
	if (!robotInstance)
		return nullptr;
	auto sequence = std::make_unique<TrackingSequence>("");
	std::vector<Eigen::VectorXd> solutions;
	for (const auto& sample : generate(count))
	{
		const auto& pose = static_cast<const RobotCartesianPose&>(*sample);
		sequence->add(pose.pose.matrix(), pose.time);
		// Each sample is solved from an empty seed vector.
		auto solution = robotInstance->inverseKinematics(Eigen::Isometry3d(pose.pose.matrix()), Eigen::VectorXd());
		if (!solution)
			return nullptr;
		solutions.push_back(std::move(solution.value()));
	}
	// The solutions are in the same time order as the sequence entries, one per entry.
	sequence->components().add(std::make_unique<JointTrajectoryDataComponent>(robotInstance.get(), solutions));
	return sequence;
}

}  // namespace Robotics
}  // namespace Kestrova
