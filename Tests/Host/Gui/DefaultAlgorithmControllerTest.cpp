/*
 * Tests of the generated parameter panel and of the Qt main-thread dispatcher. SampleAlgorithm has
 * one parameter of each kind, with attributes, to check which editor each gets and when edited
 * values reach the algorithm. ProducingAlgorithm makes counted outputs and ends as told, to check
 * what a compute adds to the main window's data model and what the result label says. The
 * dispatcher tests check that runOnMainThread tasks wait for the Qt event loop and then run on the
 * GUI thread in posting order.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Core/Log.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Threading/RunOnMainThread.h"

#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

// compute only counts its calls, so a test can tell whether the panel's compute button reached it.
class SampleAlgorithm : public Algorithm
{
public:
	SampleAlgorithm()
	{
		// The comma-separated values become the combo box items, three of them here, with
		// "Control" at index 2.
		mode.setAttribute("values", "Simulated, State, Control");
		mode.setParamType(PropertiesDetail::EnumChoice);
		secret.setAttribute("hidden", "true");
		fixed.setAttribute("read-only", "true");
		// Only the shown label changes: editors are still looked up by the parameter name
		// "maxSpeed".
		speed.setLabel("Speed (mm/s)");
	}
	void compute() override
	{
		++computed;
		setStatus(Success);
	}

	Parameter<bool> enabled{this, "enabled", false};
	Parameter<int> mode{this, "mode", 0};
	Parameter<std::string> secret{this, "secret", "x"};
	Parameter<double> fixed{this, "fixed", 1.5};
	Parameter<double> speed{this, "maxSpeed", 10.0};
	int computed = 0;
};

/// An output that counts how many of its kind exist.
class CountedData : public Data
{
public:
	explicit CountedData(const std::string& name)
		: Data(name)
	{
		++alive;
	}
	~CountedData() override { --alive; }
	// Tests compare against a saved count rather than zero, because outputs already handed to the
	// data model stay alive.
	static inline int alive = 0;
};

/// Makes two outputs (one without a name) and ends as the test says.
class ProducingAlgorithm : public Algorithm
{
public:
	enum class Ending
	{
		Success,
		Failure,
		Exception
	};
	void compute() override
	{
		if (ending == Ending::Exception)
			throw std::runtime_error("the device is gone");
		setStatus(ending == Ending::Success ? Success : Error);
	}
	OwningDataList takeOutput() override
	{
		OwningDataList output;
		// The empty name makes the panel name this output after the algorithm.
		output.add(std::make_unique<CountedData>(""));
		output.add(std::make_unique<CountedData>("Named Output"));
		return output;
	}
	Ending ending = Ending::Success;
};

}  // namespace

TEST(DefaultAlgorithmController, ComputeHandsTheOutputsToTheDataModelAndSaysWhatItDid)
{
	Testing::qtApplication();
	Log::ScopedCapture log(Log::Info);
	MainWindow window;
	ProducingAlgorithm algorithm;
	// "Producing" is the name used for the unnamed output and in the logged error.
	algorithm.setFactoryInfo({"Test.Producing", "Producing", {}});
	DefaultAlgorithmController panel(&algorithm);
	panel.setApplicationController(&window);
	panel.init();

	panel.computeButton()->click();
	ASSERT_EQ(window.dataModel().size(), 2u);
	EXPECT_EQ(window.dataModel().all()[0]->name(), "Producing") << "an unnamed output is named after its algorithm";
	EXPECT_EQ(window.dataModel().all()[1]->name(), "Named Output");
	EXPECT_FALSE(panel.resultLabel()->isHidden());
	EXPECT_EQ(panel.resultLabel()->text(), "Added to the data: \"Producing\", \"Named Output\".");

	// The two outputs of the first compute now belong to the data model. After a failure or an
	// exception the count must stay here, so outputs of a failed compute are never kept.
	const int kept = CountedData::alive;
	for (auto ending : {ProducingAlgorithm::Ending::Failure, ProducingAlgorithm::Ending::Exception})
	{
		algorithm.ending = ending;
		panel.computeButton()->click();
		EXPECT_EQ(window.dataModel().size(), 2u) << "a failed compute adds nothing";
		EXPECT_EQ(CountedData::alive, kept) << "and keeps nothing";
		EXPECT_EQ(panel.resultLabel()->text(), "The computation failed; the log says why.");
	}
	// A thrown exception is caught and logged under the panel's category with the algorithm's name
	// and the message.
	EXPECT_TRUE(log->contains(Log::Error, "DefaultAlgorithmController", "\"Producing\" failed: the device is gone"));
}

TEST(DefaultAlgorithmController, EditorsFollowTypesAndAttributesAndComputeConfigures)
{
	Testing::qtApplication();
	SampleAlgorithm algorithm;
	// Passing true as the third argument means the panel has no result label, as the next test
	// shows.
	DefaultAlgorithmController panel(&algorithm, "Sample", true, false);
	panel.init();

	auto* enabled = qobject_cast<QCheckBox*>(panel.editor("enabled"));
	auto* mode = qobject_cast<QComboBox*>(panel.editor("mode"));
	auto* speed = qobject_cast<QLineEdit*>(panel.editor("maxSpeed"));
	ASSERT_TRUE(enabled && mode && speed);
	EXPECT_EQ(mode->count(), 3);
	EXPECT_EQ(mode->itemText(2), "Control");
	EXPECT_EQ(panel.editor("secret"), nullptr);
	ASSERT_NE(panel.editor("fixed"), nullptr);
	EXPECT_FALSE(panel.editor("fixed")->isEnabled());

	enabled->setChecked(true);
	mode->setCurrentIndex(2);
	speed->setText("25.5");
	// Editing alone leaves the algorithm unchanged. Values are written to it only when compute is
	// clicked, since configure-on-changed is not set here.
	EXPECT_FALSE(algorithm.enabled.value());
	EXPECT_FALSE(panel.computeButton()->isHidden());
	panel.computeButton()->click();
	EXPECT_EQ(algorithm.computed, 1);
	EXPECT_TRUE(algorithm.enabled.value());
	EXPECT_EQ(algorithm.mode.value(), 2);
	EXPECT_DOUBLE_EQ(algorithm.speed.value(), 25.5);
}

TEST(DefaultAlgorithmController, ConfigureOnChangedAndCamelCaseLabels)
{
	Testing::qtApplication();
	SampleAlgorithm algorithm;
	DefaultAlgorithmController panel(&algorithm, "", false, false);
	// With configure-on-changed, each edit is written to the algorithm at once, without computing.
	panel.setConfigureOnChanged(true);
	panel.init();
	EXPECT_FALSE(panel.computeButton()->isHidden()) << "the generic panel always computes";
	ASSERT_NE(panel.resultLabel(), nullptr);
	EXPECT_TRUE(panel.resultLabel()->isHidden()) << "nothing to report before a compute";
	DefaultAlgorithmController ownDisplay(&algorithm, "", true, false);
	ownDisplay.init();
	EXPECT_EQ(ownDisplay.resultLabel(), nullptr);
	qobject_cast<QCheckBox*>(panel.editor("enabled"))->setChecked(true);
	EXPECT_TRUE(algorithm.enabled.value());
	EXPECT_EQ(algorithm.computed, 0);
	// With the flag set, camelCase is split at capitals and each word capitalised; without it, the
	// name is shown as is.
	EXPECT_EQ(DefaultAlgorithmController::displayLabel("maxVelocityMm", true), "Max Velocity Mm");
	EXPECT_EQ(DefaultAlgorithmController::displayLabel("maxVelocityMm", false), "maxVelocityMm");
}

TEST(DefaultAlgorithmController, CustomWidgetsOutliveRebuildsOfTheForm)
{
	Testing::qtApplication();
	SampleAlgorithm algorithm;
	DefaultAlgorithmController panel(&algorithm, "", true, false);
	panel.init();
	panel.setCustomWidget("maxSpeed", std::make_unique<QLabel>("custom speed"));
	// Every rebuild used to delete the custom widget with its form row.
	panel.updatePropertiesWidget();
	// Two rebuilds in a row, so the custom widget must survive being detached and reinserted more
	// than once.
	panel.updatePropertiesWidget();
	auto* custom = qobject_cast<QLabel*>(panel.customWidget("maxSpeed"));
	ASSERT_TRUE(custom);
	EXPECT_EQ(custom->text(), "custom speed");
	EXPECT_FALSE(custom->isHidden());
	// The custom widget takes the place of the generated editor for that parameter, while the
	// other parameters keep theirs.
	EXPECT_EQ(panel.editor("maxSpeed"), nullptr);
	ASSERT_TRUE(panel.editor("enabled"));
}

TEST(QtMainThreadDispatcher, PostedTasksRunInTheQtEventLoopInOrder)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	std::vector<int> order;
	{
		auto first = QtHelpers::runOnMainThread([&] { order.push_back(1); });
		auto second = QtHelpers::runOnMainThread([&] { order.push_back(2); });
	}
	// The handles are already destroyed and the tasks were posted from the GUI thread itself, yet
	// nothing has run before the event loop turns.
	EXPECT_TRUE(order.empty());
	QCoreApplication::processEvents();
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	// Resets the global dispatcher so later tests do not post into this one.
	QtHelpers::setMainThreadDispatcher({});
}

TEST(QtMainThreadDispatcher, TasksFromOtherThreadsRunOnTheGuiThreadWhenItProcessesEvents)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	std::atomic<int> ranOnGuiThread{0};
	std::atomic<int> ranElsewhere{0};
	const std::thread::id guiThread = std::this_thread::get_id();
	std::vector<std::thread> posters;
	for (int p = 0; p < 4; ++p)
		posters.emplace_back([&] {
			for (int i = 0; i < 50; ++i)
				QtHelpers::runOnMainThread([&] { ++(std::this_thread::get_id() == guiThread ? ranOnGuiThread : ranElsewhere); });
		});
	for (auto& poster : posters)
		poster.join();
	QElapsedTimer timer;
	timer.start();
	// The 10 s limit turns a lost task into a failure instead of a hang.
	while (ranOnGuiThread < 200 && timer.elapsed() < 10000)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	EXPECT_EQ(ranOnGuiThread.load(), 200);
	EXPECT_EQ(ranElsewhere.load(), 0);
	QtHelpers::setMainThreadDispatcher({});
}
