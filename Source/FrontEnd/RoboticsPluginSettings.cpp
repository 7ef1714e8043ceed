/*
 * Holds the plug-in's four motion limits. It loads them from the host's global settings when it is
 * made and, when it is destroyed, writes back only the values changed through this instance. The
 * public constructor connects each parameter's change signal so that the parameter's name is
 * recorded in m_changed, and it turns tracking on only after loading. The destructor makes an
 * untracked instance, which reloads the latest stored values, applies only the recorded changes
 * and stores the result. configure removes non-positive or non-finite limits before passing the
 * rest on.
 */
#include "Source/FrontEnd/RoboticsPluginSettings.h"

#include "Host/Config/GlobalSettings.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

#include <cmath>

namespace {
const char* const logCategory = "RoboticsPluginSettings";
}

namespace Kestrova {
namespace Robotics {

namespace {

constexpr double pi = 3.141592653589793;

double degreesToRadians(double degrees)
{
	return degrees * pi / 180.0;
}

}  // namespace

RoboticsPluginSettings::RoboticsPluginSettings()
{
	loadStored();
	for (ParameterBase* parameter : parameters())
		parameter->signalValueChanged.connect([this, name = parameter->name()] {
			if (m_tracking)
				m_changed.insert(name);
		});
	// Set last, so values that loadStored applies, and any signals they fire, are not recorded as
	// changes.
	m_tracking = true;
}

// Used by the destructor. It loads without connecting any signals, so configuring it records
// nothing and its own destructor returns at once.
RoboticsPluginSettings::RoboticsPluginSettings(WithoutTracking)
{
	loadStored();
}

void RoboticsPluginSettings::loadStored()
{
	maxVelMmPerSec.setLabel("Max translational velocity (mm/s)");
	maxVelDegPerSec.setLabel("Max rotational velocity (deg/s)");
	maxAccMmPerSecSq.setLabel("Max translational acceleration (mm/s²)");
	maxAccDegPerSecSq.setLabel("Max rotational acceleration (deg/s²)");
	GlobalSettings::load(GlobalSettings::settingsName<RoboticsPluginSettings>(), *this);
}

RoboticsPluginSettings::~RoboticsPluginSettings()
{
	if (m_changed.empty())
		return;
	// Start from what is stored now, then apply only our own changes.
	RoboticsPluginSettings latest{WithoutTracking{}};
	Properties ours;
	Configurable::configuration(&ours);
	Properties changes;
	for (const auto& name : m_changed)
	{
		// Only names whose stored value reads as a number are copied into the changes.
		double value = 0.0;
		if (ours.param(name, value))
			changes.setParam(name, value);
	}
	latest.configure(&changes);
	GlobalSettings::store(GlobalSettings::settingsName<RoboticsPluginSettings>(), latest);
}

RateLimits RoboticsPluginSettings::hardRateLimits() const
{
	// Angles are converted from degrees to radians: 30 deg/s gives 30 × pi / 180 ≈ 0.5236 rad/s.
	// Lengths stay in millimetres.
	return RateLimits{maxVelMmPerSec.value(), degreesToRadians(maxVelDegPerSec.value()), maxAccMmPerSecSq.value(),
		degreesToRadians(maxAccDegPerSecSq.value())};
}

void RoboticsPluginSettings::configure(const Properties* properties)
{
	if (!properties)
		return;
	// A copy, so that refused entries can be removed without touching the caller's properties.
	Properties accepted(*properties);
	for (const Parameter<double>* limit : {&maxVelMmPerSec, &maxVelDegPerSec, &maxAccMmPerSecSq, &maxAccDegPerSecSq})
	{
		double value = 0.0;
		// A limit is skipped when it is absent or already valid. A value of 0, -5 or infinity
		// falls through, is logged and is removed, so the current value stays.
		if (!accepted.param(limit->name(), value) || (std::isfinite(value) && value > 0.0))
			continue;
		std::string text;
		accepted.param(limit->name(), text);
		Log::log(Log::Error, logCategory,
			"The limit \"" + limit->name() + "\" must be a positive finite number; \"" + text + "\" is refused and it stays " +
				std::to_string(limit->value()));
		accepted.removeParam(limit->name());
	}
	Configurable::configure(&accepted);
}

void RoboticsPluginSettings::configuration(Properties* properties) const
{
	if (!properties)
		return;
	Configurable::configuration(properties);
	properties->setAttribute("label", "Robotics");
}

}  // namespace Robotics
}  // namespace Kestrova
