#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Host/Core/Log.h"
#include "Host/Core/ResourceRepository.h"
#include "Source/Common/Common.h"
#include "Source/Common/IO.h"
#include "Source/Common/PathHandlerRegistry.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// The resource directory is computed once per process, so the core library's
// location is moved into a temporary installation before any test runs:
// <root>/lib/libKestrovaLib.so gives <root>/resources/robotics.
class InstallationEnvironment : public ::testing::Environment
{
public:
	// The empty .so file only marks the library location. secret.txt lies under resources but
	// outside resources/robotics, so reaching it always means leaving the resource directory.
	void SetUp() override
	{
		root = std::make_unique<Testing::TemporaryDirectory>();
		root->write("lib/libKestrovaLib.so", "");
		root->write("resources/robotics/Robots/arm.urdf", "<robot name=\"arm\"/>");
		root->write("resources/secret.txt", "outside");
		// Links inside the resource directory that lead out of it.
		std::filesystem::create_symlink(
			(root->path() / "resources/secret.txt").toString(), (root->path() / "resources/robotics/leak.txt").toString());
		std::filesystem::create_directory_symlink(
			(root->path() / "resources").toString(), (root->path() / "resources/robotics/up").toString());
		::setenv("KESTROVA_LIBRARY_PATH_KestrovaLib", (root->path() / "lib/libKestrovaLib.so").toString().c_str(), 1);
	}
	// root is static, so resourceDirectory() is valid only between this environment's SetUp and
	// TearDown.
	void TearDown() override
	{
		::unsetenv("KESTROVA_LIBRARY_PATH_KestrovaLib");
		root.reset();
	}

	// Static so that the free helper resourceDirectory() can reach the installation without a
	// fixture.
	static std::unique_ptr<Testing::TemporaryDirectory> root;
};

std::unique_ptr<Testing::TemporaryDirectory> InstallationEnvironment::root;
::testing::Environment* const installation = ::testing::AddGlobalTestEnvironment(new InstallationEnvironment);

Filesystem::Path resourceDirectory()
{
	return InstallationEnvironment::root->path() / "resources" / "robotics";
}

// A repository named RoboticsData holding one URDF; contains and query look names up in the map,
// and query returns nullopt for any unknown name.
class FakeRoboticsData : public Resource::Repository
{
public:
	std::string name() const override { return "RoboticsData"; }
	bool contains(const std::string_view& resourceName) const override
	{
		return m_resources.count(std::string(resourceName)) > 0;
	}
	std::optional<ByteBuffer> query(const std::string_view& resourceName) const override
	{
		auto entry = m_resources.find(std::string(resourceName));
		if (entry == m_resources.end())
			return std::nullopt;
		return ByteBuffer::fromString(entry->second);
	}

private:
	std::map<std::string, std::string> m_resources{{"Robots/franka/panda_arm.urdf", "<robot name=\"panda\"/>"}};
};

std::string text(const std::optional<ByteBuffer>& bytes)
{
	return bytes ? bytes->toString() : "<none>";
}

// When the library's own embedded repository is linked in, it was registered
// first and answers for "RoboticsData"; the fake serves only when it is absent.
std::string embeddedUrdfName()
{
	const std::string fakeName = "Robots/franka/panda_arm.urdf";
	return Resource::contains("RoboticsData", fakeName) ? fakeName : "Robots/franka/franka_description/urdf/panda_arm.urdf";
}

class PathHandlers : public ::testing::Test
{
protected:
	// Swapping moves the existing handlers into m_savedHandlers and leaves the registry empty, so
	// the defaults are registered onto nothing and registrations made by a test do not outlive it.
	// TearDown swaps the saved list back after removing the repository.
	void SetUp() override
	{
		m_savedHandlers.swap(IO::PathHandlerRegistry::pathHandlers);
		IO::registerDefaultPathHandlers();
		Resource::addRepository(&m_repository);
	}
	void TearDown() override
	{
		Resource::removeRepository(&m_repository);
		IO::PathHandlerRegistry::pathHandlers.swap(m_savedHandlers);
	}

	FakeRoboticsData m_repository;
	Testing::TemporaryDirectory m_files;

private:
	std::vector<IO::PathHandler> m_savedHandlers;
};

}  // namespace

