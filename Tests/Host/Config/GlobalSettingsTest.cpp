#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "Host/Config/Configurable.h"
#include "Host/Config/GlobalSettings.h"
#include "Host/Config/Parameter.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Directory.h"
#include "Host/Core/File.h"
#include "Host/Core/Log.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;

namespace Kestrova {
namespace Robotics {

class RoboticsPluginSettings : public Configurable
{
public:
	Parameter<double> maxVelMmPerSec{this, "Robotics/maxVelMmPerSec", 50.0};
	Parameter<double> maxVelDegPerSec{this, "Robotics/maxVelDegPerSec", 30.0};
};

}  // namespace Robotics
}  // namespace Kestrova

namespace {

using Robotics::RoboticsPluginSettings;

/// Points the settings at a fresh folder for one test.
class GlobalSettingsTest : public ::testing::Test
{
protected:
	Testing::ScopedSettingsDirectory m_settings;
	const Filesystem::Path& m_folder = m_settings.folder();
};

}  // namespace

TEST(GlobalSettingsName, IsTheQualifiedTypeName)
{
	EXPECT_EQ(GlobalSettings::settingsName<RoboticsPluginSettings>(), "Kestrova::Robotics::RoboticsPluginSettings");
}

TEST_F(GlobalSettingsTest, StoredValuesReachALaterLoad)
{
	const std::string name = GlobalSettings::settingsName<RoboticsPluginSettings>();
	RoboticsPluginSettings fresh;
	EXPECT_FALSE(GlobalSettings::load(name, fresh)) << "nothing stored yet";
	EXPECT_EQ(fresh.maxVelDegPerSec.value(), 30.0);

	RoboticsPluginSettings changed;
	changed.maxVelDegPerSec = 90.0;
	ASSERT_TRUE(GlobalSettings::store(name, changed));
	Configurable other;
	Parameter<int> unrelated(&other, "x", 7);
	ASSERT_TRUE(GlobalSettings::store("Other", other));

	RoboticsPluginSettings later;
	ASSERT_TRUE(GlobalSettings::load(name, later));
	EXPECT_EQ(later.maxVelDegPerSec.value(), 90.0);
	EXPECT_EQ(later.maxVelMmPerSec.value(), 50.0);

	auto file = PropertiesIO::loadFromFile(GlobalSettings::settingsFile());
	ASSERT_TRUE(file);
	EXPECT_NE(file->subProperties(name), nullptr) << "storing one block keeps the others";
	EXPECT_NE(file->subProperties("Other"), nullptr);
	std::vector<std::string> names;
	for (const Filesystem::Path& entry : Filesystem::Directory(m_folder).scan())
		names.push_back(entry.filename());
	EXPECT_EQ(names, (std::vector<std::string>{"settings.xml", "settings.xml.lock"})) << "no temporary file is left";
}

TEST_F(GlobalSettingsTest, StoredKeysOverrideOnlyThemselves)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	Filesystem::File(m_folder / "settings.xml")
		.writeAtomically(
			"<propertyfile><property name=\"S\"><param name=\"Robotics/maxVelDegPerSec\">5</param></property></propertyfile>");
	RoboticsPluginSettings settings;
	settings.maxVelMmPerSec = 70.0;
	ASSERT_TRUE(GlobalSettings::load("S", settings));
	EXPECT_EQ(settings.maxVelDegPerSec.value(), 5.0);
	EXPECT_EQ(settings.maxVelMmPerSec.value(), 70.0);
}

TEST_F(GlobalSettingsTest, AnUnreadableFileIsKeptAside)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	Filesystem::File(m_folder / "settings.xml").writeAtomically("<propertyfile><param");
	RoboticsPluginSettings settings;
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(GlobalSettings::load("S", settings));
	EXPECT_EQ(settings.maxVelMmPerSec.value(), 50.0);
	ASSERT_TRUE(GlobalSettings::store("S", settings));
	EXPECT_EQ(*Filesystem::File(m_folder / "settings.xml.unreadable").readText(), "<propertyfile><param");
	EXPECT_TRUE(GlobalSettings::load("S", settings));

	// A second corrupt file gets a copy of its own: the first one is not replaced.
	Filesystem::File(m_folder / "settings.xml").writeAtomically("<second");
	ASSERT_TRUE(GlobalSettings::store("S", settings));
	EXPECT_EQ(*Filesystem::File(m_folder / "settings.xml.unreadable").readText(), "<propertyfile><param");
	EXPECT_EQ(*Filesystem::File(m_folder / "settings.xml.unreadable.2").readText(), "<second");
}

TEST_F(GlobalSettingsTest, StoresOfSeveralProcessesAtOnceLoseNoBlock)
{
	constexpr int processes = 20;
	std::vector<pid_t> children;
	for (int p = 0; p < processes; ++p)
	{
		const pid_t child = ::fork();
		ASSERT_GE(child, 0);
		if (child == 0)
		{
			Configurable settings;
			Parameter<int> value(&settings, "value", p);
			::_exit(GlobalSettings::store("process" + std::to_string(p), settings) ? 0 : 1);
		}
		children.push_back(child);
	}
	for (const pid_t child : children)
	{
		int status = 0;
		ASSERT_EQ(::waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}
	for (int p = 0; p < processes; ++p)
	{
		Configurable settings;
		Parameter<int> value(&settings, "value", -1);
		EXPECT_TRUE(GlobalSettings::load("process" + std::to_string(p), settings)) << p;
		EXPECT_EQ(value.value(), p);
	}
}

TEST_F(GlobalSettingsTest, ConcurrentStoresLoseNoBlock)
{
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([t] {
			for (int i = 0; i < 10; ++i)
			{
				Configurable settings;
				Parameter<int> value(&settings, "value", t * 100 + i);
				GlobalSettings::store("thread" + std::to_string(t), settings);
				GlobalSettings::load("thread" + std::to_string((t + 1) % 4), settings);
			}
		});
	for (auto& thread : threads)
		thread.join();

	for (int t = 0; t < 4; ++t)
	{
		Configurable settings;
		Parameter<int> value(&settings, "value", -1);
		ASSERT_TRUE(GlobalSettings::load("thread" + std::to_string(t), settings));
		EXPECT_EQ(value.value(), t * 100 + 9);
	}
}
