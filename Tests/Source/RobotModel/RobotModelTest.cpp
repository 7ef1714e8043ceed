/*
 * Exercises RobotModel on the generated three-link robot and on embedded arms. It covers frame,
 * group and GUI property selection, forward kinematics in millimetres, clamped valid states,
 * construction failures, file loading, moves, solvers, and size checks on the dynamics calls.
 * customModel builds a model from in-memory strings with empty frames. constructionError turns a
 * constructor failure into its message, so expected reasons compare as text.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotSolverAsync.h"
#include "Source/Model/RobotTree.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::customUrdf;
using Testing::noGroupsSrdf;
using Testing::partialGroupsSrdf;

// Empty frames leave base, end effector and flange to the model. The directory argument is what
// the GUI property test varies.
RobotModel customModel(
	const std::string& srdf = noGroupsSrdf, const std::string& group = "", const Filesystem::Path& directory = "")
{
	Testing::registerPathHandlersOnce();
	return RobotModel::loadFromBuffers(directory, customUrdf, srdf, group, {});
}

std::string constructionError(const std::string& urdf, const std::string& srdf, const RobotModel::NotableFrames& frames)
{
	try
	{
		// The constructor is called directly. Only std::runtime_error is caught, and an empty
		// result means construction succeeded.
		RobotModel model(Filesystem::Path(), urdf, srdf, "", frames);
	}
	catch (const std::runtime_error& error)
	{
		return error.what();
	}
	return "";
}

TEST(RobotModelTest, EmptyFramesGiveTheUrdfRootAndTheFirstLeafWithoutFlange)
{
	const RobotModel model = customModel();
	EXPECT_EQ(model.baseName(), "base");
	EXPECT_EQ(model.endEffectorName(), "tip");
	// With no flange named, flange_T_effector falls back to the identity.
	EXPECT_FALSE(model.flangeName().has_value());
	EXPECT_TRUE(model.flange_T_effector().isApprox(Eigen::Isometry3d::Identity()));
	EXPECT_TRUE(model.base_T_chainBase().isApprox(Eigen::Isometry3d::Identity()));
	// Two movable joints, while jointNames(false) returns 4 names and so also counts joints that
	// don't move.
	EXPECT_EQ(model.numberOfJoints(), 2u);
	EXPECT_EQ(model.jointNames(true), (std::vector<std::string>{"joint_1", "joint_2"}));
	EXPECT_EQ(model.jointNames(false).size(), 4u);
	EXPECT_EQ(model.chain()->boundsNames(), std::make_pair(std::string("base"), std::string("tip")));
}

TEST(RobotModelTest, ForwardKinematicsInMillimetresFromTheBaseAlongTheChain)
{
	const RobotModel model = customModel();
	Log::ScopedCapture capture(Log::Debug);
	// The revolute joint takes radians and the prismatic one millimetres, so 20 here is 20 mm of
	// its 0..40 mm range.
	const auto state = model.forwardKinematics(Eigen::Vector2d(M_PI / 2, 20.0));
	ASSERT_TRUE(state.has_value());
	std::vector<std::string> names;
	for (const auto& [name, pose] : state->linkPoses)
		names.push_back(name);
	EXPECT_EQ(names, (std::vector<std::string>{"base", "arm_1", "arm_2", "tip"}));
	EXPECT_TRUE(state->linkPoses[0].second.isApprox(Eigen::Isometry3d::Identity()));
	// Turned a quarter about Z, the prismatic joint's 300 + 20 mm along X point along Y.
	EXPECT_TRUE(state->linkPoses[2].second.translation().isApprox(Eigen::Vector3d(0, 320, 200), 1e-9));
	// The fixed tip adds 50 mm along Z, so 200 + 50 = 250.
	EXPECT_TRUE(state->base_T_effector->translation().isApprox(Eigen::Vector3d(0, 320, 250), 1e-9));
	EXPECT_FALSE(state->base_T_flange.has_value());
	EXPECT_TRUE(state->attachedObjectPoses.empty());
	// A missing flange is only logged at debug level; the state is still returned.
	EXPECT_TRUE(
		capture->contains(Log::Debug, "", "The robot model doesn't specify a flange frame, can't perform forward kinematics"));
}

TEST(RobotModelTest, ForwardKinematicsRefusesAWrongJointCount)
{
	const RobotModel model = customModel();
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(model.forwardKinematics(Eigen::VectorXd::Zero(1)).has_value());
	// The error is logged as two lines under the RobotArmCartesianState tag: the given count, then
	// the model's joint count.
	EXPECT_EQ(capture->texts(Log::Error, "RobotArmCartesianState"),
		(std::vector<std::string>{"Wrong number of joint positions!", "1 != 2"}));
}

TEST(RobotModelTest, ValidJointStatesClampToTheLimits)
{
	const RobotModel model = customModel();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case
	{
		std::string label;
		JointState state;
		Eigen::Vector2d expected;
	};
	// Middle halves each range: (-1 + 1) / 2 = 0 rad and (0 + 40) / 2 = 20 mm. A scalar is clamped
	// per joint: 5 gives 1 rad and stays 5 mm, and -5 gives the lower bounds. NaN also lands on
	// the lower bounds, and an unknown enum value gives zeros.
	const std::vector<Case> cases = {
		{"lower", model.validJointState(RobotModel::Lower), {-1, 0}},
		{"middle", model.validJointState(RobotModel::Middle), {0, 20}},
		{"upper", model.validJointState(RobotModel::Upper), {1, 40}},
		{"zero", model.validJointState(RobotModel::Zero), {0, 0}},
		{"unknown type", model.validJointState(static_cast<RobotModel::ValidStateType>(7)), {0, 0}},
		{"above", model.validJointState(5.0), {1, 5}},
		{"below", model.validJointState(-5.0), {-1, 0}},
		{"nan", model.validJointState(nan), {-1, 0}},
	};
	for (const auto& c : cases)
	{
		EXPECT_TRUE(c.state.position.measured.isApprox(Eigen::VectorXd(c.expected)))
			<< c.label << ": " << c.state.position.measured.transpose();
		// Only measured is filled; each optional field must stay empty.
		EXPECT_FALSE(c.state.position.desired || c.state.position.commanded || c.state.velocity || c.state.torque ||
			c.state.desiredTorqueWithoutGravity)
			<< c.label;
	}
}

TEST(RobotModelTest, GroupsFallBackToMainAndFull)
{
	const RobotModel withoutGroups = customModel();
	EXPECT_EQ(withoutGroups.mainGroup()->name(), "main");
	EXPECT_EQ(withoutGroups.group()->name(), "full");
	// The fallback full group spans all four segments of the tree.
	EXPECT_EQ(withoutGroups.group()->segments().size(), 4u);
	EXPECT_TRUE(withoutGroups.planningGroupNames().empty());
	EXPECT_TRUE(withoutGroups.groupStates().empty());

	// A missing group name falls back to the first SRDF group; no group spans all segments.
	const RobotModel partial = customModel(partialGroupsSrdf, "no such group");
	EXPECT_EQ(partial.mainGroup()->name(), "main");
	EXPECT_EQ(partial.mainGroup()->segments().size(), 4u);
	EXPECT_EQ(partial.group()->name(), "arm");
	EXPECT_EQ(partial.planningGroupNames(), (std::vector<std::string>{"arm", "tip_only"}));
	// group(name) returns an empty optional for a name that the SRDF doesn't define.
	EXPECT_FALSE(partial.group("missing").has_value());
	ASSERT_TRUE(partial.group("tip_only").has_value());

	const RobotModel chosen = customModel(partialGroupsSrdf, "tip_only");
	EXPECT_EQ(chosen.group()->name(), "tip_only");
}

TEST(RobotModelTest, BadDescriptionsFailConstructionWithTheirReason)
{
	EXPECT_EQ(constructionError("<robot name=", noGroupsSrdf, {}), "Could not parse URDF");
	EXPECT_EQ(constructionError(customUrdf, "<robot name=\"custom\"><group", {}), "Could not parse SRDF");
	Log::ScopedCapture capture(Log::Debug);
	// The unknown tip frame is named in the chain message. The capture collects the log output of
	// this failed attempt.
	EXPECT_EQ(constructionError(customUrdf, noGroupsSrdf, {"base", "", "nowhere"}),
		"Could not get the chain base->nowhere  specified in the SRDF from the KDL tree built from the URDF");
}

TEST(RobotModelTest, LoadFromFilesReadsRelativePathsBelowTheDirectoryAndNamesAMissingFile)
{
	Kestrova::Testing::TemporaryDirectory directory;
	directory.write("urdf/custom.urdf", customUrdf);
	directory.write("urdf/custom.srdf", partialGroupsSrdf);
	Testing::registerPathHandlersOnce();
	// Relative file names are joined to the directory, and the requested group is found in that
	// SRDF.
	const RobotModel model = RobotModel::loadFromFiles(directory.path(), "urdf/custom.urdf", "urdf/custom.srdf", "arm", {});
	EXPECT_EQ(model.group()->name(), "arm");

	try
	{
		RobotModel::loadFromFiles(directory.path(), "urdf/custom.urdf", "urdf/missing.srdf", "arm", {});
		FAIL() << "a missing SRDF must not build a model";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_EQ(
			std::string(error.what()), "Could not read the SRDF file " + (directory.path() / "urdf/missing.srdf").toString());
	}
}

TEST(RobotModelTest, GuiPropertiesComeFromThePropertyFileOfTheDirectory)
{
	Kestrova::Testing::TemporaryDirectory withFile;
	withFile.write("properties.xml",
		"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<propertyfile version=\"1.1\">\n"
		"\t<param name=\"transOffset\">7</param>\n\t<param name=\"rotOffset\">-9</param>\n</propertyfile>\n");
	// Each param in the property file overrides its default, here rotOffset -9 and transOffset 7.
	EXPECT_EQ(customModel(noGroupsSrdf, "", withFile.path()).guiProperties()->rotOffset.value(), -9);
	EXPECT_EQ(customModel(noGroupsSrdf, "", withFile.path()).guiProperties()->transOffset.value(), 7);

	Kestrova::Testing::TemporaryDirectory withoutFile;
	// Without properties.xml the defaults apply, e.g. transOffset 0 and radius 30.
	const auto defaults = customModel(noGroupsSrdf, "", withoutFile.path()).guiProperties();
	EXPECT_EQ(defaults->transOffset.value(), 0);
	EXPECT_EQ(defaults->radius.value(), 30);

	Kestrova::Testing::TemporaryDirectory broken;
	broken.write("properties.xml", "<propertyfile version=\"1.1\"><param name=\"axis\">1");
	Log::ScopedCapture capture(Log::Debug);
	// A truncated file keeps every default, so axis reads 2 instead of the file's 1. The fallback
	// is logged exactly once.
	EXPECT_EQ(customModel(noGroupsSrdf, "", broken.path()).guiProperties()->axis.value(), 2);
	EXPECT_EQ(capture->countContaining("the robot's GUI properties keep their defaults"), 1u);
}

TEST(RobotModelTest, MovedFromModelHoldsNothingAndTheMovedModelStillSolves)
{
	RobotModel source = customModel();
	// After the move, each accessor of the source returns null, while the target still answers
	// kinematics and Jacobian calls.
	RobotModel target = std::move(source);
	EXPECT_EQ(source.tree(), nullptr);
	EXPECT_EQ(source.chain(), nullptr);
	EXPECT_EQ(source.group(), nullptr);
	EXPECT_EQ(source.guiProperties(), nullptr);
	EXPECT_EQ(source.description(), nullptr);
	EXPECT_TRUE(target.forwardKinematics(Eigen::Vector2d(0, 0)).has_value());
	EXPECT_TRUE(target.computeJacobian(Eigen::Vector2d(0, 0)).hasValue());
}

TEST(RobotModelTest, GeneratedSolversWorkOnTheModelsTree)
{
	const RobotModel model = customModel();
	const auto solver = model.generateSolver();
	// The solver works in the tree's metres, unlike forwardKinematics: 0.3 + 0.02 = 0.32 along X,
	// and 0.2 + 0.05 = 0.25 along Z at joint_1 = 0.
	const auto tip = solver->chainFkPos(model.chain(), Eigen::Vector2d(0, 0.02), -1);
	ASSERT_TRUE(tip.hasValue());
	EXPECT_TRUE(tip.value().translation().isApprox(Eigen::Vector3d(0.32, 0, 0.25)));
	EXPECT_NE(model.generateSolverAsync(), nullptr);
}

TEST(RobotModelTest, WrongSizedVectorsGiveErrorResults)
{
	const RobotModel model = customModel();
	Log::ScopedCapture capture(Log::Debug);
	// Each input here has a size other than the two joints (3, 1, 5, 1 and 3), and each call must
	// return an error result.
	EXPECT_FALSE(model.inverseKinematics(Eigen::Isometry3d::Identity(), Eigen::VectorXd::Zero(3)).hasValue());
	EXPECT_FALSE(
		model.inverseKinematicsVel(Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::VectorXd::Zero(1)).hasValue());
	EXPECT_FALSE(model.computeJacobian(Eigen::VectorXd::Zero(5)).hasValue());
	EXPECT_FALSE(model.computeCoriolis(Eigen::Vector2d::Zero(), Eigen::VectorXd::Zero(1)).hasValue());
	EXPECT_FALSE(model.computeGravity(Eigen::Vector3d::Zero()).hasValue());
	// The same calls with one value per joint are answered.
	EXPECT_TRUE(model.computeCoriolis(Eigen::Vector2d::Zero(), Eigen::Vector2d::Zero()).hasValue());
	EXPECT_TRUE(model.computeGravity(Eigen::Vector2d::Zero()).hasValue());
}

// The Into forms answer as the value forms do: on a chain with a prismatic joint
// (millimetres in the tree vector) and on trees with joints beside the main chain,
// whatever the size of the storage they get; wrong sizes give the same errors.
TEST(RobotModelTest, IntoFormsAnswerAsTheValueForms)
{
	for (const std::string label : {"custom", "Panda with hand", "UR5e"})
	{
		SCOPED_TRACE(label);
		// The Panda with hand and the UR5e load from embedded resources, while the custom robot is
		// built in memory.
		const RobotModel model = label == "custom"
			? customModel()
			: Testing::loadEmbedded(label == "UR5e" ? Testing::urArm("ur5e") : Testing::pandaArmHand());
		// Starting from the middle state, joint i is moved by 0.01·i and qdot runs 0.3, 0.2, 0.1,
		// 0, … so each joint gets different values.
		Eigen::VectorXd q = model.validJointState(RobotModel::Middle).position.measured;
		Eigen::VectorXd qdot(q.size());
		for (Eigen::Index i = 0; i < q.size(); ++i)
		{
			q(i) += 0.01 * static_cast<double>(i);
			qdot(i) = 0.3 - 0.1 * static_cast<double>(i);
		}

		// The outputs start at wrong sizes (6×1, size 1 and empty), so the Into forms must resize
		// them. A false return means no error.
		Jacobian6Xd jacobian(6, 1);
		Eigen::VectorXd gravity(1);
		Eigen::VectorXd coriolis;
		EXPECT_FALSE(model.computeJacobianInto(q, jacobian));
		EXPECT_FALSE(model.computeGravityInto(q, gravity));
		EXPECT_FALSE(model.computeCoriolisInto(q, qdot, coriolis));
		EXPECT_EQ(jacobian, model.computeJacobian(q).value());
		EXPECT_TRUE(gravity.isApprox(model.computeGravity(q).value(), 1e-12)) << gravity.transpose();
		EXPECT_TRUE(coriolis.isApprox(model.computeCoriolis(q, qdot).value(), 1e-12)) << coriolis.transpose();

		Log::ScopedCapture capture(Log::Debug);
		const Eigen::VectorXd wrong = Eigen::VectorXd::Zero(q.size() + 1);
		// With an oversized input, each Into form returns an error whose message equals the value
		// form's error message.
		EXPECT_EQ(model.computeJacobianInto(wrong, jacobian)->message(), model.computeJacobian(wrong).error().message());
		EXPECT_EQ(model.computeGravityInto(wrong, gravity)->message(), model.computeGravity(wrong).error().message());
		EXPECT_EQ(model.computeCoriolisInto(q, wrong, coriolis)->message(), model.computeCoriolis(q, wrong).error().message());
	}
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
