/*
 * Shared fixtures for the runtime tests: robot models loaded once into function-local statics and
 * returned as shared pointers, a builder for poses rotated about a skewed axis, a tolerance-based
 * pose comparison that reports to gtest, and a fixed joint configuration for the hand model.
 */
#include "Tests/Source/Runtime/RuntimeFixtures.h"

#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

std::shared_ptr<const RobotModel> pandaHandModel()
{
	static const auto model = std::make_shared<const RobotModel>(loadEmbedded(pandaArmHand()));
	return model;
}

std::shared_ptr<const RobotModel> pandaArmModel()
{
	static const auto model = std::make_shared<const RobotModel>(loadEmbedded(pandaArm()));
	return model;
}

std::shared_ptr<const RobotModel> customModelWithoutFlange()
{
	// registerPathHandlersOnce() runs inside the same one-time initialiser, just before the custom
	// model is loaded from buffers.
	static const auto model = [] {
		registerPathHandlersOnce();
		return std::make_shared<const RobotModel>(RobotModel::loadFromBuffers("", customUrdf, noGroupsSrdf, "", {}));
	}();
	return model;
}

Eigen::Isometry3d skewPose(double angle, const Eigen::Vector3d& translation)
{
	// Rotates about the normalised axis (1, -2, 3), so every rotation moves all three axes.
	Eigen::Isometry3d pose(Eigen::AngleAxisd(angle, Eigen::Vector3d(1, -2, 3).normalized()));
	pose.translation() = translation;
	return pose;
}

::testing::AssertionResult posesNear(
	const Eigen::Isometry3d& expected, const Eigen::Isometry3d& actual, double millimetres, double radians)
{
	const double distance = (expected.translation() - actual.translation()).norm();
	// Angle of the relative rotation expected^T * actual, which is zero when both rotations agree.
	const double angle = Eigen::AngleAxisd(expected.rotation().transpose() * actual.rotation()).angle();
	// Both limits are inclusive; on failure the message gives the distance, the angle and both
	// matrices.
	if (distance <= millimetres && angle <= radians)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "poses differ by " << distance << " mm and " << angle << " rad\nexpected\n"
										 << expected.matrix() << "\nactual\n"
										 << actual.matrix();
}

Eigen::VectorXd pandaHandPose()
{
	// Nine fixed entries, used by the tests as measured positions for the hand model.
	Eigen::VectorXd q(9);
	q << 0.1, -0.5, 0.2, -2.0, 0.1, 1.6, 0.7, 0.02, 0.02;
	return q;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