// Both the IO-qualified and the unqualified function must agree with the directory the environment
// prepared.
TEST_F(PathHandlers, ResourceDirectoryIsTwoComponentsAboveTheCoreLibrary)
{
	EXPECT_EQ(IO::roboticResourcesPath(), resourceDirectory());
	EXPECT_EQ(roboticResourcesPath(), resourceDirectory());
}

TEST_F(PathHandlers, ReadAndResolveEachKindOfPath)
{
	auto plainFile = m_files.write("plain.txt", "plain content");
	std::string embeddedUrdf = text(Resource::query("RoboticsData", embeddedUrdfName()));
	ASSERT_NE(embeddedUrdf.find("<robot"), std::string::npos);
	struct Case
	{
		std::string path;
		std::string expectedContent;
		std::optional<Filesystem::Path> expectedFile;
	};
	std::vector<Case> cases = {
		{"rob://Robots/arm.urdf", "<robot name=\"arm\"/>", resourceDirectory() / "Robots/arm.urdf"},
		{"rob://Robots/x.urdf", "<none>", resourceDirectory() / "Robots/x.urdf"},
		{"rob://Robots/rob://arm.urdf", "<robot name=\"arm\"/>", resourceDirectory() / "Robots/arm.urdf"},
		{"robres://" + embeddedUrdfName(), embeddedUrdf, std::nullopt},
		{"robres://Robots/none.urdf", "<none>", std::nullopt},
		{plainFile.toString(), "plain content", plainFile},
		{(m_files.path() / "missing.txt").toString(), "<none>", std::nullopt},
		{":/icons/robot.png", "<none>", std::nullopt},
	};
	// Capturing from Debug up means any log line at all fails the check after the loop.
	Log::ScopedCapture capture(Log::Debug);
	for (const auto& c : cases)
	{
		EXPECT_EQ(text(IO::readFile(c.path)), c.expectedContent) << c.path;
		EXPECT_EQ(IO::resolvePathToFilesystem(c.path), c.expectedFile) << c.path;
	}
	EXPECT_TRUE(capture->records().empty()) << "missing files and unknown resources are not logged";
}

// The working directory changes only around the resolve and the read, and is restored before any
// ASSERT can end the test early.
TEST_F(PathHandlers, RelativePlainPathsResolveToAbsolutePaths)
{
	std::filesystem::path previous = std::filesystem::current_path();
	std::filesystem::current_path(m_files.path().toString());
	m_files.write("sub/relative.txt", "relative");
	auto resolved = IO::resolvePathToFilesystem("sub/relative.txt");
	auto content = IO::readFile("sub/relative.txt");
	std::filesystem::current_path(previous);
	ASSERT_TRUE(resolved);
	EXPECT_TRUE(resolved->isAbsolute());
	EXPECT_EQ(*resolved, (m_files.path() / "sub/relative.txt").makeAbsolute());
	EXPECT_EQ(text(content), "relative");
}

// Each path must fail both read and resolve and leave exactly two warnings, the first naming the
// path. The paths escape through .., an absolute path after the prefix, a repeated prefix, a file
// link and a directory link.
TEST_F(PathHandlers, RobPathsThatLeaveTheResourceDirectoryAreRefused)
{
	for (std::string path : {"rob://../secret.txt", "rob://../../resources/secret.txt", "rob://Robots/../../secret.txt",
			 "rob:///etc/passwd", "rob://rob://../secret.txt", "rob://leak.txt", "rob://up/secret.txt"})
	{
		Log::ScopedCapture capture(Log::Debug);
		EXPECT_FALSE(IO::readFile(path)) << path;
		EXPECT_FALSE(IO::resolvePathToFilesystem(path)) << path;
		auto warnings = capture->texts(Log::Warning, "");
		ASSERT_EQ(warnings.size(), 2u) << path;
		EXPECT_NE(warnings[0].find("leads outside the robotics resource directory"), std::string::npos) << warnings[0];
		EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
	}
	// A .. that stays inside the directory is still accepted.
	EXPECT_EQ(text(IO::readFile("rob://Robots/../Robots/arm.urdf")), "<robot name=\"arm\"/>");

	// Without a known installation the directory is relative: nothing resolves against the working folder.
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(IO::resourceFileIn(Filesystem::Path("resources/robotics"), "rob://Robots/arm.urdf"));
	EXPECT_EQ(capture->countContaining("is not an absolute path"), 1u);
}

