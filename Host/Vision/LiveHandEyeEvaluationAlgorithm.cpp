/*
 * Checks the transform in handEyeTransform against the recorded pose pairs through
 * HandEyeSolver::evaluate, keeps the resulting marker pose spread in m_consistency and logs it.
 * The status stays Error until the evaluation succeeds.
 */
#include "Host/Vision/LiveHandEyeEvaluationAlgorithm.h"

#include <sstream>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace {

const std::string logCategory = "LiveHandEyeEvaluationAlgorithm";

}  // namespace

LiveHandEyeEvaluationAlgorithm::LiveHandEyeEvaluationAlgorithm(TrackingStream* hand, TrackingStream* eye)
	: LiveHandEyeAlgorithmBase(hand, eye)
{
	// Evaluation takes a given transform and runs no solving method, so the method parameter is
	// hidden.
	calibrationMethod.setAttribute("hidden", "true");
}

void LiveHandEyeEvaluationAlgorithm::compute()
{
	setStatus(Error);
	// Cleared before evaluating, unlike the calibration's solution, so after a failed run
	// consistency() is empty rather than showing an earlier spread.
	m_consistency.reset();
	auto result = HandEyeSolver::evaluate(handPoses(), eyePoses(), handEyeTransform.value());
	if (!result)
	{
		fail("Hand-eye evaluation failed: " + result.error());
		return;
	}
	m_consistency = result.value();
	std::ostringstream text;
	text << "Hand-eye evaluation over " << numSamples() << " pose pairs: marker pose spread " << m_consistency->rmsTranslationMm
		 << " mm rms (max " << m_consistency->maxTranslationMm << " mm), " << m_consistency->rmsRotationDeg << " deg rms (max "
		 << m_consistency->maxRotationDeg << " deg)";
	Log::log(Log::Info, logCategory, text.str());
	setStatus(Success);
}

}  // namespace Kestrova
