/*
 * Tests the dialog's static store of custom settings blocks, m_customSettingsSchema, which is
 * shared process-wide and is therefore cleared at the end. addCustomSettings takes ownership from
 * either a raw pointer or a unique_ptr. A null block is refused with a warning, and a block with
 * an existing name replaces the earlier one, which puts the new block last.
 */
#include <gtest/gtest.h>

#include "Host/Config/SettingsDialog.h"
#include "Host/Core/Log.h"

using namespace Kestrova;

TEST(SettingsDialog, CollectsCustomSettingsBlocks)
{
	const std::string name = "Kestrova::Robotics::RoboticsPluginSettings";
	// Checks that no earlier test left a block of this name behind in the static store.
	ASSERT_EQ(SettingsDialog::m_customSettingsSchema.subProperties(name, false), nullptr);

	auto* block = new Properties(name);
	block->setAttributes({{"label", "Robotics"}});
	SettingsDialog::addCustomSettings(block);
	SettingsDialog::addCustomSettings(std::make_unique<Properties>("Other"));
	{
		Log::ScopedCapture capture(Log::Debug);
		SettingsDialog::addCustomSettings(std::unique_ptr<Properties>());
		EXPECT_TRUE(
			capture->contains(Log::Warning, "SettingsDialog", "A null settings block was not added to the settings dialog"));
	}
	EXPECT_EQ(SettingsDialog::m_customSettingsSchema.subProperties(name, false), block)
		<< "the dialog owns the block it was given";

	auto replacement = std::make_unique<Properties>(name);
	replacement->setParam("Robotics/maxVelMmPerSec", 50.0);
	SettingsDialog::addCustomSettings(std::move(replacement));
	auto blocks = SettingsDialog::customSettings();
	// The replacement removes the earlier block and is added after Other, hence the index order
	// checked below.
	ASSERT_EQ(blocks.size(), 2u) << "a block of the same name replaces the earlier one";
	EXPECT_EQ(blocks[0]->name(), "Other");
	EXPECT_TRUE(blocks[1]->hasParam("Robotics/maxVelMmPerSec"));

	SettingsDialog::m_customSettingsSchema.clear();
}