// A link inside the directory that another process keeps turning between a file
// inside and one outside: whatever a read finds, it never returns the outside file.
TEST_F(PathHandlers, ALinkSwappedBetweenCheckAndOpenNeverLeadsOut)
{
	// Races 40000 reads against a thread that keeps replacing swap.txt with a link to either the
	// arm URDF or ../secret.txt.
	const std::filesystem::path directory = resourceDirectory().toString();
	std::atomic<bool> stop{false};
	std::thread swapper([&] {
		for (int turn = 0; !stop.load(); ++turn)
		{
			// Alternating two temporary names lets create_symlink succeed on every turn, because
			// rename has already moved the previous link onto swap.txt.
			const std::filesystem::path next = directory / ("swap.next" + std::to_string(turn % 2));
			std::filesystem::create_symlink(turn % 2 ? "../secret.txt" : "Robots/arm.urdf", next);
			std::filesystem::rename(next, directory / "swap.txt");
		}
	});
	Log::ScopedCapture capture(Log::Error);
	int inside = 0;
	int outside = 0;
	for (int read = 0; read < 40000; ++read)
	{
		const std::string content = text(IO::readFile("rob://swap.txt"));
		inside += content == "<robot name=\"arm\"/>";
		outside += content == "outside";
	}
	stop = true;
	swapper.join();
	std::filesystem::remove(directory / "swap.txt");
	// No read may ever return the outside content, and at least one must have seen the inside
	// file, so the race did not end in refusals only.
	EXPECT_EQ(outside, 0);
	EXPECT_GT(inside, 0);
}

TEST_F(PathHandlers, FirstOfSeveralClaimingHandlersWinsWithAWarning)
{
	IO::registerDefaultPathHandlers();
	IO::registerPathHandler(IO::PathHandler{
		"Late",
		[](const std::string& path) { return path.rfind("rob://", 0) == 0; },
		[](const std::string&) { return std::optional<Filesystem::Path>("/late"); },
		[](const std::string&) { return std::optional<ByteBuffer>(ByteBuffer::fromString("late")); },
	});

	Log::ScopedCapture capture(Log::Debug);
	EXPECT_EQ(text(IO::readFile("rob://Robots/arm.urdf")), "<robot name=\"arm\"/>");
	EXPECT_EQ(capture->texts(Log::Warning, ""),
		(std::vector<std::string>{"Conflicting path handlers, taking the first one", "RoboticData", "RoboticData", "Late"}));

	// Clearing the sink between steps keeps each step's warnings apart.
	capture.sink().clear();
	EXPECT_EQ(IO::resolvePathToFilesystem("rob://Robots/x.urdf"), resourceDirectory() / "Robots/x.urdf");
	// Resolving meets the same three claimants and warns the same four times.
	EXPECT_EQ(capture->texts(Log::Warning, "").size(), 4u);

	capture.sink().clear();
	EXPECT_EQ(text(IO::readFile("robres://" + embeddedUrdfName())), text(Resource::query("RoboticsData", embeddedUrdfName())));
	EXPECT_EQ(capture->texts(Log::Warning, ""),
		(std::vector<std::string>{"Conflicting path handlers, taking the first one", "RoboticResources", "RoboticResources"}));
}

// Resolving a ":/" path returns nothing without calling any handler's match function, while
// reading one does go through the handlers, here the catch-all that returns "x".
TEST_F(PathHandlers, ResolvingCompiledInResourcePathsAsksNoHandler)
{
	int asked = 0;
	IO::registerPathHandler(IO::PathHandler{
		"Everything",
		[&asked](const std::string&) {
			++asked;
			return true;
		},
		[](const std::string&) { return std::optional<Filesystem::Path>("/x"); },
		[](const std::string&) { return std::optional<ByteBuffer>(ByteBuffer::fromString("x")); },
	});
	EXPECT_FALSE(IO::resolvePathToFilesystem(":/icons/robot.png"));
	EXPECT_EQ(asked, 0);
	EXPECT_EQ(text(IO::readFile(":/icons/robot.png")), "x");
	EXPECT_EQ(asked, 1);
}
