#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Data/TrackingStream.h"
#include "Host/Signals/SignalReceiver.h"

namespace Kestrova {

class StreamData;

/// Base of the algorithms that record pose pairs from two running tracking
/// streams, a hand (a robot, say) and an eye (a camera seeing a marker), and
/// compute from them. Each stream's latest pose of the chosen instrument is
/// kept; recordSample pairs the two latest poses.
///
/// Threads: the streams' listeners run on their publishing threads and store
/// the latest poses; every other operation runs on the caller's (usually the
/// GUI) thread. m_mutex guards the latest poses and the two sample sequences.
class LiveHandEyeAlgorithmBase : public Algorithm, public SignalReceiver
{
public:
	LiveHandEyeAlgorithmBase(TrackingStream* hand, TrackingStream* eye);
	~LiveHandEyeAlgorithmBase() override;

	TrackingStream* handStream() const { return m_hand; }
	TrackingStream* eyeStream() const { return m_eye; }

	/// Solver of the calibration (HandEyeSolver::Method: "Tsai,Park,Horaud,Andreff,Daniilidis").
	Parameter<int> calibrationMethod{this, "calibrationMethod", 0};
	/// Index of the instrument of the hand stream whose pose is recorded; -1
	/// takes the first visible instrument of each measurement.
	Parameter<int> handInstrument{this, "handInstrument", -1};
	/// The same for the eye stream.
	Parameter<int> eyeInstrument{this, "eyeInstrument", -1};
	/// hand_T_eye: the result of a calibration, the transform an evaluation checks.
	Parameter<Eigen::Matrix4d> handEyeTransform{this, "handEyeTransform", Eigen::Matrix4d::Identity()};

	/// Appends the latest poses of both streams as one pair; false (and a
	/// warning naming the stream) when a stream has published no usable pose yet.
	bool recordSample();
	/// Appends a pair given by the caller (base_T_hand, eye_T_marker).
	void addSample(const Eigen::Matrix4d& hand, const Eigen::Matrix4d& eye);
	void clearSamples();
	int numSamples() const;
	std::vector<Eigen::Matrix4d> handPoses() const;
	std::vector<Eigen::Matrix4d> eyePoses() const;

	/// The recorded hand poses and eye poses, as data the host can show.
	TrackingSequence& handSamples() { return m_handSamples; }
	TrackingSequence& eyeSamples() { return m_eyeSamples; }

	/// Emitted on the recording thread after the samples changed.
	Signal<> signalSamplesChanged;

protected:
	/// Logs at level 4, sets the error status and returns false.
	bool fail(const std::string& message);

private:
	void onData(bool fromHand, const std::shared_ptr<const StreamData>& data);

	TrackingStream* m_hand;
	TrackingStream* m_eye;
	mutable std::mutex m_mutex;
	/// Copies of the instrument parameters for the publishing threads.
	std::atomic<int> m_handIndex{-1};
	std::atomic<int> m_eyeIndex{-1};
	std::optional<Eigen::Matrix4d> m_latestHand;
	std::optional<Eigen::Matrix4d> m_latestEye;
	TrackingSequence m_handSamples{"HandSamples"};
	TrackingSequence m_eyeSamples{"EyeSamples"};
};

}  // namespace Kestrova
