/*
 * Turns robot states into tracking samples. The constructor subscribes to the robot stream's
 * output. onStreamData keeps only robot-state data and, under m_sendingMutex, forwards it to
 * sendData while this stream runs. computeInstruments derives the flange and effector poses;
 * sendData stores them as the latest instruments and emits them. stopImpl takes the same mutex, so
 * a stop waits for an emission in progress.
 */
#include "Source/Tracking/RobotTrackingStream.h"

#include <cstdint>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingStreamData.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Runtime/RobotStateStreamData.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "RobotTrackingStream";

TrackingInstrument instrument(const std::string& name, const Eigen::Isometry3d& pose, uint64_t timestamp)
{
	TrackingInstrument result;
	result.id = TrackerID("robot-" + name, "", name);
	result.matrix = pose.matrix();
	// Forces the bottom row to 0 0 0 1, whatever the pose's matrix holds there.
	result.matrix.row(3) << 0.0, 0.0, 0.0, 1.0;
	result.quality = 1.0;
	result.timestamp = timestamp;
	return result;
}

const RobotModel* modelOf(const RobotState& state)
{
	// Null when the state carries no instance, which disables the named-link fallbacks below.
	return state.instance ? state.instance->model().get() : nullptr;
}

}  // namespace

RobotTrackingStream::RobotTrackingStream(RobotStateStream* robotStream, const std::string& name)
	: TrackingStream(name)
	, m_robotStream(robotStream)
{
	// With a null robot stream nothing is connected, so no state ever arrives.
	if (m_robotStream)
		m_robotStream->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) { onStreamData(data); });
}

RobotTrackingStream::RobotTrackingStream(const DataList& data, const std::string& name)
	: RobotTrackingStream(data.getFirst<RobotStateStream>(), name)
{}

RobotTrackingStream::~RobotTrackingStream()
{
	// Cut the robot stream first: once this returns no state is being handled
	// here any more, so closing and freeing cannot race a publishing thread.
	disconnectAll();
	close();
}

bool RobotTrackingStream::isCompatible(const DataList& data)
{
	// A list of two items fails even when the first is a robot stream, although the list
	// constructor would accept it.
	return data.size() == 1 && dynamic_cast<RobotStateStream*>(data[0]) != nullptr;
}

void RobotTrackingStream::onStreamData(const std::shared_ptr<const StreamData>& data)
{
	auto* robotData = dynamic_cast<const RobotStateStreamData*>(data.get());
	// Other data types and empty states return before the lock is taken.
	if (!robotData || !robotData->robotState)
		return;
	std::lock_guard<std::mutex> sending(m_sendingMutex);
	// The check and the send both happen under the lock, so stopImpl cannot finish between them.
	if (currentState() == Running)
		sendData(*robotData->robotState);
}

bool RobotTrackingStream::stopImpl()
{
	// The state has left Running already: a sender that got past its check holds the lock until it has emitted.
	std::lock_guard<std::mutex> sending(m_sendingMutex);
	return true;
}

std::vector<TrackingInstrument> RobotTrackingStream::computeInstruments(const RobotState& state) const
{
	// The flange is looked up as a reference frame first, then as the model's named flange link.
	std::optional<Eigen::Isometry3d> world_T_flange = state.world_T_refFrame(ReferenceFrame::Flange);
	const RobotModel* model = modelOf(state);
	if (!world_T_flange)
	{
		const std::optional<std::string> flangeName = model ? model->flangeName() : std::nullopt;
		if (!flangeName)
		{
			Log::log(Log::Error, logCategory, "Failed to retrieve flange transform");
			return {};
		}
		world_T_flange = state.world_T_namedLink(*flangeName);
		// A named flange whose pose cannot be computed gives no sample either:
		// consumers expect both instruments or none.
		if (!world_T_flange)
		{
			Log::log(Log::Error, logCategory, "Failed to retrieve flange transform");
			return {};
		}
	}

	// The effector falls back to identity when neither lookup succeeds. That case is only logged,
	// and the sample still goes out with quality 1.
	Eigen::Isometry3d world_T_effector = Eigen::Isometry3d::Identity();
	if (auto effector = state.world_T_refFrame(ReferenceFrame::Effector))
		world_T_effector = *effector;
	else if (auto named = model ? state.world_T_namedLink(model->endEffectorName()) : std::nullopt)
		world_T_effector = *named;
	else
		Log::log(Log::Error, logCategory, "forward kinematics failed!");

	// Both instruments share the state's host timestamp.
	const uint64_t timestamp = state.hostTimestamp;
	return {instrument("flange", *world_T_flange, timestamp), instrument("effector", world_T_effector, timestamp)};
}

void RobotTrackingStream::sendData(const RobotState& state)
{
	std::vector<TrackingInstrument> list = computeInstruments(state);
	// A failed flange lookup leaves the previous instruments stored and emits nothing.
	if (list.empty())
		return;
	auto data = std::make_shared<TrackingStreamData>(this, list);
	data->setTimestampDevice(state.deviceTimestamp);
	data->setTimestampArrival(state.hostTimestamp);
	{
		std::lock_guard<std::mutex> lock(m_instrumentsMutex);
		// Stored before emitting, so a listener calling devices() during the emission sees this
		// sample.
		m_lastInstruments = std::move(list);
	}
	emitData(std::move(data));
}

std::vector<TrackingInstrument> RobotTrackingStream::devices() const
{
	std::lock_guard<std::mutex> lock(m_instrumentsMutex);
	// Empty until the first sample has been sent.
	return m_lastInstruments;
}

std::vector<TrackerID> RobotTrackingStream::instruments() const
{
	std::vector<TrackerID> ids;
	// The ids follow the last sample, so they are empty before the first one.
	for (const auto& device : devices())
		ids.push_back(device.id);
	return ids;
}

std::string RobotTrackingStream::uuid() const
{
	// The address only separates objects that are alive at the same time.
	return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

}  // namespace Robotics
}  // namespace Kestrova
