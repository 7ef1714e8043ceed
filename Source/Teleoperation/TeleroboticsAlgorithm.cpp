/*
 * Turns samples of one tracked instrument into robot goals. Each sample is checked for a valid
 * pose and for jumps, and is anchored when an anchor was requested; it then becomes a target in
 * the slave's base frame and, while following, is handed to the slave's active streaming
 * generator. Anchor requests travel through one atomic value: parameter changes, compute, lost
 * poses and jumps raise it, and the next valid sample consumes it. The master thread alone touches
 * the references and the last target. It switches itself off by clearing the atomic flag and
 * posting the parameter change to the main thread.
 */
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <Eigen/LU>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingStreamData.h"
#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Source/Control/StreamingMotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "TeleroboticsAlgorithm";

// Looks the interface up by name in the stream's registry. The result is null for a null stream,
// an unknown name, or an entry whose type the dynamic_cast rejects.
template <typename T>
T* interfaceOf(RobotStateStream* stream, const std::string& name)
{
	if (!stream)
		return nullptr;
	const auto found = stream->controlInterfaces.find(name);
	return found == stream->controlInterfaces.end() ? nullptr : dynamic_cast<T*>(found->second);
}

/// Translation (mm) and rotation angle (rad) between two poses.
std::pair<double, double> distance(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
	const double translation = (b.topRightCorner<3, 1>() - a.topRightCorner<3, 1>()).norm();
	const Eigen::Matrix3d relative = a.topLeftCorner<3, 3>().transpose() * b.topLeftCorner<3, 3>();
	// The rotation angle comes from the trace of the relative rotation, cos θ = (trace − 1) / 2;
	// the clamp keeps rounding just beyond ±1 from making acos return NaN. A quarter turn about z
	// gives trace 1, cosine 0 and angle π/2 ≈ 1.57 rad, which is above maxStepRotation.
	const double cosine = std::clamp((relative.trace() - 1.0) / 2.0, -1.0, 1.0);
	return {translation, std::acos(cosine)};
}

}  // namespace

TeleroboticsAlgorithm::TeleroboticsAlgorithm(TrackingStream* master, RobotStateStream* slave)
	: m_master(master)
	, m_slave(slave)
	, m_instrumentName(instrumentName.value())
{
	if (!m_master)
		throw std::invalid_argument("TeleroboticsAlgorithm needs a master tracking stream");
	// On a rising edge the flange anchor is requested before m_enabled turns true, which matches
	// the read order in onStreamData; switching off only clears the flag.
	enabled.signalValueChanged.connect(this, [this] {
		const bool on = enabled.value();
		if (on && !m_enabled.load())
			requestAnchor(Anchor::Flange);
		m_enabled.store(on);
	});
	// Mirrors the name for the master thread, which reads it through currentInstrumentName.
	instrumentName.signalValueChanged.connect(this, [this] {
		std::lock_guard<std::mutex> lock(m_instrumentMutex);
		m_instrumentName = instrumentName.value();
	});
	m_master->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) {
		if (data)
			onStreamData(*data);
	});
}

TeleroboticsAlgorithm::~TeleroboticsAlgorithm()
{
	// No master sample may arrive once destruction has begun, nor a switch-off it posted run.
	disconnectAll();
	m_handOver.close();
}

bool TeleroboticsAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	// Needs exactly two inputs; with a null algorithm pointer the check runs without creating
	// anything.
	if (data.size() != 2)
		return false;
	auto* master = data.getFirst<TrackingStream>();
	auto* slave = data.getFirst<RobotStateStream>();
	if (!master || !slave || !interfaceOf<JointStreamingControlInterface>(slave, "JointStreamingControlInterface"))
		return false;
	if (algorithm)
		*algorithm = new TeleroboticsAlgorithm(master, slave);
	return true;
}

