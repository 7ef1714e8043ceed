#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Core/Expected.h"

namespace Kestrova {

/// Solves the hand-eye problem AX = XB from pose pairs recorded together: the
/// pose of the hand in the base frame (base_T_hand, e.g. a robot flange) and
/// the pose of a marker in the eye's frame (eye_T_marker, e.g. a camera seeing
/// a board), with the eye carried by the hand and the marker fixed in the base
/// frame. The unknown X is hand_T_eye; base_T_hand · X · eye_T_marker is then
/// the same marker pose base_T_marker for every pair.
///
/// The rotation is solved by OpenCV's calibrateHandEye (one of five methods),
/// after the pose pairs were checked to determine X: enough pairs, rigid poses,
/// rotations above a minimum about at least two different axes. Stateless.
class HandEyeSolver
{
public:
	/// The order of OpenCV's hand-eye methods.
	enum class Method
	{
		Tsai = 0,
		Park = 1,
		Horaud = 2,
		Andreff = 3,
		Daniilidis = 4
	};
	/// Names in the order of Method, comma separated (a "values" attribute).
	static const char* methodNames() { return "Tsai,Park,Horaud,Andreff,Daniilidis"; }

	struct Options
	{
		Method method = Method::Tsai;
		/// Hand rotations smaller than this (degrees) count as no rotation.
		double minimumRotationDeg = 2.0;
		/// Rotation axes closer than this (degrees) count as one axis.
		double minimumAxisAngleDeg = 5.0;
	};

	/// How well a hand-eye transform explains the pose pairs: the spread of the
	/// marker poses base_T_hand · X · eye_T_marker about their mean.
	struct Consistency
	{
		Eigen::Matrix4d base_T_marker = Eigen::Matrix4d::Identity();
		double rmsTranslationMm = 0.0;
		double maxTranslationMm = 0.0;
		double rmsRotationDeg = 0.0;
		double maxRotationDeg = 0.0;
	};

	struct Solution
	{
		Eigen::Matrix4d hand_T_eye = Eigen::Matrix4d::Identity();
		Consistency consistency;
	};

	/// X from at least three pose pairs; an error text that says what is wrong
	/// with the input (and what to record instead) when X is not determined.
	static Utils::Expected<Solution, std::string> solve(const std::vector<Eigen::Matrix4d>& base_T_hand,
		const std::vector<Eigen::Matrix4d>& eye_T_marker, const Options& options);

	/// The spread of the marker poses that X gives for at least two pose pairs.
	static Utils::Expected<Consistency, std::string> evaluate(const std::vector<Eigen::Matrix4d>& base_T_hand,
		const std::vector<Eigen::Matrix4d>& eye_T_marker, const Eigen::Matrix4d& hand_T_eye);

	/// Empty when the matrix is a finite rigid transform, else the reason.
	static std::string rigidityProblem(const Eigen::Matrix4d& pose);
};

}  // namespace Kestrova
