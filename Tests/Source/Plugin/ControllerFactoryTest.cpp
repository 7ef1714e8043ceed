/*
 * Tests RoboticsAlgorithmControllerFactory::create. It must return null for a null algorithm and
 * for algorithms it has no panel for, and otherwise the exact panel class for the algorithm's
 * dynamic type, subclasses included. The panel must be bound to that algorithm. For default
 * panels, the test checks after init whether the compute button is shown. It also checks that the
 * relative-calibration panel gets its flags and a marker widget editing the algorithm's own
 * configuration.
 */
#include <gtest/gtest.h>

#include "Host/Data/TrackingSequence.h"
#include "Host/Data/TrackingStream.h"
#include "Host/Gui/LiveHandEyeControllers.h"
#include "Host/Gui/MarkerConfigurationWidget.h"
#include "Host/Gui/StreamControllerBase.h"
#include "Source/Calibration/HandEyeAlgorithms.h"
#include "Source/Calibration/RelativeCalibrationAlgorithm.h"
#include "Source/Franka/FrankaManagerAlgorithm.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/MotionPlanning/Algorithms/TrackingSequenceAlgorithms.h"
#include "Source/Panels/CreateRobotStreamController.h"
#include "Source/Panels/FrankaManagerController.h"
#include "Source/Panels/GenericSocketTestingController.h"
#include "Source/Panels/LoadRobotModelController.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Source/Panels/TeleroboticsController.h"
#include "Source/Plugin/RoboticsAlgorithmControllerFactory.h"
#include "Source/Plugin/StreamCreationNames.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"
#include "Source/Tracking/JoystickTrackingStream.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"
#include "Tests/Source/Runtime/InertRobotStream.h"

#include "Tests/TestSupport/QtApplication.h"

#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// An otherwise empty subclass; the table expects it to get the same panel as its base, so the
// factory must match derived types as well.
class DerivedCreateRobotStreamAlgorithm : public CreateRobotStreamAlgorithm
{};

// An algorithm the factory does not know, expected to get no panel.
class UnrelatedAlgorithm : public Algorithm
{
public:
	void compute() override {}
};

// A tracking stream whose open, close, start and stop do nothing and report success; it serves as
// input to the calibration and telerobotics algorithms.
class IdleTrackingStream : public TrackingStream
{
public:
	IdleTrackingStream()
		: TrackingStream("idle tracking")
	{}
	~IdleTrackingStream() override { close(); }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

class IdleRobotStream : public Robotics::Testing::InertRobotStream
{
public:
	IdleRobotStream()
		: InertRobotStream("Idle", RobotStreamType::Simulated, "robot")
	{}
	~IdleRobotStream() override { close(); }
};

}  // namespace

