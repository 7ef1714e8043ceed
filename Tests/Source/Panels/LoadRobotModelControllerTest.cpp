/*
 * Tests how the load-robot-model panel fills its fields from a chosen folder, which files it
 * picks, what it logs, and what computing adds to the window. Each case builds a
 * LoadRobotModelAlgorithm and wraps it in a LoadPanel. It then sets one parameter on the algorithm
 * and calls onParameterChanged with that parameter's name, in that order, so the controller reacts
 * to a value that is already stored. Files are written into a TemporaryDirectory, and expand puts
 * that folder's path into the table's texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Core/Directory.h"
#include "Host/Core/Log.h"
#include "Host/Gui/MainWindow.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/Panels/LoadRobotModelController.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Tests/Source/Panels/StreamPanelFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// Makes the protected onCompute and onParameterChanged public so the tests can call them directly,
// and inherits the constructors unchanged.
class LoadPanel : public LoadRobotModelController
{
public:
	using LoadRobotModelController::LoadRobotModelController;
	using LoadRobotModelController::onCompute;
	using LoadRobotModelController::onParameterChanged;
};

/// "<dir>" in a text stands for the test's folder.
std::string expand(const std::string& text, const std::string& directory)
{
	std::string result = text;
	// Each pass replaces the first "<dir>" left (5 characters). For example, with dir "/tmp/x" the
	// text "<dir>/arm.srdf" becomes "/tmp/x/arm.srdf".
	for (size_t at; (at = result.find("<dir>")) != std::string::npos;)
		result.replace(at, 5, directory);
	return result;
}

using LoadRobotModelPanel = Robotics::Testing::StreamPanelTest;

}  // namespace

TEST_F(LoadRobotModelPanel, FillsOnlyEmptyFieldsFromTheChosenFolder)
{
	struct Row
	{
		const char* name;
		std::vector<std::string> files;
		std::string typedUrdf;  // before the change
		std::string changed;  // the parameter the user set
		std::string value;
		std::string prefix, urdf, srdf, robotName;  // afterwards
	};
	// The URDF is the first by name ("b.urdf" and "a.urdf" give "a.urdf"), and the robot name is
	// its stem ("a"). Upper-case extensions, a relative folder or a change to Group leave every
	// field empty, and an already typed URDF is kept and names the robot "mine".
	const Row rows[] = {
		{"folder with one pair", {"arm.urdf", "arm.srdf", "notes.txt"}, "", "Prefix", "<dir>", "<dir>", "arm.urdf", "arm.srdf",
			"arm"},
		{"a file chosen as folder", {"arm.urdf", "arm.srdf"}, "", "Prefix", "<dir>/arm.srdf", "<dir>", "arm.urdf", "arm.srdf",
			"arm"},
		{"absolute URDF without folder", {"arm.urdf", "arm.srdf"}, "", "URDF", "<dir>/arm.urdf", "<dir>", "arm.urdf", "arm.srdf",
			"arm"},
		{"absolute SRDF without folder", {"b.urdf", "a.urdf", "arm.srdf"}, "", "SRDF", "<dir>/arm.srdf", "<dir>", "a.urdf",
			"arm.srdf", "a"},
		{"extensions differ in case", {"ARM.URDF", "arm.Srdf"}, "", "Prefix", "<dir>", "<dir>", "", "", ""},
		{"a typed URDF stays", {"arm.urdf", "arm.srdf"}, "mine.urdf", "Prefix", "<dir>", "<dir>", "mine.urdf", "arm.srdf",
			"mine"},
		{"relative folder", {"arm.urdf", "arm.srdf"}, "", "Prefix", "relative/folder", "relative/folder", "", "", ""},
		{"empty folder field", {"arm.urdf", "arm.srdf"}, "", "Group", "manipulator", "", "", "", ""},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		Kestrova::Testing::TemporaryDirectory folder;
		const std::string dir = folder.path().toString();
		for (const auto& file : row.files)
			folder.write(file, "<robot/>");
		LoadRobotModelAlgorithm algorithm;
		LoadPanel panel(&algorithm);
		// The typed URDF is set before the change, so a filled field is present when the
		// controller looks for empty ones.
		algorithm.urdf.setValue(row.typedUrdf);
		// Only the parameter named in the row receives the expanded value; Group takes its text as
		// it is, because it holds no path.
		if (row.changed == "Prefix")
			algorithm.prefix.setValue(expand(row.value, dir));
		else if (row.changed == "URDF")
			algorithm.urdf.setValue(expand(row.value, dir));
		else if (row.changed == "SRDF")
			algorithm.srdf.setValue(expand(row.value, dir));
		else
			algorithm.group.setValue(row.value);
		panel.onParameterChanged(row.changed);
		// Prefixes are compared as normalized paths, so a file chosen as the folder
		// ("<dir>/arm.srdf") can be expected to end up as "<dir>".
		EXPECT_EQ(
			Filesystem::Path(algorithm.prefix.value()).normalized(), Filesystem::Path(expand(row.prefix, dir)).normalized());
		EXPECT_EQ(algorithm.urdf.value(), row.urdf);
		EXPECT_EQ(algorithm.srdf.value(), row.srdf);
		EXPECT_EQ(algorithm.name.value(), row.robotName);
	}
}

TEST_F(LoadRobotModelPanel, FilesPairedAsTheFirstOfTheirKindButNamedDifferentlyAreWarnedAbout)
{
	// The capture covers both blocks below, so the counts are totals across all three parameter
	// changes.
	Log::ScopedCapture log(Log::Info);
	Kestrova::Testing::TemporaryDirectory folder;
	for (const char* file : {"panda_arm.urdf", "panda_arm.srdf", "panda_arm_hand.urdf", "panda_arm_hand.srdf"})
		folder.write(file, "<robot/>");
	const std::string warning = "were paired as the first of their kind in the folder, but their names differ";
	{
		LoadRobotModelAlgorithm algorithm;
		LoadPanel panel(&algorithm);
		// Only an absolute URDF is given, so the folder comes from it, and the SRDF is the
		// folder's first by name even though its name differs.
		algorithm.urdf.setValue(folder.path().toString() + "/panda_arm_hand.urdf");
		panel.onParameterChanged("URDF");
		EXPECT_EQ(algorithm.srdf.value(), "panda_arm.srdf") << "the folder's first SRDF, whatever the URDF";
		EXPECT_EQ(log->countContaining(warning), 1u);
		algorithm.group.setValue("hand");
		panel.onParameterChanged("Group");
		EXPECT_EQ(log->countContaining(warning), 1u) << "said once, when the pair was made";
	}
	// A second algorithm picks the folder itself; both first files are named panda_arm, so the
	// warning count stays at 1.
	LoadRobotModelAlgorithm algorithm;
	LoadPanel panel(&algorithm);
	algorithm.prefix.setValue(folder.path().toString());
	panel.onParameterChanged("Prefix");
	EXPECT_EQ(algorithm.urdf.value(), "panda_arm.urdf");
	EXPECT_EQ(algorithm.srdf.value(), "panda_arm.srdf");
	EXPECT_EQ(log->countContaining(warning), 1u) << "files of one name are no cause for a warning";
}

TEST_F(LoadRobotModelPanel, FindsFilesByExactExtensionInAnAbsoluteFolderOnly)
{
	Kestrova::Testing::TemporaryDirectory folder;
	folder.write("z.urdf", "");
	folder.write("b.urdf", "");
	// Writing a file inside "a.urdf" makes it a folder, which findFile has to pass over even
	// though it sorts first.
	folder.write("a.urdf/inner.txt", "");
	auto found = LoadRobotModelController::findFile(Filesystem::Directory(folder.path()), "urdf");
	ASSERT_TRUE(found.has_value());
	EXPECT_EQ(found->name(), "b.urdf") << "the first by name; a folder named like a file is no candidate";
	EXPECT_FALSE(LoadRobotModelController::findFile(Filesystem::Directory(folder.path()), "URDF"));
	EXPECT_FALSE(LoadRobotModelController::findFile(Filesystem::Directory(Filesystem::Path("relative")), "urdf"));
}

TEST_F(LoadRobotModelPanel, AChosenFolderIsLoadedAndShownInManageRobotStream)
{
	// The Panda descriptions of the repository: panda_arm.* come first by name.
	const Filesystem::Path folder =
		Filesystem::Path(KESTROVA_SOURCE_DIR) / "resources/robotics/Robots/franka/franka_description/urdf";
	ASSERT_TRUE(folder.isDirectory()) << folder.toString();
	MainWindow window;
	struct Run
	{
		std::string prefix;
		size_t streams;
	};
	// Both runs share one window, so the data model's size is a running total: the missing folder
	// must come first and add nothing (0), then the real folder adds the one stream (1).
	for (const Run& run : {Run{"/no/such/folder", 0}, Run{folder.toString(), 1}})
	{
		SCOPED_TRACE(run.prefix);
		LoadRobotModelAlgorithm algorithm;
		LoadPanel panel(&algorithm);
		panel.setApplicationController(&window);
		algorithm.prefix.setValue(run.prefix);
		panel.onParameterChanged("Prefix");
		panel.onCompute();
		// Computing finishes through posted events, so they are processed before the window is
		// checked.
		processEvents(50);
		ASSERT_EQ(window.dataModel().size(), run.streams);
		EXPECT_EQ(panel.closeRequested(), run.streams == 1);
		EXPECT_EQ(window.findChildren<ManageRobotStreamController*>().size(), static_cast<int>(run.streams));
	}
	// The stream's name is built from the first URDF's stem, "panda_arm".
	EXPECT_EQ(window.dataModel().all()[0]->name(), "panda_arm Control Stream");
}
