/*
 * Keeps a process-wide schema block whose sub-blocks are the settings pages that plug-ins
 * register. Adding a block drops any earlier one of the same name, and customSettings lists the
 * blocks read-only.
 */
#include "Host/Config/SettingsDialog.h"

#include "Host/Core/Log.h"

namespace {
const char* const logCategory = "SettingsDialog";
}

namespace Kestrova {

Properties SettingsDialog::m_customSettingsSchema;

void SettingsDialog::addCustomSettings(Properties* block)
{
	addCustomSettings(std::unique_ptr<Properties>(block));
}

void SettingsDialog::addCustomSettings(std::unique_ptr<Properties> block)
{
	if (!block)
	{
		Log::log(Log::Warning, logCategory, "A null settings block was not added to the settings dialog");
		return;
	}
	m_customSettingsSchema.removeSubProperties(block->name());
	m_customSettingsSchema.addSubProperties(std::move(block));
}

std::vector<const Properties*> SettingsDialog::customSettings()
{
	// This goes through a const reference so the const allSubProperties is called, which gives the
	// const pointers returned.
	const Properties& schema = m_customSettingsSchema;
	return schema.allSubProperties();
}

}  // namespace Kestrova
