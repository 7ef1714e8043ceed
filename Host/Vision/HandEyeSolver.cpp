/*
 * Checks recorded hand/eye pose pairs, solves the hand-eye transform through OpenCV, and measures
 * how consistently that transform explains the pairs. solve first rejects unusable input: pairs of
 * unequal count, too few pairs, non-rigid poses, or hand motion without rotations about two
 * clearly different axes. It then converts the poses to cv::Mat, calls calibrateHandEye and copies
 * the result back into a 4x4 matrix. consistency, which is shared with evaluate, maps every pair
 * to a marker pose in the base frame and reports the spread of those poses about their mean.
 */
#include "Host/Vision/HandEyeSolver.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace Kestrova {
namespace {

constexpr double pi = 3.141592653589793;
// Multiplying an angle in radians by this gives degrees.
constexpr double degrees = 180.0 / pi;

// Copies only the rotation and translation blocks; the bottom row is checked separately by
// rigidityProblem.
Eigen::Isometry3d isometry(const Eigen::Matrix4d& matrix)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.linear() = matrix.topLeftCorner<3, 3>();
	pose.translation() = matrix.topRightCorner<3, 1>();
	return pose;
}

// Returns the first problem found, or an empty string when the pairs are usable. solve passes
// least = 3 and evaluate passes 2.
std::string checkPairs(const std::vector<Eigen::Matrix4d>& hand, const std::vector<Eigen::Matrix4d>& eye, size_t least)
{
	if (hand.size() != eye.size())
		return "The hand and eye pose sequences differ in length (" + std::to_string(hand.size()) + " and " +
			std::to_string(eye.size()) + "); record them together, one eye pose with every hand pose";
	if (hand.size() < least)
		return "At least " + std::to_string(least) + " pose pairs are needed, got " + std::to_string(hand.size()) +
			"; record more";
	// Pair indices in the message start at 0, and the hand pose of a pair is checked before its
	// eye pose.
	for (size_t i = 0; i < hand.size(); ++i)
	{
		std::string problem = HandEyeSolver::rigidityProblem(hand[i]);
		if (problem.empty())
			problem = HandEyeSolver::rigidityProblem(eye[i]);
		if (!problem.empty())
			return "Pose pair " + std::to_string(i) + " is not usable: " + problem;
	}
	return {};
}

// Returns the rotation closest to m, using the same reflection correction as the rigid fit.
// Applied to a sum of rotations, it gives their mean rotation.
Eigen::Matrix3d projectToRotation(const Eigen::Matrix3d& m)
{
	Eigen::JacobiSVD<Eigen::Matrix3d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
	Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
	if ((svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0)
		d(2, 2) = -1.0;
	return svd.matrixU() * d * svd.matrixV().transpose();
}

// With a correct X, every pair yields the same marker pose. The spread is measured as each marker
// pose's distance and angle from the mean translation and mean rotation, in the unit of the pose
// translations and in degrees.
HandEyeSolver::Consistency consistency(
	const std::vector<Eigen::Matrix4d>& hand, const std::vector<Eigen::Matrix4d>& eye, const Eigen::Matrix4d& x)
{
	std::vector<Eigen::Isometry3d> markers;
	Eigen::Vector3d meanTranslation = Eigen::Vector3d::Zero();
	Eigen::Matrix3d rotationSum = Eigen::Matrix3d::Zero();
	for (size_t i = 0; i < hand.size(); ++i)
	{
		markers.push_back(isometry(hand[i]) * isometry(x) * isometry(eye[i]));
		meanTranslation += markers.back().translation();
		rotationSum += markers.back().linear();
	}
	// Both callers pass pairs checked by checkPairs, so n is at least 2.
	const double n = static_cast<double>(markers.size());
	meanTranslation /= n;
	const Eigen::Matrix3d meanRotation = projectToRotation(rotationSum);

	HandEyeSolver::Consistency result;
	result.base_T_marker.topLeftCorner<3, 3>() = meanRotation;
	result.base_T_marker.topRightCorner<3, 1>() = meanTranslation;
	double sumT = 0.0, sumR = 0.0;
	for (const auto& marker : markers)
	{
		const double dt = (marker.translation() - meanTranslation).norm();
		// The angle of the rotation from the mean to this marker's rotation; a marker turned 1°
		// about any axis away from the mean gives dr = 1.
		const double dr = Eigen::AngleAxisd(meanRotation.transpose() * marker.linear()).angle() * degrees;
		sumT += dt * dt;
		sumR += dr * dr;
		result.maxTranslationMm = std::max(result.maxTranslationMm, dt);
		result.maxRotationDeg = std::max(result.maxRotationDeg, dr);
	}
	result.rmsTranslationMm = std::sqrt(sumT / n);
	result.rmsRotationDeg = std::sqrt(sumR / n);
	return result;
}

// Copies the values element by element into a double-precision OpenCV matrix.
cv::Mat toCv(const Eigen::Matrix3d& m)
{
	cv::Mat result(3, 3, CV_64F);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			result.at<double>(r, c) = m(r, c);
	return result;
}

cv::Mat toCv(const Eigen::Vector3d& v)
{
	cv::Mat result(3, 1, CV_64F);
	for (int r = 0; r < 3; ++r)
		result.at<double>(r, 0) = v(r);
	return result;
}

}  // namespace