void TeleroboticsAlgorithm::compute()
{
	if (!m_master || !m_slave)
	{
		Log::log(Log::Error, logCategory, "Missing input stream");
		setStatus(3);
		return;
	}
	auto* streaming = interfaceOf<JointStreamingControlInterface>(m_slave, "JointStreamingControlInterface");
	if (!streaming)
	{
		Log::log(Log::Error, logCategory, "The slave stream doesn't support any required control interface");
		setStatus(3);
		return;
	}
	auto parameters = std::make_unique<RuckigCartesianStreamingMotionGenerator::Parameters>(1000, 1000, 1000, 1000, 1000, 0.001);
	// A new motion starts from where the slave is now: anchor there.
	requestAnchor(Anchor::Flange);
	// The generator gets the slave's instance; sendGoal later looks the active generator up
	// through StatusInterface and casts it to a pose or joint streaming generator.
	streaming->startMotion(
		std::make_unique<RuckigCartesianStreamingMotionGenerator>(std::move(parameters), m_slave->robotInstance()));
	setStatus(Success);
}

void TeleroboticsAlgorithm::requestAnchor(Anchor anchor)
{
	// Only raises the request. On a failed exchange pending is reloaded, so a concurrent Flange
	// (2) is never lowered to LastTarget (1), and a lower or equal request leaves the value as it
	// is.
	Anchor pending = m_anchor.load();
	while (pending < anchor && !m_anchor.compare_exchange_weak(pending, anchor))
		continue;
}

std::string TeleroboticsAlgorithm::currentInstrumentName() const
{
	std::lock_guard<std::mutex> lock(m_instrumentMutex);
	return m_instrumentName;
}

void TeleroboticsAlgorithm::onStreamData(const StreamData& data)
{
	auto* tracking = dynamic_cast<const TrackingStreamData*>(&data);
	if (!tracking)
		return;
	// Read before the anchor request: switching on stores the request first, so
	// a sample that sees "enabled" also sees the anchor it needs.
	const bool following = m_enabled.load();
	const std::string name = currentInstrumentName();
	// The name is read once per sample, so a rename takes effect on the next sample; found points
	// into this local copy and stays valid for the whole call.
	const std::vector<TrackingInstrument> instruments = tracking->instruments();
	const TrackingInstrument* found = nullptr;
	for (const auto& instrument : instruments)
		if (instrument.id.name() == name)
		{
			found = &instrument;
			break;
		}
	if (!found)
	{
		Log::log(Log::Error, "", "Failed to find tracking instrument");
		return;
	}
	// A lost pose (quality 0, identity matrix) is never followed; the next valid
	// one anchors again, wherever the master has gone meanwhile.
	if (!(found->quality > 0.0) || !found->matrix.allFinite())
	{
		// The negated test above also rejects a NaN quality. m_masterValid makes the warning
		// appear once per loss, not on every sample.
		if (m_masterValid)
			Log::log(
				Log::Warning, logCategory, "Tracking instrument \"" + name + "\" has no valid pose; the robot holds its goal");
		m_masterValid = false;
		// During the loss m_lastMaster keeps the last valid pose, and the pending anchor skips the
		// jump test when the master returns.
		requestAnchor(Anchor::LastTarget);
		return;
	}
	m_masterValid = true;
	const Eigen::Matrix4d master = found->matrix;

	// The jump test runs only once both references exist and no anchor is pending; an anchor
	// re-bases the references anyway.
	if (m_lastMaster && m_masterReference && m_slaveReference && m_anchor.load() == Anchor::None)
	{
		const auto [translation, rotation] = distance(*m_lastMaster, master);
		if (translation > maxStepTranslation || rotation > maxStepRotation)
		{
			Log::log(Log::Warning, logCategory,
				"The master moved by " + std::to_string(translation) + " mm and " + std::to_string(rotation * 180.0 / M_PI) +
					" degrees in one sample; teleoperation continues from the current poses instead of following the jump");
			requestAnchor(Anchor::LastTarget);
		}
	}
	m_lastMaster = master;

	// Consumes the request. On the very first valid sample there are no references yet, so the
	// request is spent without effect and the references are set from scratch below.
	const Anchor anchor = m_anchor.exchange(Anchor::None);
	if (anchor != Anchor::None && m_masterReference)
	{
		m_masterReference = master;
		// The last target keeps the goal where it was; without one, or when
		// teleoperation starts, the flange's current pose is read below.
		if (anchor == Anchor::LastTarget && m_lastTarget)
			m_slaveReference = m_lastTarget;
		else
			m_slaveReference.reset();
	}
	// The first valid sample only sets the master reference; targets start with the second sample,
	// whose master motion is measured from it.
	if (!m_masterReference)
	{
		m_masterReference = master;
		return;
	}
	if (!m_slaveReference)
	{
		// The flange pose read here fixes the slave reference until the next anchor. Without a
		// published state nothing is emitted, and the read is tried again on the next sample.
		const std::optional<RobotState> state = m_slave ? m_slave->lastRobotState() : std::nullopt;
		const std::optional<Eigen::Isometry3d> flange = state ? state->base_T_flange() : std::nullopt;
		if (!flange)
		{
			Log::log(Log::Error, "", "Failed to retrieve robot last pose");
			return;
		}
		m_slaveReference = *flange;
	}

	const Eigen::Matrix4d& m0 = *m_masterReference;
	Eigen::Matrix4d target = Eigen::Matrix4d::Identity();
	// The rotation is the master's rotation relative to its reference, R0⁻¹·R, applied after the
	// slave reference rotation. The translation adds the master's displacement unrotated: with the
	// slave reference at (400, 0, 300) and the master moved from (10, 20, 30) to (15, 20, 30), the
	// target is at (405, 0, 300).
	target.topLeftCorner<3, 3>() = m_slaveReference->linear() * m0.topLeftCorner<3, 3>().inverse() * master.topLeftCorner<3, 3>();
	target.topRightCorner<3, 1>() = m_slaveReference->translation() + (master.topRightCorner<3, 1>() - m0.topRightCorner<3, 1>());
	Eigen::Isometry3d targetPose(target);
	// Kept even while not following, so a LastTarget anchor continues from the goal last computed.
	m_lastTarget = targetPose;

	// Listeners run on the master's thread, inside this call.
	signalTargetPose.emitSignal(target);

	if (following)
		sendGoal(targetPose);
}

