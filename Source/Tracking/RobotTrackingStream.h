#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Host/Data/DataList.h"
#include "Host/Data/TrackingStream.h"
#include "Host/Signals/SignalReceiver.h"

namespace Kestrova {
namespace Robotics {

class RobotState;
class RobotStateStream;

/// A robot stream seen as a tracking device: every robot state the robot stream
/// publishes while this stream runs becomes one sample with the instruments
/// "flange" (id "robot-flange") and "effector" (id "robot-effector"), world
/// poses in millimetres, quality 1, stamped with the state's host time.
/// It has no thread or timer of its own.
///
/// Threads: onStreamData, computeInstruments, sendData and every listener of
/// this stream run on the thread that publishes the robot state, inside the
/// robot stream's own publishing lock. onStreamData holds m_sendingMutex from
/// its check that this stream runs to the end of the emission, and stopImpl (on
/// the stream's worker, after the state has left Running) passes through it, so
/// once stop() or close() has returned no state is on its way out and none
/// follows. The lock is contended only during that stop; a listener must not
/// stop or close this stream synchronously. m_instrumentsMutex guards only
/// m_lastInstruments, so devices() may be called from any thread; the output
/// signal is emitted after that mutex is released.
class RobotTrackingStream : public TrackingStream, public SignalReceiver
{
public:
	/// Follows the robot stream, which may be null (such a stream never sends).
	RobotTrackingStream(RobotStateStream* robotStream, const std::string& name);
	/// Follows the first robot stream of the list, if any.
	RobotTrackingStream(const DataList& data, const std::string& name);
	~RobotTrackingStream() override;

	/// Exactly one item, and it is a robot stream.
	static bool isCompatible(const DataList& data);

	RobotStateStream* robotStream() const { return m_robotStream; }

	/// Publishes the state when the data carries one and this stream runs.
	void onStreamData(const std::shared_ptr<const StreamData>& data);
	/// Publishes the instruments of the state (nothing when there are none).
	void sendData(const RobotState& state);
	/// The instruments one state gives; empty when the flange pose is unknown.
	virtual std::vector<TrackingInstrument> computeInstruments(const RobotState& state) const;

	std::vector<TrackingInstrument> devices() const override;
	std::vector<TrackerID> instruments() const override;
	/// The decimal text of this object's address.
	std::string uuid() const override;
	int kind() const override { return 9; }
	int matrixConvention() const override { return 1; }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	/// Waits for a state being sent.
	bool stopImpl() override;
	/// Never called again: the robot stream's states drive this stream.
	WorkResult doWork() override { return WorkResult::noFurtherCall(); }

private:
	RobotStateStream* m_robotStream;
	std::vector<TrackingInstrument> m_lastInstruments;
	mutable std::mutex m_instrumentsMutex;
	std::mutex m_sendingMutex;
};

}  // namespace Robotics
}  // namespace Kestrova
