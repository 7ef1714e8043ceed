/*
 * Derives motion figures from the recorded samples: joint velocities as differences between
 * neighbouring joint positions divided by their time step, peak effector speed from neighbouring
 * setpoints, and duration from the first to the last time.
 */
#include "App/MotionDemo/MotionTrace.h"

#include <algorithm>

namespace Kestrova {
namespace Demo {

std::vector<Eigen::VectorXd> MotionTrace::jointVelocities() const
{
	std::vector<Eigen::VectorXd> velocities;
	for (size_t i = 1; i < jointPositions.size(); ++i)
	{
		const double dt = times[i] - times[i - 1];
		// A step with no time between its samples counts as zero velocity.
		if (dt > 0.0)
			velocities.push_back((jointPositions[i] - jointPositions[i - 1]) / dt);
		else
			velocities.push_back(Eigen::VectorXd::Zero(jointPositions[i].size()));
	}
	return velocities;
}

double MotionTrace::peakJointVelocity() const
{
	double peak = 0.0;
	for (const auto& velocity : jointVelocities())
		peak = std::max(peak, velocity.cwiseAbs().maxCoeff());
	return peak;
}

double MotionTrace::peakEffectorSpeed() const
{
	double peak = 0.0;
	for (size_t i = 1; i < effectorSetpoints.size(); ++i)
	{
		// Setpoint pairs whose step is not positive are skipped.
		const double dt = setpointTimes[i] - setpointTimes[i - 1];
		if (dt > 0.0)
			peak = std::max(peak, (effectorSetpoints[i] - effectorSetpoints[i - 1]).norm() / dt);
	}
	return peak;
}

double MotionTrace::duration() const
{
	return times.empty() ? 0.0 : times.back() - times.front();
}

}  // namespace Demo
}  // namespace Kestrova
