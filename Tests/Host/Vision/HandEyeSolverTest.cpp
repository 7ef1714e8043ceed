/*
 * Tests HandEyeSolver::solve and HandEyeSolver::evaluate on synthetic pose pairs. Scene builds
 * each eye pose from a robot hand pose through the chain base_T_hand · hand_T_eye · eye_T_marker =
 * base_T_marker. Noise-free scenes must be solved exactly by every method and noisy ones within
 * stated bounds. Pose lists that cannot determine the transform must be refused with a message
 * naming the cause. rotationErrorDeg and translationError measure how far a solution lies from the
 * known transform.
 */
#include <cmath>
#include <random>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Host/Vision/HandEyeSolver.h"
#include "Tests/Host/Vision/VisionTestPoses.h"

using namespace Kestrova;

namespace {

using Testing::inverse;
using Testing::pose;
using Testing::rotation;

/// A camera on a robot flange (hand_T_eye) looking at a board fixed in the
/// robot's base frame, at robot poses rotated about many axes.
struct Scene
{
	Eigen::Matrix4d handEye = pose(rotation(30, Eigen::Vector3d(1, 2, -1)), Eigen::Vector3d(40, -25, 60));
	Eigen::Matrix4d baseMarker = pose(rotation(170, Eigen::Vector3d(1, 0.1, 0)), Eigen::Vector3d(600, 50, 0));
	std::vector<Eigen::Matrix4d> hand;
	std::vector<Eigen::Matrix4d> eye;

	/// `count` pose pairs; noise of the eye poses with the given standard
	/// deviations per axis (mm and degrees).
	Scene(int count, double noiseMm = 0.0, double noiseDeg = 0.0)
	{
		// A fixed seed means every run draws the same poses and noise, so the bounds below stay
		// reproducible.
		std::mt19937 random(42);
		std::uniform_real_distribution<double> unit(-1.0, 1.0);
		// std::normal_distribution needs a positive standard deviation, so a zero noise setting
		// falls back to 1; those distributions are then never drawn from.
		std::normal_distribution<double> mm(0.0, noiseMm > 0 ? noiseMm : 1.0);
		std::normal_distribution<double> deg(0.0, noiseDeg > 0 ? noiseDeg : 1.0);
		for (int i = 0; i < count; ++i)
		{
			const Eigen::Vector3d axis(unit(random), unit(random), unit(random));
			// Each hand pose is flipped 180 degrees about x, then turned by up to 25 degrees about
			// a random axis, and placed within ±80, ±80 and ±60 mm of (550, 40, 450).
			const Eigen::Matrix4d base_T_hand = pose(rotation(180, Eigen::Vector3d::UnitX()) * rotation(25 * unit(random), axis),
				Eigen::Vector3d(550 + 80 * unit(random), 40 + 80 * unit(random), 450 + 60 * unit(random)));
			// Solves the chain for eye_T_marker, so without noise every pair agrees exactly with
			// handEye and baseMarker.
			Eigen::Matrix4d eye_T_marker = inverse(base_T_hand * handEye) * baseMarker;
			if (noiseMm > 0.0 || noiseDeg > 0.0)
			{
				const Eigen::Matrix3d wobble = rotation(deg(random), Eigen::Vector3d::UnitX()) *
					rotation(deg(random), Eigen::Vector3d::UnitY()) * rotation(deg(random), Eigen::Vector3d::UnitZ());
				// The rotational noise multiplies from the left, in the eye frame, and the
				// translation noise is added in that same frame.
				eye_T_marker.topLeftCorner<3, 3>() = wobble * eye_T_marker.topLeftCorner<3, 3>();
				eye_T_marker.topRightCorner<3, 1>() += Eigen::Vector3d(mm(random), mm(random), mm(random));
			}
			hand.push_back(base_T_hand);
			eye.push_back(eye_T_marker);
		}
	}
};

double rotationErrorDeg(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
	// Angle of the relative rotation Raᵀ·Rb, between 0 and 180 degrees.
	return Eigen::AngleAxisd(Eigen::Matrix3d(a.topLeftCorner<3, 3>().transpose() * b.topLeftCorner<3, 3>())).angle() * 180.0 /
		M_PI;
}

double translationError(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
	return (a.topRightCorner<3, 1>() - b.topRightCorner<3, 1>()).norm();
}

}  // namespace

TEST(HandEyeSolver, RecoversTheTransformExactlyWithoutNoise)
{
	const Scene scene(12);
	// Casting 0 to 4 to Method exercises each of those enumerator values.
	for (int method = 0; method <= 4; ++method)
	{
		HandEyeSolver::Options options;
		options.method = static_cast<HandEyeSolver::Method>(method);
		const auto solution = HandEyeSolver::solve(scene.hand, scene.eye, options);
		ASSERT_TRUE(solution) << method << ": " << solution.error();
		EXPECT_LT((solution.value().hand_T_eye - scene.handEye).cwiseAbs().maxCoeff(), 1e-6) << "method " << method;
		EXPECT_LT(solution.value().consistency.rmsTranslationMm, 1e-6);
		// The marker pose implied by the solution must match the scene's base_T_marker.
		EXPECT_LT((solution.value().consistency.base_T_marker - scene.baseMarker).cwiseAbs().maxCoeff(), 1e-6);
	}
}

