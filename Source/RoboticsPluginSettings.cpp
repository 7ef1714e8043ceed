/*
 * Plug-in settings backed by the global settings store. Each object loads the stored values when
 * it is built and records the names of the parameters that change while it lives. On destruction
 * it reloads the store, applies only those recorded changes and stores the result, so values saved
 * meanwhile for other parameters survive.
 */
#include "Source/RoboticsPluginSettings.h"

#include "Host/Config/GlobalSettings.h"
#include "Host/Config/Properties.h"

namespace Kestrova {
namespace Robotics {

RoboticsPluginSettings::RoboticsPluginSettings()
{
	loadStored();
	for (ParameterBase* parameter : parameters())
		parameter->signalValueChanged.connect([this, name = parameter->name()] {
			if (m_tracking)
				m_changed.insert(name);
		});
	m_tracking = true;
}

// Loads without connecting to the signals, so m_changed stays empty and this object's destructor
// stores nothing; the tracking destructor relies on that to avoid recursing.
RoboticsPluginSettings::RoboticsPluginSettings(WithoutTracking) { loadStored(); }

void RoboticsPluginSettings::loadStored() { GlobalSettings::load(GlobalSettings::settingsName<RoboticsPluginSettings>(), *this); }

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
		double value = 0.0;
		if (ours.param(name, value))
			changes.setParam(name, value);
	}
	latest.configure(&changes);
	GlobalSettings::store(GlobalSettings::settingsName<RoboticsPluginSettings>(), latest);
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
