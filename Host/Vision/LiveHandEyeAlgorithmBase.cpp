/*
 * Listens to a hand stream and an eye stream and keeps the latest usable pose of the chosen
 * instrument from each. It records pairs of these poses, or pairs given by the caller, into two
 * tracking sequences. onData runs on the publishing threads and writes the latest poses under the
 * mutex. The recording, clearing and reading methods take the same mutex. Instrument indices are
 * copied into atomics when their parameters change, so onData never reads a Parameter.
 */
#include "Host/Vision/LiveHandEyeAlgorithmBase.h"

#include "Host/Core/Log.h"
#include "Host/Data/TrackingStreamData.h"
#include "Host/Vision/HandEyeSolver.h"

namespace Kestrova {
namespace {

const std::string logCategory = "LiveHandEyeAlgorithm";

}  // namespace

LiveHandEyeAlgorithmBase::LiveHandEyeAlgorithmBase(TrackingStream* hand, TrackingStream* eye)
	: m_hand(hand)
	, m_eye(eye)
{
	// Presents the method as a choice among the solver's method names, whose order matches
	// HandEyeSolver::Method.
	calibrationMethod.setParamType(PropertiesDetail::EnumChoice);
	calibrationMethod.setAttribute("values", HandEyeSolver::methodNames());
	// Copies each new instrument index into an atomic that the publishing threads read without the
	// mutex.
	handInstrument.signalValueChanged.connect(this, [this] { m_handIndex = handInstrument.value(); });
	eyeInstrument.signalValueChanged.connect(this, [this] { m_eyeIndex = eyeInstrument.value(); });
	if (m_hand)
		m_hand->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) { onData(true, data); });
	if (m_eye && m_eye != m_hand)
		m_eye->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) { onData(false, data); });
}

LiveHandEyeAlgorithmBase::~LiveHandEyeAlgorithmBase()
{
	disconnectAll();
}

void LiveHandEyeAlgorithmBase::onData(bool fromHand, const std::shared_ptr<const StreamData>& data)
{
	// Data that is not tracking data is ignored.
	auto* tracking = dynamic_cast<const TrackingStreamData*>(data.get());
	if (!tracking)
		return;
	const std::vector<TrackingInstrument> instruments = tracking->instruments();
	const int wanted = fromHand ? m_handIndex.load() : m_eyeIndex.load();
	const TrackingInstrument* chosen = nullptr;
	// A non-negative index picks that instrument and is ignored when out of range; a negative one
	// picks the first visible instrument.
	if (wanted >= 0)
	{
		if (wanted < static_cast<int>(instruments.size()))
			chosen = &instruments[static_cast<size_t>(wanted)];
	}
	else
		for (const auto& instrument : instruments)
			if (instrument.visible)
			{
				chosen = &instrument;
				break;
			}
	// Invisible or non-rigid poses are dropped and leave the previous latest pose in place, so a
	// pair may combine poses from different moments.
	if (!chosen || !chosen->visible || !HandEyeSolver::rigidityProblem(chosen->matrix).empty())
		return;
	std::lock_guard<std::mutex> lock(m_mutex);
	(fromHand ? m_latestHand : m_latestEye) = chosen->matrix;
}

bool LiveHandEyeAlgorithmBase::recordSample()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// A pair needs one pose from each stream; when both are missing, the warning names the
		// hand stream.
		if (!m_latestHand || !m_latestEye)
		{
			Log::log(Log::Warning, logCategory,
				std::string("No sample recorded: the ") + (!m_latestHand ? "hand" : "eye") +
					" stream has not reported a visible pose of the chosen instrument yet; start it and check "
					"that it sees its instrument");
			return false;
		}
		// Both sequences grow and are cleared together under one lock, so index i of each belongs
		// to the same pair.
		m_handSamples.add(*m_latestHand);
		m_eyeSamples.add(*m_latestEye);
	}
	// Emitted after the lock is released, so slots can call numSamples or the pose getters without
	// deadlocking on the non-recursive mutex.
	signalSamplesChanged.emitSignal();
	return true;
}

void LiveHandEyeAlgorithmBase::addSample(const Eigen::Matrix4d& hand, const Eigen::Matrix4d& eye)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_handSamples.add(hand);
		m_eyeSamples.add(eye);
	}
	signalSamplesChanged.emitSignal();
}

void LiveHandEyeAlgorithmBase::clearSamples()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_handSamples.clear();
		m_eyeSamples.clear();
	}
	signalSamplesChanged.emitSignal();
}

int LiveHandEyeAlgorithmBase::numSamples() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// The hand count is also the pair count, since both sequences always have the same length.
	return m_handSamples.size();
}

std::vector<Eigen::Matrix4d> LiveHandEyeAlgorithmBase::handPoses() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	std::vector<Eigen::Matrix4d> poses;
	// Poses are copied under the lock, so the caller gets a consistent snapshot.
	for (int i = 0; i < m_handSamples.size(); ++i)
		poses.push_back(m_handSamples.rawMatrix(i));
	return poses;
}

std::vector<Eigen::Matrix4d> LiveHandEyeAlgorithmBase::eyePoses() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	std::vector<Eigen::Matrix4d> poses;
	for (int i = 0; i < m_eyeSamples.size(); ++i)
		poses.push_back(m_eyeSamples.rawMatrix(i));
	return poses;
}

bool LiveHandEyeAlgorithmBase::fail(const std::string& message)
{
	Log::log(Log::Error, logCategory, message);
	setStatus(Error);
	return false;
}

}  // namespace Kestrova