TEST(HandEyeSolver, StaysWithinAQuarterDegreeAndAMillimetreWithTrackingNoise)
{
	// Eye poses disturbed by 0.1 mm and 0.1 degree (standard deviation per axis), 40 pose pairs
	// with hand rotations of up to 25 degrees: the rotation comes out within 0.25 degree, the
	// translation within 1 mm (about 0.15 degree and 0.45 mm here).
	const Scene scene(40, 0.1, 0.1);
	for (auto method : {HandEyeSolver::Method::Tsai, HandEyeSolver::Method::Horaud, HandEyeSolver::Method::Park})
	{
		HandEyeSolver::Options options;
		options.method = method;
		const auto solution = HandEyeSolver::solve(scene.hand, scene.eye, options);
		ASSERT_TRUE(solution) << solution.error();
		EXPECT_LT(rotationErrorDeg(solution.value().hand_T_eye, scene.handEye), 0.25) << static_cast<int>(method);
		EXPECT_LT(translationError(solution.value().hand_T_eye, scene.handEye), 1.0) << static_cast<int>(method);
		// The evaluation of the true transform sees the noise, and only the noise.
		const auto spread = HandEyeSolver::evaluate(scene.hand, scene.eye, scene.handEye);
		ASSERT_TRUE(spread);
		EXPECT_GT(spread.value().rmsRotationDeg, 0.05);
		EXPECT_LT(spread.value().rmsRotationDeg, 0.5);
	}
}

TEST(HandEyeSolver, RefusesPosePairsThatDoNotDetermineTheTransform)
{
	const Scene scene(10);
	std::vector<Eigen::Matrix4d> translatedOnly, oneAxis, eyeTranslatedOnly, eyeOneAxis;
	for (int i = 0; i < 6; ++i)
	{
		// Every pose has the same orientation and only the translation changes, so the rotation
		// cannot be solved.
		const Eigen::Matrix4d shifted =
			pose(rotation(180, Eigen::Vector3d::UnitX()), Eigen::Vector3d(500 + 10 * i, 20 * (i % 3), 400));
		translatedOnly.push_back(shifted);
		eyeTranslatedOnly.push_back(inverse(shifted * scene.handEye) * scene.baseMarker);
		// All rotations are about z only, which leaves the rotation part undetermined.
		const Eigen::Matrix4d turned = pose(rotation(180, Eigen::Vector3d::UnitX()) * rotation(8.0 * i, Eigen::Vector3d::UnitZ()),
			Eigen::Vector3d(500 + 10 * i, 0, 400));
		oneAxis.push_back(turned);
		eyeOneAxis.push_back(inverse(turned * scene.handEye) * scene.baseMarker);
	}
	std::vector<Eigen::Matrix4d> notRigid = scene.hand;
	// Scaling the linear block by 1.5 makes hand pose 3 non-rigid; the expected message numbers
	// pairs from 0.
	notRigid[3].topLeftCorner<3, 3>() *= 1.5;
	std::vector<Eigen::Matrix4d> notFinite = scene.eye;
	// A NaN in the x translation of eye pose 2.
	notFinite[2](0, 3) = std::nan("");
	struct Case
	{
		const char* what;
		std::vector<Eigen::Matrix4d> hand, eye;
		const char* reason;
	};
	const std::vector<Case> cases = {
		{"unequal lengths", scene.hand, std::vector<Eigen::Matrix4d>(scene.eye.begin(), scene.eye.end() - 1), "differ in length"},
		{"two pairs", {scene.hand[0], scene.hand[1]}, {scene.eye[0], scene.eye[1]}, "At least 3 pose pairs"},
		{"pure translation", translatedOnly, eyeTranslatedOnly, "pure translation"},
		{"one rotation axis", oneAxis, eyeOneAxis, "one axis only"},
		{"a pose that is not rigid", notRigid, scene.eye, "Pose pair 3 is not usable"},
		{"a pose that is not finite", scene.hand, notFinite, "Pose pair 2 is not usable"},
	};
	for (const Case& c : cases)
	{
		// {} runs the solver with default options.
		const auto solution = HandEyeSolver::solve(c.hand, c.eye, {});
		ASSERT_FALSE(solution) << c.what;
		EXPECT_NE(solution.error().find(c.reason), std::string::npos) << c.what << ": " << solution.error();
	}
	// A zero matrix is not a rigid transform, so evaluate must refuse it.
	EXPECT_FALSE(HandEyeSolver::evaluate(scene.hand, scene.eye, Eigen::Matrix4d::Zero()));
}