std::string HandEyeSolver::rigidityProblem(const Eigen::Matrix4d& pose)
{
	// Checked first because NaN fails every comparison below.
	if (!pose.allFinite())
		return "it holds values that are not finite";
	// An exact comparison: the bottom row must be exactly 0 0 0 1.
	if (pose.row(3) != Eigen::RowVector4d(0.0, 0.0, 0.0, 1.0))
		return "its last row is not 0 0 0 1";
	const Eigen::Matrix3d r = pose.topLeftCorner<3, 3>();
	// Requires orthonormal columns within a relative tolerance of 1e-6 and a non-negative
	// determinant, so a reflection is rejected.
	if (!(r.transpose() * r).isApprox(Eigen::Matrix3d::Identity(), 1e-6) || r.determinant() < 0.0)
		return "its rotation block is not a rotation";
	return {};
}

Utils::Expected<HandEyeSolver::Solution, std::string> HandEyeSolver::solve(
	const std::vector<Eigen::Matrix4d>& base_T_hand, const std::vector<Eigen::Matrix4d>& eye_T_marker, const Options& options)
{
	if (std::string problem = checkPairs(base_T_hand, eye_T_marker, 3); !problem.empty())
		return Utils::makeUnexpected(problem);
	// Range-checked before the cast into OpenCV's method enum below.
	if (static_cast<int>(options.method) < 0 || static_cast<int>(options.method) > 4)
		return Utils::makeUnexpected("Unknown hand-eye method " + std::to_string(static_cast<int>(options.method)));

	// X is determined when the hand rotated about at least two different axes;
	// pure translations leave its rotation open, one axis its offset along that axis.
	const Eigen::Isometry3d first = isometry(base_T_hand.front());
	std::vector<Eigen::Vector3d> axes;
	for (size_t i = 1; i < base_T_hand.size(); ++i)
	{
		// The motion of each pose relative to the first pose; motions smaller than
		// minimumRotationDeg are treated as noise and yield no axis.
		const Eigen::AngleAxisd motion((first.inverse() * isometry(base_T_hand[i])).linear());
		if (motion.angle() * degrees >= options.minimumRotationDeg)
			axes.push_back(motion.axis());
	}
	if (axes.empty())
		return Utils::makeUnexpected("The hand did not rotate by " + std::to_string(options.minimumRotationDeg) +
			" degrees or more between the poses (pure translation); record poses "
			"rotated about at least two different axes");
	// For unit axes, |a×b| is the sine of the angle between them. Opposite axes give 0 and count
	// as one axis; perpendicular axes give 1, which is 90°.
	double widest = 0.0;
	for (size_t i = 0; i < axes.size(); ++i)
		for (size_t j = i + 1; j < axes.size(); ++j)
			widest = std::max(widest, axes[i].cross(axes[j]).norm());
	// min clamps rounding just above 1, which asin does not accept.
	if (std::asin(std::min(1.0, widest)) * degrees < options.minimumAxisAngleDeg)
		return Utils::makeUnexpected("The hand rotated about one axis only; record poses rotated about at least two "
									 "different axes");

	std::vector<cv::Mat> rHand, tHand, rEye, tEye;
	for (size_t i = 0; i < base_T_hand.size(); ++i)
	{
		rHand.push_back(toCv(Eigen::Matrix3d(base_T_hand[i].topLeftCorner<3, 3>())));
		tHand.push_back(toCv(Eigen::Vector3d(base_T_hand[i].topRightCorner<3, 1>())));
		rEye.push_back(toCv(Eigen::Matrix3d(eye_T_marker[i].topLeftCorner<3, 3>())));
		tEye.push_back(toCv(Eigen::Vector3d(eye_T_marker[i].topRightCorner<3, 1>())));
	}
	cv::Mat rX, tX;
	try
	{
		// The cast relies on Method using the same values as cv::HandEyeCalibrationMethod.
		cv::calibrateHandEye(rHand, tHand, rEye, tEye, rX, tX, static_cast<cv::HandEyeCalibrationMethod>(options.method));
	}
	catch (const cv::Exception& e)
	{
		return Utils::makeUnexpected(std::string("The hand-eye solver failed: ") + e.what());
	}

	// Filling an identity matrix keeps the bottom row 0 0 0 1.
	Solution solution;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			solution.hand_T_eye(r, c) = rX.at<double>(r, c);
		solution.hand_T_eye(r, 3) = tX.at<double>(r, 0);
	}
	// The OpenCV result is checked before it is used, since consistency assumes a rigid X.
	if (std::string problem = rigidityProblem(solution.hand_T_eye); !problem.empty())
		return Utils::makeUnexpected("The hand-eye solver gave no usable transform: " + problem);
	solution.consistency = consistency(base_T_hand, eye_T_marker, solution.hand_T_eye);
	return solution;
}

Utils::Expected<HandEyeSolver::Consistency, std::string> HandEyeSolver::evaluate(const std::vector<Eigen::Matrix4d>& base_T_hand,
	const std::vector<Eigen::Matrix4d>& eye_T_marker, const Eigen::Matrix4d& hand_T_eye)
{
	// Two pairs are the fewest that can show any spread.
	if (std::string problem = checkPairs(base_T_hand, eye_T_marker, 2); !problem.empty())
		return Utils::makeUnexpected(problem);
	if (std::string problem = rigidityProblem(hand_T_eye); !problem.empty())
		return Utils::makeUnexpected("The hand-eye transform to evaluate is not usable: " + problem);
	return consistency(base_T_hand, eye_T_marker, hand_T_eye);
}

}  // namespace Kestrova
