#pragma once

#include "Host/Vision/HandEyeSolver.h"
#include "Host/Vision/LiveHandEyeAlgorithmBase.h"

namespace Kestrova {

/// Computes the hand-eye transform hand_T_eye from the recorded pose pairs
/// (see HandEyeSolver) and stores it in "handEyeTransform". Threads as in the base.
class LiveHandEyeCalibrationAlgorithm : public LiveHandEyeAlgorithmBase
{
public:
	LiveHandEyeCalibrationAlgorithm(TrackingStream* hand, TrackingStream* eye);

	/// Hand rotations smaller than this (degrees) count as no rotation.
	Parameter<double> minimumRotationDeg{this, "minimumRotationDeg", 2.0};

	/// Status 0 and the result in "handEyeTransform" and solution(); otherwise
	/// status 1, the reason logged, and the earlier result unchanged.
	void compute() override;
	/// The last successful solution.
	const std::optional<HandEyeSolver::Solution>& solution() const { return m_solution; }

private:
	std::optional<HandEyeSolver::Solution> m_solution;
};

}  // namespace Kestrova
