#pragma once

namespace ruckig {

struct AxisState
{
	double position = 0.0;
	double velocity = 0.0;
	double acceleration = 0.0;
};

/// Symmetric limits of one axis: |v| <= velocity, |a| <= acceleration, |j| <= jerk.
struct AxisLimits
{
	double velocity = 0.0;
	double acceleration = 0.0;
	double jerk = 0.0;
};

}  // namespace ruckig
