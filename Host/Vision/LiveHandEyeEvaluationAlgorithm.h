#pragma once

#include "Host/Vision/HandEyeSolver.h"
#include "Host/Vision/LiveHandEyeAlgorithmBase.h"

namespace Kestrova {

/// Checks the hand-eye transform in "handEyeTransform" against the recorded
/// pose pairs: the marker poses it gives should coincide. Threads as in the base.
class LiveHandEyeEvaluationAlgorithm : public LiveHandEyeAlgorithmBase
{
public:
	LiveHandEyeEvaluationAlgorithm(TrackingStream* hand, TrackingStream* eye);

	/// Status 0 and the spread in consistency(); otherwise status 1 and the reason logged.
	void compute() override;
	const std::optional<HandEyeSolver::Consistency>& consistency() const { return m_consistency; }

private:
	std::optional<HandEyeSolver::Consistency> m_consistency;
};

}  // namespace Kestrova
