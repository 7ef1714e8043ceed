/*
 * Runs the hand-eye solver on the pose pairs the base recorded, using the chosen method and
 * minimum rotation. On success it stores the transform in handEyeTransform and the whole solution
 * in m_solution, then logs the transform with the marker pose spread.
 */
#include "Host/Vision/LiveHandEyeCalibrationAlgorithm.h"

#include <sstream>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace {

const std::string logCategory = "LiveHandEyeCalibrationAlgorithm";

}  // namespace

LiveHandEyeCalibrationAlgorithm::LiveHandEyeCalibrationAlgorithm(TrackingStream* hand, TrackingStream* eye)
	: LiveHandEyeAlgorithmBase(hand, eye)
{
	// Marked read-only because compute writes this parameter.
	handEyeTransform.setAttribute("read-only", "true");
}

void LiveHandEyeCalibrationAlgorithm::compute()
{
	// Set first so that the early return after a failed solve leaves the status at Error; only the
	// last line sets Success.
	setStatus(Error);
	HandEyeSolver::Options options;
	// calibrationMethod holds the method as a number that is cast as is, so its values must follow
	// the numbering of HandEyeSolver::Method.
	options.method = static_cast<HandEyeSolver::Method>(calibrationMethod.value());
	options.minimumRotationDeg = minimumRotationDeg.value();
	auto solution = HandEyeSolver::solve(handPoses(), eyePoses(), options);
	if (!solution)
	{
		fail("Hand-eye calibration failed: " + solution.error());
		return;
	}
	// m_solution is replaced only here, after a successful solve, so a failed run keeps the
	// earlier solution.
	m_solution = solution.value();
	handEyeTransform = m_solution->hand_T_eye;
	std::ostringstream text;
	text << "Hand-eye transform (hand_T_eye) from " << numSamples() << " pose pairs:\n"
		 << m_solution->hand_T_eye << "\nmarker pose spread: " << m_solution->consistency.rmsTranslationMm << " mm rms (max "
		 << m_solution->consistency.maxTranslationMm << " mm), " << m_solution->consistency.rmsRotationDeg << " deg rms (max "
		 << m_solution->consistency.maxRotationDeg << " deg)";
	Log::log(Log::Info, logCategory, text.str());
	setStatus(Success);
}

}  // namespace Kestrova
