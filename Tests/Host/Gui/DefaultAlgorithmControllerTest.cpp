#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Threading/RunOnMainThread.h"

#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

class SampleAlgorithm : public Algorithm
{
public:
	SampleAlgorithm()
	{
		mode.setAttribute("values", "Simulated, State, Control");
		mode.setParamType(PropertiesDetail::EnumChoice);
		secret.setAttribute("hidden", "true");
		fixed.setAttribute("read-only", "true");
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

}  // namespace

TEST(DefaultAlgorithmController, EditorsFollowTypesAndAttributesAndComputeConfigures)
{
	Testing::qtApplication();
	SampleAlgorithm algorithm;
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
	panel.setConfigureOnChanged(true);
	panel.init();
	EXPECT_TRUE(panel.computeButton()->isHidden());
	qobject_cast<QCheckBox*>(panel.editor("enabled"))->setChecked(true);
	EXPECT_TRUE(algorithm.enabled.value());
	EXPECT_EQ(algorithm.computed, 0);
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
	panel.updatePropertiesWidget();
	auto* custom = qobject_cast<QLabel*>(panel.customWidget("maxSpeed"));
	ASSERT_TRUE(custom);
	EXPECT_EQ(custom->text(), "custom speed");
	EXPECT_FALSE(custom->isHidden());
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
	EXPECT_TRUE(order.empty());
	QCoreApplication::processEvents();
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	QtHelpers::setMainThreadDispatcher({});
}
