#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenuBar>
#include <QTabWidget>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Threading/RunOnMainThread.h"

#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

class Noop : public Algorithm
{
public:
	void compute() override { setStatus(Success); }
};

class TestFactory : public AlgorithmFactory
{
public:
	TestFactory()
		: AlgorithmFactory("Test", true)
	{
		Descriptor d;
		d.id = "Test.Noop";
		d.title = "Tools;Do Nothing";
		d.create = [](const DataList& inputs) -> std::unique_ptr<Algorithm> {
			if (!inputs.empty())
				return nullptr;
			auto algorithm = std::make_unique<Noop>();
			algorithm->setFactoryInfo({"Test.Noop", "Do Nothing", inputs});
			return algorithm;
		};
		d.compatible = [](const DataList& inputs) { return inputs.empty(); };
		registerDescriptor(std::move(d));
	}
};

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
				ASSERT_EQ(menu->actions().size(), 1);
				EXPECT_EQ(menu->actions()[0]->text(), "Do Nothing");
				menu->actions()[0]->trigger();
			}
		EXPECT_TRUE(foundTools);
		EXPECT_EQ(window.openPanelCount(), 1);
		EXPECT_EQ(window.findChild<QTabWidget*>()->tabText(0), "Do Nothing");

		window.dataModel().add(new Data("Volume"));
		QCoreApplication::processEvents();
		auto* list = window.findChild<QListWidget*>();
		ASSERT_EQ(list->count(), 1);
		EXPECT_EQ(list->item(0)->text(), "Volume");
		list->item(0)->setSelected(true);
		EXPECT_EQ(window.selection().size(), 1u);
	}
	FactoryRegistry::get().removeAlgorithmFactory(&factory);
	QtHelpers::setMainThreadDispatcher({});
}
