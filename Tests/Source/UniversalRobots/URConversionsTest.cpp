/*
 * Tests the Universal Robots conversions. isom3ToURPose turns a millimetre transform into a
 * six-value pose, a position in metres and a rotation vector, and URPoseToIsom3 goes back.
 * URRobotStateToURRobotState reads an RTDE receive record into a URRobotState in the model's base
 * frame. The last test checks that the model base is the controller base turned half about z, by
 * comparing the URDF model with the controller's DH kinematics.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/UniversalRobots/URPoseConversions.h"
#include "Source/UniversalRobots/URRobotModels.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/UniversalRobots/URTestSupport.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

Eigen::Isometry3d rotation(double angle, const Eigen::Vector3d& axis)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
	return transform;
}

/// Rotation vectors of a half turn are equally right with either sign.
void expectRotationVector(
	const std::vector<double>& actual, const Eigen::Vector3d& expected, double tolerance, const std::string& what)
{
	ASSERT_EQ(actual.size(), 6u) << what;
	const Eigen::Vector3d vector(actual[3], actual[4], actual[5]);
	ASSERT_TRUE(vector.allFinite()) << what;
	// A half turn about a and about -a is the same rotation, so at norm π either sign is accepted.
	const bool halfTurn = std::abs(expected.norm() - M_PI) < 1e-12;
	const bool matches = (vector - expected).norm() < tolerance || (halfTurn && (vector + expected).norm() < tolerance);
	EXPECT_TRUE(matches) << what << ": got " << vector.transpose() << ", expected " << expected.transpose();
}

}  // namespace

TEST(URConversions, TransformToURPoseTable)
{
	const Eigen::Vector3d diagonal = Eigen::Vector3d(1, 1, 0).normalized();
	const Eigen::Vector3d oblique(0.6, 0.0, 0.8);
	struct Row
	{
		std::string what;
		Eigen::Isometry3d transform;
		Eigen::Vector3d position;  // metres
		Eigen::Vector3d rotationVector;
		double tolerance;
	};
	const std::vector<Row> rows = {
		{"identity", Eigen::Isometry3d::Identity(), {0, 0, 0}, {0, 0, 0}, 1e-15},
		{"translation", translation(100, -200, 300), {0.1, -0.2, 0.3}, {0, 0, 0}, 1e-15},
		{"quarter turn about z", rotation(M_PI / 2, Eigen::Vector3d::UnitZ()), {0, 0, 0}, {0, 0, M_PI / 2}, 1e-12},
		{"quarter turn about x", rotation(M_PI / 2, Eigen::Vector3d::UnitX()), {0, 0, 0}, {M_PI / 2, 0, 0}, 1e-12},
		{"negative turn about y", rotation(-2.0, Eigen::Vector3d::UnitY()), {0, 0, 0}, {0, -2.0, 0}, 1e-12},
		{"half turn about z (the controller base)", rotation(M_PI, Eigen::Vector3d::UnitZ()), {0, 0, 0}, {0, 0, M_PI}, 1e-12},
		{"half turn about x (tool down)", translation(400, 0, 200) * rotation(M_PI, Eigen::Vector3d::UnitX()), {0.4, 0, 0.2},
			{M_PI, 0, 0}, 1e-12},
		{"half turn about the xy diagonal (UR home tool)", rotation(M_PI, diagonal), {0, 0, 0}, M_PI * diagonal, 1e-12},
		{"just short of a half turn", rotation(M_PI - 1e-7, oblique), {0, 0, 0}, (M_PI - 1e-7) * oblique, 1e-9},
		{"tiny turn", rotation(1e-9, Eigen::Vector3d::UnitY()), {0, 0, 0}, {0, 1e-9, 0}, 1e-18},
	};
	for (const Row& row : rows)
	{
		const std::vector<double> pose = isom3ToURPose(row.transform);
		ASSERT_EQ(pose.size(), 6u);
		// A zero expected position is checked with isZero, because a relative isApprox against a
		// zero vector passes only on exact zeros.
		EXPECT_TRUE(Eigen::Vector3d(pose[0], pose[1], pose[2]).isApprox(row.position, 1e-12) ||
			(row.position.isZero() && Eigen::Vector3d(pose[0], pose[1], pose[2]).isZero()))
			<< row.what;
		expectRotationVector(pose, row.rotationVector, row.tolerance, row.what);
	}

	// Rounding can push the trace just past 3 or -1: the vector stays finite.
	Eigen::Isometry3d overIdentity = Eigen::Isometry3d::Identity();
	// Scaling by 1+4e-16 lifts the identity's trace to about 3+1.2e-15, so (trace-1)/2 is just
	// above 1.
	overIdentity.linear() *= 1.0 + 4e-16;
	expectRotationVector(isom3ToURPose(overIdentity), {0, 0, 0}, 1e-12, "trace above 3");
	Eigen::Isometry3d overHalfTurn = rotation(M_PI, Eigen::Vector3d::UnitZ());
	// Here the trace becomes about -1-4e-16, so (trace-1)/2 is just below -1; the tolerance is
	// looser near the half turn.
	overHalfTurn.linear() *= 1.0 + 4e-16;
	expectRotationVector(isom3ToURPose(overHalfTurn), {0, 0, M_PI}, 1e-7, "trace below -1");
}

TEST(URConversions, URPoseToTransformAndRoundTrips)
{
	{
		const Eigen::Isometry3d transform = URPoseToIsom3({0.1, 0.2, 0.3, 0, 0, 0});
		// Metres times 1000: (0.1, 0.2, 0.3) becomes (100, 200, 300).
		EXPECT_TRUE(transform.translation().isApprox(Eigen::Vector3d(100, 200, 300)));
		EXPECT_TRUE(transform.linear().isIdentity());
	}
	EXPECT_TRUE(URPoseToIsom3({0, 0, 0, 0, 0, M_PI / 2}).isApprox(rotation(M_PI / 2, Eigen::Vector3d::UnitZ())));
	// A seventh value is ignored.
	EXPECT_TRUE(URPoseToIsom3({0.1, 0, 0, 0, 0, M_PI / 2, 42.0})
					.isApprox(translation(100, 0, 0) * rotation(M_PI / 2, Eigen::Vector3d::UnitZ())));
	{
		Log::ScopedCapture capture(Log::Debug);
		// Five values are too few: the result is the identity and an error is logged.
		EXPECT_TRUE(URPoseToIsom3({0.1, 0.2, 0.3, 0, 0}).isApprox(Eigen::Isometry3d::Identity()));
		EXPECT_TRUE(capture->contains(Log::Error, "", "Could not convert a Universal Robot pose to a mat4"));
	}

	const Eigen::Vector3d axes[] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {-0.3, 0.5, 0.8}, {0.2, -0.9, 0.1}};
	// The angles include values near zero and near π and π itself, the cases where the rotation
	// vector is hardest to recover.
	const double angles[] = {1e-6, 0.1, 1.0, 2.0, 3.0, M_PI - 1e-6, M_PI};
	for (const Eigen::Vector3d& axis : axes)
		for (double angle : angles)
		{
			const Eigen::Isometry3d transform = translation(-120.5, 33.25, 870.0) * rotation(angle, axis);
			const Eigen::Isometry3d back = URPoseToIsom3(isom3ToURPose(transform));
			EXPECT_TRUE(back.isApprox(transform, 1e-9)) << "axis " << axis.transpose() << ", angle " << angle;
		}
}

TEST(URConversions, ReceiveRecordToRobotState)
{
	registerPathHandlersOnce();
	auto instance = std::make_shared<RobotInstance>(UR5eArmRobotModel());

	ur_rtde::RobotState::Values values;
	values.timestamp = 12.3456;
	values.actualQ = {0.1, -1.2, 1.3, -1.4, -1.5, 0.6};
	values.actualTcpPose = {0.1, 0, 0, 0, 0, 0};
	values.targetTcpPose = {0, 0.2, 0, 0, 0, M_PI / 2};
	using Field = ur_rtde::RobotState::Field;
	values.presentFields = ur_rtde::fieldBit(Field::Timestamp) | ur_rtde::fieldBit(Field::ActualQ) |
		ur_rtde::fieldBit(Field::ActualTcpPose) | ur_rtde::fieldBit(Field::TargetTcpPose);
	const auto record = makeReceiveRecord(values);
	const URRobotState state = URRobotStateToURRobotState(*record, instance);

	// 12.3456 s is 12345.6 ms, and 12345 shows that the fractional millisecond is dropped.
	EXPECT_EQ(state.deviceTimestamp, 12345u);
	EXPECT_TRUE(state.jointState.position.measured.isApprox((Eigen::VectorXd(6) << 0.1, -1.2, 1.3, -1.4, -1.5, 0.6).finished()));
	// Only timestamp, joints and the two TCP poses are marked present, so desired positions and
	// velocity stay empty.
	EXPECT_FALSE(state.jointState.position.desired);
	EXPECT_FALSE(state.jointState.velocity);
	ASSERT_TRUE(state.cartesianFrames && state.cartesianFrames->flange && state.cartesianFrames->effector);
	// The controller gives the TCP at (0.1, 0, 0) m; in the model base, Rz(π)·T(100, 0, 0) =
	// T(-100, 0, 0)·Rz(π).
	const Eigen::Isometry3d expectedMeasured = translation(-100, 0, 0) * rotation(M_PI, Eigen::Vector3d::UnitZ());
	EXPECT_TRUE(state.cartesianFrames->flange->measured.isApprox(expectedMeasured, 1e-12));
	EXPECT_TRUE(state.cartesianFrames->effector->measured.isApprox(expectedMeasured, 1e-12));
	// Rz(π)·T(0, 200, 0)·Rz(π/2) = T(0, -200, 0)·Rz(3π/2).
	const Eigen::Isometry3d expectedCommanded = translation(0, -200, 0) * rotation(-M_PI / 2, Eigen::Vector3d::UnitZ());
	ASSERT_TRUE(state.cartesianFrames->flange->commanded);
	EXPECT_TRUE(state.cartesianFrames->flange->commanded->isApprox(expectedCommanded, 1e-12));
	EXPECT_FALSE(state.cartesianFrames->flange->desired);

	// A tool offset on the instance moves the effector, never the flange.
	instance->set_flange_T_effector_override(translation(0, 0, 50));
	const URRobotState withTool = URRobotStateToURRobotState(*record, instance);
	EXPECT_TRUE(withTool.base_T_flange()->isApprox(expectedMeasured, 1e-12));
	EXPECT_TRUE(withTool.base_T_effector()->isApprox(expectedMeasured * translation(0, 0, 50), 1e-12));

	using Type = URRobotState::AnalogIoState::Type;
	struct Row
	{
		uint32_t types;
		Type input0, input1;
	};
	// Bit 0 picks input 0 and bit 1 picks input 1, with a set bit meaning Voltage; 4 sets neither
	// bit, so both inputs are Current.
	const Row rows[] = {{0, Type::Current, Type::Current}, {1, Type::Voltage, Type::Current}, {2, Type::Current, Type::Voltage},
		{3, Type::Voltage, Type::Voltage}, {4, Type::Current, Type::Current}};
	for (const Row& row : rows)
	{
		values.toolAnalogInputTypes = row.types;
		values.toolAnalogInput0 = 5.5;
		values.toolAnalogInput1 = 17.25;
		const URRobotState analog = URRobotStateToURRobotState(*makeReceiveRecord(values), instance);
		EXPECT_EQ(analog.toolAnalogInputs[0].type, row.input0) << row.types;
		EXPECT_EQ(analog.toolAnalogInputs[1].type, row.input1) << row.types;
		EXPECT_EQ(analog.toolAnalogInputs[0].value, 5.5);
		EXPECT_EQ(analog.toolAnalogInputs[1].value, 17.25);
	}
}

TEST(URConversions, ControllerBaseIsTheModelBaseTurnedHalfAboutZ)
{
	// The embedded descriptions (URDF) and the controller's DH parameters are
	// independent sources: the same joints must give the same flange, once the
	// controller's pose is turned by Rz(π).
	registerPathHandlersOnce();
	struct Row
	{
		std::shared_ptr<const RobotModel> model;
		ur_rtde::simulation::UrKinematics::DhParameters dh;
	};
	const Row rows[] = {{UR5eArmRobotModel(), ur_rtde::simulation::UrKinematics::ur5e()},
		{UR10eArmRobotModel(), ur_rtde::simulation::UrKinematics::ur10e()}};
	const double configurations[][6] = {
		{0, -M_PI / 2, M_PI / 2, -M_PI / 2, -M_PI / 2, 0}, {0.3, -1.2, 1.4, -1.6, -1.5, 0.4}, {-2, -0.4, -1, 0.5, 2, -3}};
	for (const Row& row : rows)
	{
		auto instance = std::make_shared<RobotInstance>(row.model);
		const ur_rtde::simulation::UrKinematics dh(row.dh);
		for (const auto& values : configurations)
		{
			JointState joints;
			joints.position.measured = Eigen::Map<const Eigen::VectorXd>(values, 6);
			const RobotState state(instance, joints);
			const auto modelFlange = state.base_T_flange();
			ASSERT_TRUE(modelFlange);
			Eigen::Isometry3d controllerFlange = dh.forward(Eigen::Map<const ur_rtde::simulation::JointVector>(values));
			// The DH kinematics gives metres; the model works in millimetres.
			controllerFlange.translation() *= 1000.0;
			EXPECT_TRUE(modelFlange->isApprox(urControllerBaseRotation() * controllerFlange, 1e-6))
				<< modelFlange->matrix() << "\n\n"
				<< (urControllerBaseRotation() * controllerFlange).matrix();
		}
	}
}