void TeleroboticsAlgorithm::sendGoal(const Eigen::Isometry3d& base_T_target)
{
	auto* status = interfaceOf<StatusInterface>(m_slave, "StatusInterface");
	// When no usable generator is found, teleoperation switches off; an inverse kinematics failure
	// below only skips this sample.
	MotionGeneratorBase* generator = status ? status->activeMotionGenerator() : nullptr;
	if (!generator)
	{
		Log::log(Log::Error, logCategory, "Motion enabled but no motion generator is active");
		switchOff();
		return;
	}
	const std::shared_ptr<RobotInstance> instance = m_slave->robotInstance();
	// The target is in the slave's base frame; the generators take world poses.
	const Eigen::Isometry3d world_T_target = instance ? instance->world_T_base() * base_T_target : base_T_target;
	if (auto* pose = dynamic_cast<StreamingMotionGenerator<Eigen::Isometry3d>*>(generator))
	{
		pose->updateGoal(world_T_target);
		return;
	}
	if (auto* joints = dynamic_cast<StreamingMotionGenerator<Eigen::VectorXd>*>(generator))
	{
		const std::optional<RobotState> state = m_slave->lastRobotState();
		if (!instance || !state)
		{
			Log::log(Log::Warning, logCategory, "Inverse kinematics failed, not moving");
			return;
		}
		// Seeded with the state's desiredOrMeasured joint positions.
		const RobotInstance::IkResult solution =
			instance->inverseKinematics(world_T_target, state->jointState.position.desiredOrMeasured());
		if (solution)
			joints->updateGoal(*solution);
		else
			Log::log(Log::Warning, logCategory, "Inverse kinematics failed, not moving");
		return;
	}
	Log::log(Log::Error, logCategory, "Motion enabled but the active motion generator is not compatible");
	switchOff();
}

void TeleroboticsAlgorithm::switchOff()
{
	// The exchange lets only the first of several concurrent failures post. The flag is false at
	// once, so later samples stop sending goals; the parameter follows on the main thread, and its
	// change handler then stores false again.
	if (!m_enabled.exchange(false))
		return;
	m_handOver.post([this] { enabled.setValue(false); });
}

}  // namespace Robotics
}  // namespace Kestrova
