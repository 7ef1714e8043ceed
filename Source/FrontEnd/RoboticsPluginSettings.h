#pragma once

#include <set>
#include <string>

#include "Host/Config/Configurable.h"
#include "Host/Config/Parameter.h"
#include "Source/Runtime/RobotControlInterfaces.h"

namespace Kestrova {
namespace Robotics {

/// The plug-in's block in the host settings: the speed and acceleration limits
/// that motion panels offer by default. An instance loads the stored values when
/// it is made and, when it is destroyed, stores the values that were changed
/// through it, so that a short-lived instance never overwrites values another
/// one stored meanwhile.
class RoboticsPluginSettings : public Configurable
{
public:
	RoboticsPluginSettings();
	~RoboticsPluginSettings() override;
	RoboticsPluginSettings(const RoboticsPluginSettings&) = delete;
	RoboticsPluginSettings& operator=(const RoboticsPluginSettings&) = delete;

	void configuration(Properties* properties) const override;
	/// Takes the limits that are positive finite numbers; any other value is
	/// refused with an error and the limit keeps its value.
	void configure(const Properties* properties) override;

	/// The four limits as rate limits, angles converted to radians.
	RateLimits hardRateLimits() const;

	Parameter<double> maxVelMmPerSec{this, "Robotics/maxVelMmPerSec", 50.0};
	Parameter<double> maxVelDegPerSec{this, "Robotics/maxVelDegPerSec", 30.0};
	Parameter<double> maxAccMmPerSecSq{this, "Robotics/maxAccMmPerSecSq", 50.0};
	Parameter<double> maxAccDegPerSecSq{this, "Robotics/maxAccDegPerSecSq", 30.0};

private:
	struct WithoutTracking
	{};
	explicit RoboticsPluginSettings(WithoutTracking);
	void loadStored();

	std::set<std::string> m_changed;
	bool m_tracking = false;
};

}  // namespace Robotics
}  // namespace Kestrova
