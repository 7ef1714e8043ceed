#pragma once

#include <memory>
#include <vector>

#include "Host/Config/Properties.h"

namespace Kestrova {

/// The registry behind the host's settings dialog: plug-ins add one block per
/// settings page (named after its settings name, titled by its "label"
/// attribute) to the custom settings schema, and the dialog shows each page.
///
/// Main thread only; no locks.
class SettingsDialog
{
public:
	/// Every added block is a sub-block of this one, in the order added.
	static Properties m_customSettingsSchema;

	/// Takes ownership of the block and adds it to the schema, replacing an
	/// earlier block of the same name. Null is ignored.
	static void addCustomSettings(Properties* block);
	static void addCustomSettings(std::unique_ptr<Properties> block);
	/// The added blocks, in order.
	static std::vector<const Properties*> customSettings();
};

}  // namespace Kestrova