TEST(RoboticsAlgorithmControllerFactory, ChoosesThePanelByDynamicType)
{
	Kestrova::Testing::qtApplication();
	const RoboticsAlgorithmControllerFactory factory;
	EXPECT_EQ(factory.create(nullptr), nullptr);

	IdleTrackingStream tracking;
	IdleRobotStream robot;
	TrackingSequence sequenceA, sequenceB;

	struct Row
	{
		const char* name;
		std::function<std::unique_ptr<Algorithm>()> make;
		const std::type_info* controller;  // null: the factory has no panel for it
		std::optional<bool> computeShown;  // only where the factory itself sets the panel's flags
	};
	// The rows cover each family with a panel, the default panels whose compute button the factory
	// sets, and four algorithms that get no panel.
	const Row rows[] = {
		{"robot stream creator", [] { return std::make_unique<CreateRobotStreamAlgorithm>(); },
			&typeid(CreateRobotStreamController), {}},
		{"subclass of the robot stream creator", [] { return std::make_unique<DerivedCreateRobotStreamAlgorithm>(); },
			&typeid(CreateRobotStreamController), {}},
		{"robot stream manager", [&] { return std::make_unique<ManageRobotStreamAlgorithm>(robot); },
			&typeid(ManageRobotStreamController), {}},
		{"robot model loader", [] { return std::make_unique<LoadRobotModelAlgorithm>(); }, &typeid(LoadRobotModelController), {}},
		{"Franka manager", [] { return std::make_unique<FrankaManagerAlgorithm>(); }, &typeid(FrankaManagerController), {}},
		{"hand-eye calibration", [&] { return std::make_unique<HandEyeCalibrationAlgorithm>(nullptr, &tracking); },
			&typeid(LiveHandEyeCalibrationController), {}},
		{"hand-eye evaluation", [&] { return std::make_unique<HandEyeEvaluationAlgorithm>(nullptr, &tracking); },
			&typeid(LiveHandEyeEvaluationController), {}},
		{"relative calibration", [&] { return std::make_unique<RelativeCalibrationAlgorithm>(&sequenceA, &sequenceB); },
			&typeid(DefaultAlgorithmController), true},
		{"raw socket testing", [] { return std::make_unique<GenericSocketTestingAlgorithm>(); },
			&typeid(GenericSocketTestingController), {}},
		{"telerobotics", [&] { return std::make_unique<TeleroboticsAlgorithm>(&tracking, &robot); },
			&typeid(TeleroboticsController), {}},
		{"keyboard tracking creator", [] { return std::make_unique<CreateKeyboardTrackingStreamAlgorithm>(); },
			&typeid(StreamControllerBase), true},
		{"random tracking sequence", [] { return std::make_unique<MotionPlanning::RandomTrackingSequence>(); },
			&typeid(DefaultAlgorithmController), true},
		{"SE(3) interpolator", [&] { return std::make_unique<MotionPlanning::SE3Interpolator>(sequenceA); },
			&typeid(DefaultAlgorithmController), true},
		{"joystick tracking creator", [] { return std::make_unique<CreateJoystickTrackingStreamAlgorithm>(); }, nullptr, {}},
		{"robot tracking creator", [] { return std::make_unique<CreateRobotTrackingStreamAlgorithm>(DataList()); }, nullptr, {}},
		{"robot US tracking creator", [] { return std::make_unique<CreateRobotUSTrackingStreamAlgorithm>(DataList()); }, nullptr,
			{}},
		{"algorithm of another plug-in", [] { return std::make_unique<UnrelatedAlgorithm>(); }, nullptr, {}},
	};

	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		const std::unique_ptr<Algorithm> algorithm = row.make();
		// The controller is declared after the algorithm, so it is destroyed first and never
		// outlives the algorithm it refers to.
		const std::unique_ptr<AlgorithmController> controller(factory.create(algorithm.get()));
		if (!row.controller)
		{
			EXPECT_EQ(controller, nullptr);
			continue;
		}
		ASSERT_NE(controller, nullptr);
		// typeid of the dereferenced polymorphic pointer gives its dynamic type, so the panel must
		// be exactly the listed class, not a subclass of it.
		EXPECT_EQ(typeid(*controller), *row.controller) << typeid(*controller).name();
		EXPECT_EQ(controller->algorithm(), algorithm.get());
		if (row.computeShown)
		{
			// Each row with a computeShown value must yield a DefaultAlgorithmController or a
			// subclass of it; init builds the panel, and the button is checked only after that.
			auto* panel = dynamic_cast<DefaultAlgorithmController*>(controller.get());
			ASSERT_NE(panel, nullptr);
			panel->init();
			// isHidden reads the widget's own hidden flag, so it works for a panel that is never
			// put on screen, where isVisible would be false.
			EXPECT_EQ(!panel->computeButton()->isHidden(), *row.computeShown);
		}
	}
}

TEST(RoboticsAlgorithmControllerFactory, RelativeCalibrationEditsTheMarkerInPlace)
{
	Kestrova::Testing::qtApplication();
	RoboticsAlgorithmControllerFactory factory;
	TrackingSequence a, b;
	RelativeCalibrationAlgorithm algorithm(&a, &b);
	std::unique_ptr<AlgorithmController> controller(factory.create(&algorithm));
	auto* panel = dynamic_cast<DefaultAlgorithmController*>(controller.get());
	ASSERT_NE(panel, nullptr);
	// The factory must set both flags before init is called.
	EXPECT_TRUE(panel->configureOnChanged());
	EXPECT_TRUE(panel->splitCamelCase());
	panel->init();
	// After init, the custom widget named "markerConfiguration" must point at the algorithm's own
	// marker configuration rather than a copy.
	auto* widget = dynamic_cast<MarkerConfigurationWidget*>(panel->customWidget("markerConfiguration"));
	ASSERT_NE(widget, nullptr);
	EXPECT_EQ(widget->configuration(), &algorithm.markerConfiguration());
}
