#pragma once

#include <Eigen/Core>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Data/TrackingStream.h"

namespace Kestrova {

/// Base of algorithms that record pose pairs from two tracking streams while
/// they run (a robot and a camera, say) and compute from them.
class LiveHandEyeAlgorithmBase : public Algorithm
{
public:
	LiveHandEyeAlgorithmBase(TrackingStream* hand, TrackingStream* eye)
		: m_hand(hand)
		, m_eye(eye)
	{
	}

	TrackingStream* handStream() const { return m_hand; }
	TrackingStream* eyeStream() const { return m_eye; }

private:
	TrackingStream* m_hand;
	TrackingStream* m_eye;
};

/// Computes the hand-eye transform from recorded pose pairs.
class LiveHandEyeCalibrationAlgorithm : public LiveHandEyeAlgorithmBase
{
public:
	using LiveHandEyeAlgorithmBase::LiveHandEyeAlgorithmBase;
	void compute() override { setStatus(Error); }
};

/// Evaluates a hand-eye transform against recorded pose pairs.
class LiveHandEyeEvaluationAlgorithm : public LiveHandEyeAlgorithmBase
{
public:
	using LiveHandEyeAlgorithmBase::LiveHandEyeAlgorithmBase;
	void compute() override { setStatus(Error); }
};

}  // namespace Kestrova
