/*
 * Runs a hand-eye calibration pattern generator against a simulated Panda and checks what it
 * captures. SimulatedPandaMotion moves the robot's effector with Cartesian interpolation and
 * caches the flange and effector poses that the robot tracking stream publishes. FlangeCamera
 * computes the camera's pose from that cached flange pose, renders the world-fixed chessboard from
 * there and detects it. PandaCalibrationCell wires robot, tracking stream, motion, camera and
 * generator together and collects every emitted sample. The camera trusts the cache, so moveTo
 * only returns after fresh tracking samples have arrived for the reached pose.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Host/Data/TrackingStreamData.h"
#include "Host/Vision/HandEyeSolver.h"
#include "Host/Vision/MarkerDetection.h"
#include "Host/Vision/SharedImage.h"
#include "Source/Calibration/HandEyeCalibrationDataCapture.h"
#include "Source/Calibration/HandEyeCalibrationPatternGenerator.h"
#include "Source/Calibration/HandEyeCalibrationRobotMotion.h"
#include "Source/Common/IO.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/Franka/FrankaBlueprints.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotGroupState.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Tests/Host/Vision/BoardRenderer.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/TestSupport/Eventually.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Generator = HandEyeCalibrationPatternGenerator;

namespace {

using Kestrova::Testing::eventually;
using Robotics::Testing::createSimulatedPanda;

// Copies a full 4x4 matrix into the isometry; the bottom row is taken as given and not checked.
Eigen::Isometry3d isometry(const Eigen::Matrix4d& m)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.matrix() = m;
	return pose;
}

/// The joints of the Panda's "ready" state.
Eigen::VectorXd readyJoints(const RobotModel& model)
{
	// Starts from the model's middle valid joint state, then overwrites each joint that the
	// "ready" state names with that state's first value; joints it lacks, or lists with no value,
	// keep the middle value.
	const auto group = model.mainGroup();
	const auto values = group->states()->at("ready")->jointPos();
	const auto joints = group->segments().joints(true);
	Eigen::VectorXd q = model.validJointState(RobotModel::Middle).position.measured;
	// The i-th joint of the list is written to the i-th entry of q, so the list's order must match
	// the order of the joint vector.
	for (size_t i = 0; i < joints.size(); ++i)
	{
		const auto found = values.find(joints[i]->name());
		if (found != values.end() && !found->second.empty())
			q(static_cast<Eigen::Index>(i)) = found->second.front();
	}
	return q;
}

/// Moves the simulated Panda's effector in straight lines to world poses and
/// reports the poses its robot tracking stream publishes.
class SimulatedPandaMotion : public HandEyeCalibrationRobotMotion
{
public:
	// The listener runs on whatever thread emits tracking data, so every cached value is guarded
	// by m_mutex. The stream must stop emitting before this object dies, because the lambda keeps
	// `this`.
	SimulatedPandaMotion(FakeRobotControlStream& robot, RobotTrackingStream& tracking)
		: m_robot(robot)
	{
		tracking.signalOutput.connect([this](std::shared_ptr<const StreamData> data) {
			auto* sample = dynamic_cast<const TrackingStreamData*>(data.get());
			if (!sample)
				return;
			std::lock_guard<std::mutex> lock(m_mutex);
			for (const TrackingInstrument& instrument : sample->instruments())
				(instrument.id.id() == "robot-flange" ? m_flange : m_effector) = isometry(instrument.matrix);
			// Counts samples, not instruments; waitForSamples measures progress against this
			// counter.
			++m_samples;
		});
	}

	// Records the target even when stopped, so `targets` lists every request the generator made.
	// Otherwise it starts one straight-line motion and waits up to 30 s for its future. It then
	// waits until the robot's last published state matches the reached joints to 1e-12, and after
	// that for three more tracking samples, so the cached poses come from after the motion ended.
	bool moveTo(const Eigen::Isometry3d& target, const bool& capturePose) override
	{
		targets.push_back({target, capturePose});
		if (m_stopped)
			return false;
		auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
		parameters->target = target;
		parameters->translationalVelocity = 200.0;
		parameters->rotationalVelocity = 1.0;
		parameters->translationalAcceleration = 1000.0;
		parameters->rotationalAcceleration = 5.0;
		std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> generator =
			std::make_unique<CartesianInterpolationMotionGenerator>(std::move(parameters));
		const MotionResult result = m_robot.startMotion(std::move(generator));
		// Fails on a null result, on a future still pending after 30 s, or on a motion that
		// reports false.
		if (!result || result->wait_for(std::chrono::seconds(30)) != std::future_status::ready || !result->get())
			return false;
		// The tracking stream reports the pose reached once the robot published it.
		const Eigen::VectorXd reached = m_robot.jointPositions();
		return eventually([&] {
			const auto state = m_robot.lastRobotState();
			return state && state->jointState.position.measured.isApprox(reached, 1e-12);
		}) &&
			waitForSamples(3);
	}

	// Empty until the first tracking sample arrives; returns a copy taken under the lock.
	std::optional<Eigen::Isometry3d> currentFlangePose() override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_flange;
	}
	std::optional<Eigen::Isometry3d> currentEffectorPose() override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_effector;
	}
	// Checked only at the start of moveTo, so a motion already running still finishes.
	void stop() override { m_stopped = true; }
	void clearStop() override { m_stopped = false; }

	// Pairs of target pose and capture flag, in call order. Only moveTo writes them, and they are
	// not locked.
	std::vector<std::pair<Eigen::Isometry3d, bool>> targets;

private:
	// Takes the counter under the lock first, so only samples arriving after this call count
	// toward `count`.
	bool waitForSamples(int count)
	{
		int start = 0;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			start = m_samples;
		}
		return eventually([&] {
			std::lock_guard<std::mutex> lock(m_mutex);
			return m_samples >= start + count;
		});
	}

	FakeRobotControlStream& m_robot;
	std::mutex m_mutex;
	std::optional<Eigen::Isometry3d> m_flange;
	std::optional<Eigen::Isometry3d> m_effector;
	int m_samples = 0;
	// Atomic so that stop and clearStop may run on a thread other than the one inside moveTo.
	std::atomic<bool> m_stopped{false};
};

/// A camera fixed to the flange that looks at a chessboard fixed in the world:
/// each capture renders what it sees and finds the board in it.
class FlangeCamera : public HandEyeCalibrationDataCapture
{
public:
	// `board` is declared before every other member, so it is already built when the constructor
	// body hands it to the detector. The camera matrix with 600 is the same one renderBoard uses,
	// so detection sees the images through the intrinsics they were rendered with.
	FlangeCamera(SimulatedPandaMotion& robot, const Eigen::Isometry3d& flange_T_camera, const Eigen::Isometry3d& world_T_board)
		: m_robot(robot)
		, m_flange_T_camera(flange_T_camera)
		, m_world_T_board(world_T_board)
	{
		m_detection.setCameraParameters(Kestrova::Testing::cameraMatrix(600.0), MarkerDetection::Distortion::Zero());
		m_detection.setMarkerConfiguration(board);
	}

	// Fails only while no flange pose is cached. An image in which no board is found still returns
	// true and leaves detectedMarkerPose empty.
	bool capture() override
	{
		const auto flange = m_robot.currentFlangePose();
		if (!flange)
			return false;
		// camera_T_board = (world_T_flange · flange_T_camera)⁻¹ · world_T_board, the board as seen
		// from the camera at the cached flange pose.
		const Eigen::Isometry3d camera_T_board = (*flange * m_flange_T_camera).inverse() * m_world_T_board;
		m_image = std::make_shared<SharedImage>(
			Kestrova::Testing::renderBoard(board, Kestrova::Testing::cameraMatrix(600.0), camera_T_board.matrix()));
		m_markerImage = std::make_shared<SharedImage>();
		// Cleared so that a failed detection cannot leave the previous capture's pose behind.
		m_marker.reset();
		if (m_detection.detectMarker(*m_image, m_markerImage.get()))
		{
			double error = 0.0;
			const Eigen::Matrix4d pose = m_detection.pose(&error);
			// An all-zero matrix from pose() counts as no pose.
			if (!pose.isZero())
				m_marker = isometry(pose);
		}
		return true;
	}
	Generator::DataCaptureMode captureMode() const override { return Generator::DataCaptureMode::Mono; }
	// Mono mode has only camera 0; any other index yields null or nullopt.
	std::shared_ptr<SharedImage> cameraImage(int camera) const override { return camera == 0 ? m_image : nullptr; }
	std::shared_ptr<SharedImage> markerImage(int camera) const override { return camera == 0 ? m_markerImage : nullptr; }
	std::optional<Eigen::Isometry3d> detectedMarkerPose(int camera) const override
	{
		return camera == 0 ? m_marker : std::nullopt;
	}
	MarkerConfiguration markerConfiguration() const override { return board; }

	// The one board configuration shared by detection, rendering and markerConfiguration().
	const MarkerConfiguration board{MarkerConfiguration::Type::Chessboard, 9, 6, 20.0};

private:
	SimulatedPandaMotion& m_robot;
	Eigen::Isometry3d m_flange_T_camera;
	Eigen::Isometry3d m_world_T_board;
	MarkerDetection m_detection;
	std::shared_ptr<SharedImage> m_image;
	std::shared_ptr<SharedImage> m_markerImage;
	std::optional<Eigen::Isometry3d> m_marker;
};

// Build order matters. The joints are set before the tracking stream opens, so the first samples
// carry the ready pose. The motion is made after the stream, because its constructor connects to
// it. The starting poses are read only once a flange pose has arrived.
struct PandaCalibrationCell
{
	PandaCalibrationCell()
		: robot(createSimulatedPanda(true))
	{
		robot->setJointPositions(readyJoints(*robot->robotInstance()->model()));
		tracking = std::make_unique<RobotTrackingStream>(robot.get(), "Robot Tracking Stream");
		EXPECT_TRUE(tracking->open() && tracking->start());
		motion = std::make_shared<SimulatedPandaMotion>(*robot, *tracking);
		EXPECT_TRUE(eventually([&] { return motion->currentFlangePose().has_value(); }));
		start = *motion->currentEffectorPose();
		// The camera looks along the flange's z axis from 50 mm beside it; the board
		// lies 400 mm in front of the camera at the start.
		flange_T_camera.linear() = Eigen::AngleAxisd(0.2, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
		flange_T_camera.translation() = Eigen::Vector3d(50, 0, 20);
		Eigen::Isometry3d camera_T_board = Eigen::Isometry3d::Identity();
		camera_T_board.translation() = Eigen::Vector3d(-80, -50, 400);
		// Places the board so that at the starting flange pose the camera sees it unrotated at
		// (-80, -50, 400).
		world_T_board = *motion->currentFlangePose() * flange_T_camera * camera_T_board;
		camera = std::make_shared<FlangeCamera>(*motion, flange_T_camera, world_T_board);
		generator = std::make_unique<Generator>(motion, camera);
		generator->parameters.dataCaptureMode = Generator::DataCaptureMode::Mono;
		generator->parameters.waitBeforeCaptureMs = 0;
		generator->parameters.retryMarkerAttempts = 2;
		// Makes the generator's pattern begin and end at the ready effector pose.
		generator->parameters.calibrationStartingPose = start.matrix();
		// Samples are appended in emission order, which the tests index alongside `targets`.
		generator->sampleAcquired.connect([this](CalibrationSample sample) { samples.push_back(sample); });
	}

	// Without this reset, members would be destroyed in reverse declaration order, which would
	// tear down the motion, and with it the listener's target, before the tracking stream.
	~PandaCalibrationCell()
	{
		// The tracking stream goes before the motion whose listener it feeds: its
		// destructor waits out a state still being handled on the robot's thread,
		// which a close alone does not (that state may be emitted after the close).
		tracking.reset();
	}

	std::unique_ptr<FakeRobotControlStream> robot;
	std::unique_ptr<RobotTrackingStream> tracking;
	std::shared_ptr<SimulatedPandaMotion> motion;
	std::shared_ptr<FlangeCamera> camera;
	std::unique_ptr<Generator> generator;
	Eigen::Isometry3d start = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d flange_T_camera = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d world_T_board = Eigen::Isometry3d::Identity();
	std::vector<CalibrationSample> samples;
};

// The angle of the relative rotation aᵀ·b, in degrees, from 0 to 180.
double angleDeg(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
	return Eigen::AngleAxisd(Eigen::Matrix3d(a.transpose() * b)).angle() * 180.0 / M_PI;
}

}  // namespace

TEST(PatternOnSimulatedPanda, ShapeCapturesTheStartTheElevenPointsAndTheStartAgainInOrder)
{
	PandaCalibrationCell cell;
	ASSERT_TRUE(cell.robot && cell.generator);
	cell.generator->parameters.translationPattern = Generator::TranslationPattern::Counterbore;
	cell.generator->executeCalibrationPattern();

	std::vector<Eigen::Vector3d> expected = {cell.start.translation()};
	for (const auto& point : Generator::generateShapeGrid(cell.start.matrix()))
		expected.push_back(point);
	expected.push_back(cell.start.translation());
	ASSERT_EQ(cell.motion->targets.size(), expected.size());
	ASSERT_EQ(cell.samples.size(), expected.size());
	const auto sequences = cell.generator->currentCalibrationSamples();
	ASSERT_EQ(sequences.robotEffectorSamples->size(), static_cast<int>(expected.size()));
	for (size_t i = 0; i < expected.size(); ++i)
	{
		EXPECT_TRUE(cell.motion->targets[i].second) << i;
		// The robot reached each target, and the sample reports where it stood.
		const Eigen::Isometry3d effector = cell.samples[i].effectorPose;
		EXPECT_LT((effector.translation() - expected[i]).norm(), 0.05) << i;
		EXPECT_LT(angleDeg(effector.linear(), cell.start.linear()), 0.01) << i;
		EXPECT_TRUE(sequences.robotEffectorSamples->rawMatrix(static_cast<int>(i)).isApprox(effector.matrix(), 1e-12)) << i;
		// The camera found the board where it is.
		const Eigen::Isometry3d truth = (cell.samples[i].flangePose * cell.flange_T_camera).inverse() * cell.world_T_board;
		EXPECT_LT((cell.samples[i].markerPose1.translation() - truth.translation()).norm(), 1.0) << i;
	}
	// Four recorded items; the third is a tracking sequence with one entry per target.
	OwningDataList recorded = cell.generator->recordedData();
	ASSERT_EQ(recorded.size(), 4u);
	EXPECT_EQ(dynamic_cast<TrackingSequence*>(recorded[2])->size(), static_cast<int>(expected.size()));
}

// A single grid position with zero extent and ±8° steps about each axis, which the assertion
// expects to produce seven samples.
TEST(PatternOnSimulatedPanda, PivotSamplesGiveTheCamerasPlaceOnTheFlange)
{
	PandaCalibrationCell cell;
	ASSERT_TRUE(cell.robot && cell.generator);
	// One grid position, pivoted by 8 degrees each way about the three axes.
	cell.generator->parameters.gridSamples = Eigen::Vector3i(1, 1, 1);
	cell.generator->parameters.gridSizeMm = Eigen::Vector3d::Zero();
	cell.generator->parameters.rotationStepDeg = Eigen::Vector3d(8, 8, 8);
	cell.generator->parameters.negativeRotationStepDeg = Eigen::Vector3d(-8, -8, -8);
	cell.generator->executeCalibrationPattern();
	ASSERT_EQ(cell.samples.size(), 7u);

	std::vector<Eigen::Matrix4d> hand, eye;
	for (const auto& sample : cell.samples)
	{
		hand.push_back(sample.flangePose.matrix());
		eye.push_back(sample.markerPose1.matrix());
	}
	HandEyeSolver::Options options;
	options.method = HandEyeSolver::Method::Horaud;
	// Solves hand_T_eye from flange poses against the board poses seen by the camera. The result
	// is compared with the camera mount that was set up, within 1° and 5 mm.
	const auto solution = HandEyeSolver::solve(hand, eye, options);
	ASSERT_TRUE(solution) << solution.error();
	const Eigen::Isometry3d found = isometry(solution.value().hand_T_eye);
	// Seven samples, 8 degree pivots and a board seen from 40 cm: about 0.3 degree and 2.5 mm off.
	EXPECT_LT(angleDeg(found.linear(), cell.flange_T_camera.linear()), 1.0);
	EXPECT_LT((found.translation() - cell.flange_T_camera.translation()).norm(), 5.0);
}
