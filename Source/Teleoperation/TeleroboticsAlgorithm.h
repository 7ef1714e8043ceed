#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Data/TrackingStream.h"
#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"

namespace Kestrova {
namespace Robotics {

class RobotStateStream;

/// Lets a robot (the slave) follow one instrument of a tracking stream (the
/// master): the master's motion since its reference sample is added to the
/// slave flange's pose at the moment teleoperation was anchored. Every target
/// pose (slave base frame, mm) is emitted on signalTargetPose and, while
/// "enabled", handed to the slave's running streaming motion generator, which
/// compute starts.
///
/// Safety: the robot never jumps when teleoperation starts or the master
/// misbehaves.
/// - Switching "enabled" on and compute anchor the master's current pose to
///   the slave flange's current pose, so the robot moves only with the master's
///   motion from then on, wherever the master went while it was not followed.
/// - A master step larger than maxStepTranslation or maxStepRotation between
///   two samples (a jump, or a master that comes back after it was lost) and an
///   instrument without a valid pose anchor the master's current pose to the
///   last target, so the goal continues from where it was.
///
/// Threads: onStreamData runs on the master's emitting thread (a stream worker
/// or a robot's publishing thread), and so do the signal's listeners and the
/// calls into the slave's generator; the references and the last target are
/// only touched there. compute, the parameters and destruction belong to the
/// thread that runs algorithms (the main thread). The parameters are mirrored
/// for the master thread: "enabled" into an atomic, "instrumentName" into a
/// string under m_instrumentMutex; when the master thread switches "enabled"
/// off, it clears the atomic at once and hands the parameter change to the
/// main thread through m_handOver, which the destructor closes.
class TeleroboticsAlgorithm : public Algorithm, public SignalReceiver
{
public:
	/// Largest master step between two samples that is followed (mm, rad).
	static constexpr double maxStepTranslation = 50.0;
	static constexpr double maxStepRotation = 0.35;

	/// The master must not be null (std::invalid_argument otherwise).
	TeleroboticsAlgorithm(TrackingStream* master, RobotStateStream* slave);
	~TeleroboticsAlgorithm() override;

	/// Two items: a tracking stream and a robot stream that offers "JointStreamingControlInterface".
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);

	TrackingStream* masterStream() const { return m_master; }
	RobotStateStream* slaveStream() const { return m_slave; }

	/// Starts the slave's streaming motion; status 0, or 3 on a missing input or interface.
	void compute() override;
	/// Handles one master sample.
	void onStreamData(const StreamData& data);

	/// Each new target pose, on the master's thread.
	SignalImpl<false, Eigen::Matrix4d> signalTargetPose;

	Parameter<std::string> instrumentName{this, "instrumentName", "absolute"};
	Parameter<bool> enabled{this, "enabled", false};

private:
	/// Where the next sample anchors the master's pose.
	enum class Anchor
	{
		None = 0,
		LastTarget = 1,
		Flange = 2,
	};
	/// Anchors on the next sample; the flange wins over the last target.
	void requestAnchor(Anchor anchor);
	void switchOff();
	void sendGoal(const Eigen::Isometry3d& target);
	std::string currentInstrumentName() const;

	TrackingStream* m_master;
	RobotStateStream* m_slave;
	std::optional<Eigen::Matrix4d> m_masterReference;
	std::optional<Eigen::Isometry3d> m_slaveReference;
	std::optional<Eigen::Matrix4d> m_lastMaster;
	std::optional<Eigen::Isometry3d> m_lastTarget;
	bool m_masterValid = true;

	std::atomic<bool> m_enabled{false};
	std::atomic<Anchor> m_anchor{Anchor::None};
	mutable std::mutex m_instrumentMutex;
	std::string m_instrumentName;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
