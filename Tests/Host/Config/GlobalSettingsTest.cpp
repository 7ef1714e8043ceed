/*
 * Exercises GlobalSettings, which keeps named blocks of Configurable parameters in one
 * settings.xml per settings folder. Each fixture test gets a fresh folder from
 * ScopedSettingsDirectory. Stores read the existing file, replace one block and write the result.
 * They serialize through settings.xml.lock, so concurrent processes and threads lose no block. The
 * tests cover name derivation, partial overrides, corrupt files being moved aside, symlinked
 * settings and lock files, and a lock file the user cannot write.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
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

// A local settings class with two defaulted parameters, used as the stored block throughout.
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
	// Declared after m_settings so that it binds to the folder of an already constructed member.
	const Filesystem::Path& m_folder = m_settings.folder();
};

}  // namespace

TEST(GlobalSettingsName, IsTheQualifiedTypeName)
{
	// The block name is the fully qualified C++ type name, namespaces included.
	EXPECT_EQ(GlobalSettings::settingsName<RoboticsPluginSettings>(), "Kestrova::Robotics::RoboticsPluginSettings");
}

TEST_F(GlobalSettingsTest, StoredValuesReachALaterLoad)
{
	const std::string name = GlobalSettings::settingsName<RoboticsPluginSettings>();
	RoboticsPluginSettings fresh;
	// With nothing stored, load reports false and leaves the defaults in place.
	EXPECT_FALSE(GlobalSettings::load(name, fresh)) << "nothing stored yet";
	EXPECT_EQ(fresh.maxVelDegPerSec.value(), 30.0);

	RoboticsPluginSettings changed;
	changed.maxVelDegPerSec = 90.0;
	ASSERT_TRUE(GlobalSettings::store(name, changed));
	Configurable other;
	Parameter<int> unrelated(&other, "x", 7);
	// A second, unrelated block checks that storing one block keeps the others in the same file.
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
	// The lock file stays behind after a store; any other entry would be a leftover temporary
	// file.
	EXPECT_EQ(names, (std::vector<std::string>{"settings.xml", "settings.xml.lock"})) << "no temporary file is left";
}

TEST_F(GlobalSettingsTest, StoredKeysOverrideOnlyThemselves)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	// A file holding only one of the two keys.
	Filesystem::File(m_folder / "settings.xml")
		.writeAtomically(
			"<propertyfile><property name=\"S\"><param name=\"Robotics/maxVelDegPerSec\">5</param></property></propertyfile>");
	RoboticsPluginSettings settings;
	settings.maxVelMmPerSec = 70.0;
	ASSERT_TRUE(GlobalSettings::load("S", settings));
	EXPECT_EQ(settings.maxVelDegPerSec.value(), 5.0);
	// A key absent from the file keeps the value set in code (70) rather than being reset to its
	// default (50).
	EXPECT_EQ(settings.maxVelMmPerSec.value(), 70.0);
}

TEST_F(GlobalSettingsTest, AnUnreadableFileIsKeptAside)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	// Truncated XML that cannot be parsed.
	Filesystem::File(m_folder / "settings.xml").writeAtomically("<propertyfile><param");
	RoboticsPluginSettings settings;
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(GlobalSettings::load("S", settings));
	EXPECT_EQ(settings.maxVelMmPerSec.value(), 50.0);
	// The store moves the unreadable file to settings.xml.unreadable before writing a fresh one,
	// so the user's text is not lost.
	ASSERT_TRUE(GlobalSettings::store("S", settings));
	EXPECT_EQ(*Filesystem::File(m_folder / "settings.xml.unreadable").readText(), "<propertyfile><param");
	EXPECT_TRUE(GlobalSettings::load("S", settings));

	// A second corrupt file gets a copy of its own: the first one is not replaced.
	Filesystem::File(m_folder / "settings.xml").writeAtomically("<second");
	// The name is taken, so the second corrupt file goes to ".unreadable.2".
	ASSERT_TRUE(GlobalSettings::store("S", settings));
	EXPECT_EQ(*Filesystem::File(m_folder / "settings.xml.unreadable").readText(), "<propertyfile><param");
	EXPECT_EQ(*Filesystem::File(m_folder / "settings.xml.unreadable.2").readText(), "<second");
}

// A settings file kept elsewhere behind a link stays behind the link: stores
// write, and move aside, the file it names.
TEST_F(GlobalSettingsTest, ASettingsFileThatIsALinkStaysOne)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	const Filesystem::Path elsewhere = m_folder.parentPath() / "dotfiles" / "settings.xml";
	ASSERT_TRUE(Filesystem::Directory(elsewhere.parentPath()).create());
	ASSERT_TRUE(Filesystem::File(elsewhere).writeAtomically("<propertyfile><param"));
	const std::string link = (m_folder / "settings.xml").toString();
	// A relative target is resolved from the link's folder, so the target is the dotfiles file
	// created above.
	std::filesystem::create_symlink("../dotfiles/settings.xml", link);

	RoboticsPluginSettings settings;
	settings.maxVelDegPerSec = 12.0;
	Log::ScopedCapture capture(Log::Debug);
	ASSERT_TRUE(GlobalSettings::store("S", settings));
	EXPECT_TRUE(std::filesystem::is_symlink(link));
	// The corrupt copy is made beside the link's target, not beside the link.
	EXPECT_EQ(*Filesystem::File(elsewhere.parentPath() / "settings.xml.unreadable").readText(), "<propertyfile><param");
	ASSERT_TRUE(GlobalSettings::store("T", settings));
	EXPECT_TRUE(std::filesystem::is_symlink(link));
	const auto stored = PropertiesIO::loadFromFile(elsewhere);
	ASSERT_TRUE(stored);
	EXPECT_NE(stored->subProperties("S"), nullptr);
	EXPECT_NE(stored->subProperties("T"), nullptr);

	// A link to nothing is refused rather than replaced by a file.
	std::filesystem::remove(elsewhere.toString());
	// A dangling link makes the store fail and log "which does not exist", instead of writing a
	// regular file in the link's place.
	EXPECT_FALSE(GlobalSettings::store("S", settings));
	EXPECT_TRUE(std::filesystem::is_symlink(link));
	EXPECT_EQ(capture->countContaining("which does not exist"), 1u);
}

// The lock file is opened where it is: a link planted in its place leads nowhere.
TEST_F(GlobalSettingsTest, APlantedLockLinkIsNotFollowed)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	const Filesystem::Path planted = m_folder.parentPath() / "planted";
	// A link where the lock file goes, pointing at a path that does not exist.
	std::filesystem::create_symlink(planted.toString(), (m_folder / "settings.xml.lock").toString());
	RoboticsPluginSettings settings;
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(GlobalSettings::store("S", settings));
	// Following the link while opening the lock would have created its target.
	EXPECT_FALSE(std::filesystem::exists(planted.toString())) << "the link's target was created";
	EXPECT_EQ(capture->countContaining("settings.xml.lock\" cannot be locked: it is a symbolic link"), 1u);
}

// A lock left by another account that the user may read but not write still
// serialises the user's stores: flock needs no write access.
TEST_F(GlobalSettingsTest, ALockFileTheUserCannotWriteDoesNotBlockStores)
{
	ASSERT_TRUE(Filesystem::Directory(m_folder).create());
	RoboticsPluginSettings settings;
	ASSERT_TRUE(GlobalSettings::store("S", settings));
	const std::string lock = (m_folder / "settings.xml.lock").toString();
	// Read-only for everyone. A non-root user is bound by this, so a successful store shows that
	// locking needs no write access.
	ASSERT_EQ(::chmod(lock.c_str(), 0444), 0);
	if (::geteuid() != 0)
	{
		EXPECT_TRUE(GlobalSettings::store("T", settings));
		return;
	}
	// Root may write any file: the store runs as an unprivileged account that owns
	// the settings folder but not the lock.
	const uid_t nobody = 65534;
	// The unprivileged child must be able to traverse the folders above the settings folder.
	for (const Filesystem::Path& folder : {m_folder.parentPath().parentPath(), m_folder.parentPath()})
		ASSERT_EQ(::chmod(folder.toString().c_str(), 0755), 0);
	ASSERT_EQ(::chown(m_folder.toString().c_str(), nobody, nobody), 0);
	ASSERT_EQ(::chown((m_folder / "settings.xml").toString().c_str(), nobody, nobody), 0);
	const pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		// The group is changed first because after setuid the process no longer has the privilege
		// to change it. _exit skips the test framework's cleanup in the forked copy.
		if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
			::_exit(2);
		::_exit(GlobalSettings::store("T", settings) ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	// Exit code 0 means the store succeeded; 1 means it failed, and 2 means the privileges could
	// not be dropped.
	EXPECT_EQ(WEXITSTATUS(status), 0);
	const auto stored = PropertiesIO::loadFromFile(m_folder / "settings.xml");
	ASSERT_TRUE(stored);
	EXPECT_NE(stored->subProperties("T"), nullptr);
}

TEST_F(GlobalSettingsTest, StoresOfSeveralProcessesAtOnceLoseNoBlock)
{
	// Each child stores its own block "process<p>" at the same moment; afterwards every block must
	// be present with value p.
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
		// The last store of each thread wins, e.g. thread 2 ends at 2*100+9 = 209.
		EXPECT_EQ(value.value(), t * 100 + 9);
	}
}
