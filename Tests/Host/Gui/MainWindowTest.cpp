/*
 * Drives a MainWindow through five things: the algorithm menus built from a registered factory,
 * the panel that a triggered entry opens, the data list and selection, warnings about a refused
 * selection, status-bar messages, and the framing of a new drawing in the 3D view. Each test first
 * gets the Qt application and installs the Qt main-thread dispatcher. Tests that need menus also
 * add TestFactory to the global FactoryRegistry. The window lives in an inner block, so it is
 * destroyed before the factory is removed and before the dispatcher is reset to empty.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Geometry/Mesh.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/LogView.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Threading/RunOnMainThread.h"

#include "Tests/TestSupport/ProcessEventsUntil.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

// An algorithm whose compute only reports Success, so triggering its menu entry opens a panel
// without doing any work.
class Noop : public Algorithm
{
public:
	void compute() override { setStatus(Success); }
};

class TestFactory : public AlgorithmFactory
{
public:
	// Registers two descriptors. The part of each title after the semicolon is the entry text in
	// the "Tools" menu, as the first test's check of "Do Nothing" shows.
	TestFactory()
		: AlgorithmFactory("Test", true)
	{
		Descriptor d;
		d.id = "Test.Noop";
		d.title = "Tools;Do Nothing";
		d.create = [](const DataList& inputs) -> std::unique_ptr<Algorithm> {
			// Matches compatible: any input yields null, so Noop runs only on an empty selection.
			if (!inputs.empty())
				return nullptr;
			auto algorithm = std::make_unique<Noop>();
			algorithm->setFactoryInfo({"Test.Noop", "Do Nothing", inputs});
			return algorithm;
		};
		d.compatible = [](const DataList& inputs) { return inputs.empty(); };
		registerDescriptor(std::move(d));

		Descriptor picky;
		picky.id = "Test.Picky";
		picky.title = "Tools;Needs A Volume";
		// Picky never creates anything and is never compatible, so triggering it always takes the
		// refusal path.
		picky.create = [](const DataList&) -> std::unique_ptr<Algorithm> { return nullptr; };
		picky.compatible = [](const DataList&) { return false; };
		registerDescriptor(std::move(picky));
		// This phrase appears after "it needs" in the warnings that the second test expects.
		describeInputs("Test.Picky", "exactly one volume");
	}
};

// Returns the first action with the given text in a menu-bar menu with the given title, or null
// when none matches. The tests use it to reach an entry without depending on menu order.
QAction* menuEntry(MainWindow& window, const QString& menuTitle, const QString& entry)
{
	for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
		if (menu->title() == menuTitle)
			for (QAction* action : menu->actions())
				if (action->text() == entry)
					return action;
	return nullptr;
}

}  // namespace

TEST(MainWindow, MenusPanelsAndDataList)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	TestFactory factory;
	FactoryRegistry::get().addAlgorithmFactory(&factory);
	{
		MainWindow window;
		QList<QMenu*> menus = window.menuBar()->findChildren<QMenu*>();
		bool foundTools = false;
		for (QMenu* menu : menus)
			if (menu->title() == "Tools")
			{
				foundTools = true;
				// Both descriptors of TestFactory appear, with Noop's entry first.
				ASSERT_EQ(menu->actions().size(), 2);
				EXPECT_EQ(menu->actions()[0]->text(), "Do Nothing");
				// Nothing is selected yet, so the empty input list passes Noop's compatible and
				// create, and one panel opens.
				menu->actions()[0]->trigger();
			}
		EXPECT_TRUE(foundTools);
		// The menu is rebuilt from the factories: the test factory's second entry sits beside the first.
		EXPECT_NE(menuEntry(window, "Tools", "Needs A Volume"), nullptr);
		EXPECT_EQ(window.openPanelCount(), 1);
		EXPECT_EQ(window.findChild<QTabWidget*>()->tabText(0), "Do Nothing");

		window.dataModel().add(new Data("Volume"));
		// The list is refreshed from queued events, so they run before the items are counted.
		QCoreApplication::processEvents();
		auto* list = window.findChild<QListWidget*>();
		ASSERT_EQ(list->count(), 1);
		EXPECT_EQ(list->item(0)->text(), "Volume");
		list->item(0)->setSelected(true);
		EXPECT_EQ(window.selection().size(), 1u);
	}
	// By now the window is already destroyed, so no live window is left with menus built from the
	// removed factory.
	FactoryRegistry::get().removeAlgorithmFactory(&factory);
	QtHelpers::setMainThreadDispatcher({});
}

TEST(MainWindow, AnAlgorithmThatRefusesTheSelectionSaysWhatItNeeds)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	// Captures the log for the test's scope, so log->contains can find the warning that the window
	// writes.
	Log::ScopedCapture log(Log::Info);
	TestFactory factory;
	FactoryRegistry::get().addAlgorithmFactory(&factory);
	{
		MainWindow window;
		Data* mesh = new Data("Mesh");
		window.dataModel().add(mesh);
		window.dataModel().add(new Data("Points"));
		// Selects both items, so the warning below reports a count of 2 and quotes each name in
		// list order.
		window.setSelection(window.dataModel().all());
		ASSERT_EQ(window.selection().size(), 2u);

		QAction* picky = menuEntry(window, "Tools", "Needs A Volume");
		ASSERT_NE(picky, nullptr);
		picky->trigger();
		// A refused selection opens no panel at all.
		EXPECT_EQ(window.openPanelCount(), 0);
		const std::string expected =
			"\"Needs A Volume\" cannot run on the selection: it needs exactly one volume; the selection holds 2 items: "
			"\"Mesh\", \"Points\".";
		EXPECT_TRUE(log->contains(Log::Warning, "MainWindow", expected));
		// The log view fills through queued events, so the test waits for a row before reading the
		// last one.
		ASSERT_TRUE(Testing::processEventsUntil([&] { return window.logView()->rowCount() > 0; }));
		EXPECT_EQ(window.logView()->text(window.logView()->rowCount() - 1).toStdString(), expected);

		// The selection survives a change of the data model.
		window.setSelection(DataList(mesh));
		// Adding data rebuilds the list through queued events, so the test waits for three rows
		// before checking that the selection is still the mesh alone.
		window.dataModel().add(new Data("Later"));
		ASSERT_TRUE(Testing::processEventsUntil([&] { return window.findChild<QListWidget*>()->count() == 3; }));
		ASSERT_EQ(window.selection().size(), 1u);
		EXPECT_EQ(window.selection()[0], mesh);

		window.setSelection(DataList());
		// With an empty selection the warning ends with "nothing is selected." in place of a count
		// and names.
		menuEntry(window, "Tools", "Needs A Volume")->trigger();
		EXPECT_TRUE(log->contains(Log::Warning, "MainWindow",
			"\"Needs A Volume\" cannot run on the selection: it needs exactly one volume; nothing is selected."));
	}
	FactoryRegistry::get().removeAlgorithmFactory(&factory);
	QtHelpers::setMainThreadDispatcher({});
}

TEST(MainWindow, WarningsAndErrorsShowInTheStatusBarForAWhile)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	Log::ScopedCapture quiet(Log::Info);
	{
		MainWindow window;
		// A short timeout, so the later wait for the cleared message ends quickly.
		window.setProblemMessageTimeout(200);
		Log::log(Log::Warning, "Motion", "The speeds must be greater than 0");
		Log::log(Log::Info, "Motion", "all is well");
		// The Info message that follows must not replace the warning: the expected text is the
		// warning, shown as "Warning [Source]: text".
		ASSERT_TRUE(Testing::processEventsUntil([&] { return !window.statusBar()->currentMessage().isEmpty(); }));
		EXPECT_EQ(window.statusBar()->currentMessage(), "Warning [Motion]: The speeds must be greater than 0")
			<< "information does not replace the warning";
		ASSERT_TRUE(Testing::processEventsUntil([&] { return window.statusBar()->currentMessage().isEmpty(); }))
			<< "the message goes after its time";

		// With an empty source the expected text has no bracketed part, and only the first line
		// reaches the status bar. The log view keeps both lines.
		Log::log(Log::Error, "", "Could not connect\nsecond line");
		ASSERT_TRUE(Testing::processEventsUntil([&] { return !window.statusBar()->currentMessage().isEmpty(); }));
		EXPECT_EQ(window.statusBar()->currentMessage(), "Error: Could not connect");
		const LogView* view = window.logView();
		EXPECT_EQ(view->text(view->rowCount() - 1).toStdString(), "Could not connect\nsecond line");
	}
	QtHelpers::setMainThreadDispatcher({});
}

TEST(MainWindow, NewDataIsFramedInThe3DView)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	{
		MainWindow window;
		window.resize(1000, 700);
		ImageView3D* view = window.display()->view3D(0);
		ASSERT_NE(view, nullptr);
		view->setCamera(GL::Camera());  // the user has looked elsewhere

		// The panel of new data draws it (as a robot's panel draws the robot it
		// creates) in the same turn of the event loop that adds it.
		const std::vector<Eigen::Vector3d> corners = {{2000, 0, 0}, {2200, 0, 0}, {2000, 200, 0}, {2000, 0, 300}};
		// Four corners and four triangles make a tetrahedron whose box spans x 2000..2200, y
		// 0..200 and z 0..300, so its centre is (2100, 100, 150).
		auto mesh = Mesh::createFromArrays(corners, {}, {}, {}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}});
		GlMesh drawn(mesh.get());
		window.dataModel().add(new Data("Robot"));
		view->volumeView()->addObject(&drawn);
		const Eigen::Vector3d centre(2100, 100, 150);
		// The drawing has been added but events have not run yet, so the target must still be more
		// than 1000 from that centre.
		EXPECT_GT((view->camera().target() - centre).norm(), 1000.0) << "framed once the new drawing is there, not before";
		// One pass of the event loop lets the queued framing run and centre the camera on the box.
		QCoreApplication::processEvents();
		EXPECT_LT((view->camera().target() - centre).norm(), 1e-6);
		EXPECT_GT(view->camera().distance(), 200.0) << "the whole drawing in view";
		// Removed before drawn goes out of scope, so the view is not left with the local GlMesh.
		view->volumeView()->removeObject(&drawn);
	}
	QtHelpers::setMainThreadDispatcher({});
}
