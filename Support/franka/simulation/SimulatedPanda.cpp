#include "Support/franka/simulation/SimulatedPanda.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include <Eigen/Cholesky>

#include <franka/exception.h>

#include "Support/franka/simulation/CartesianMotionCheck.h"
#include "Support/franka/simulation/ErrorFlags.h"
#include "Support/franka/simulation/FollowedJoints.h"
#include "Support/franka/simulation/LimitCheck.h"
#include "Support/franka/src/PandaModel.h"
#include "Support/franka/src/RigidTransform.h"

namespace franka {
namespace simulation {

namespace {

using detail::isRigidTransform;
using detail::Load;
using detail::PandaLimits;
using detail::PandaModel;
using detail::Vector7d;

constexpr double cycle = 0.001;
/// How long a client waits for a state or for the end of its loop before it
/// takes the robot for unreachable.
constexpr std::chrono::seconds replyTimeout{2};
/// Viscous joint friction, Nm·s/rad.
const Vector7d jointFriction = (Vector7d() << 1.0, 1.0, 1.0, 1.0, 0.3, 0.3, 0.3).finished();
const Eigen::Vector3d earthGravity(0.0, 0.0, -9.81);

bool exceeds(double value, double limit)
{
	return exceedsLimit(value, limit);
}

/// The robot's flags for the joint checks of one kind of command.
struct JointCheckFlags
{
	ErrorFlag position;
	ErrorFlag velocity;
	ErrorFlag acceleration;
	ErrorFlag jerk;
	ErrorFlag start;
};

constexpr JointCheckFlags jointCommandFlags{ErrorFlag::JointMotionGeneratorPositionLimitsViolation,
	ErrorFlag::JointMotionGeneratorVelocityLimitsViolation, ErrorFlag::JointMotionGeneratorVelocityDiscontinuity,
	ErrorFlag::JointMotionGeneratorAccelerationDiscontinuity, ErrorFlag::JointPositionMotionGeneratorStartPoseInvalid};
constexpr JointCheckFlags poseCommandFlags{ErrorFlag::CartesianMotionGeneratorJointPositionLimitsViolation,
	ErrorFlag::CartesianMotionGeneratorJointVelocityLimitsViolation,
	ErrorFlag::CartesianMotionGeneratorJointVelocityDiscontinuity,
	ErrorFlag::CartesianMotionGeneratorJointAccelerationDiscontinuity,
	ErrorFlag::CartesianPositionMotionGeneratorStartPoseInvalid};

Eigen::Matrix<double, 6, 1> poseError(const Eigen::Isometry3d& target, const Eigen::Isometry3d& current)
{
	Eigen::Matrix<double, 6, 1> error;
	error.head<3>() = target.translation() - current.translation();
	const Eigen::AngleAxisd rotation(target.linear() * current.linear().transpose());
	error.tail<3>() = rotation.axis() * rotation.angle();
	return error;
}

std::atomic<ControlCallbackObserver*> callbackObserver{nullptr};

}  // namespace

void SimulatedPanda::setControlCallbackObserver(ControlCallbackObserver* observer)
{
	callbackObserver.store(observer);
}

ControlCallbackObserver* SimulatedPanda::controlCallbackObserver()
{
	return callbackObserver.load();
}

struct SimulatedPanda::Session
{
	std::uint64_t id = 0;
	CommandKind kind = CommandKind::JointPositions;
	/// Cycles stepped since the loop began.
	std::uint64_t ticks = 0;
	std::optional<Command> pending;
	bool commandSeen = false;
	std::uint64_t missedInRow = 0;
	std::optional<std::uint64_t> reflexAtCall;
	std::optional<std::uint64_t> lateAtTick;
};

struct SimulatedPanda::Robot
{
	struct Ended
	{
		std::uint64_t session = 0;
		Outcome outcome = Outcome::Running;
		std::string reason;
	};

	// Measured joints, and the command the robot follows (position, velocity,
	// acceleration, torque). Each command is checked against the one before,
	// over one cycle; a cycle without a command continues the last one at its
	// velocity and acceleration, and the next command is checked against that
	// continuation (which the robot publishes as the last commanded values, so a
	// client that shapes its commands against them stays within the limits), or
	// else against the command followed last, over the cycles since.
	Vector7d q, dq = Vector7d::Zero();
	Vector7d qc, dqc = Vector7d::Zero(), ddqc = Vector7d::Zero(), tauc = Vector7d::Zero();
	FollowedJoints followed;
	/// The pose commands of a Cartesian control loop, checked in Cartesian space.
	std::optional<CartesianMotionCheck> cartesian;
	Eigen::Isometry3d F_T_NE = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d NE_T_EE = Eigen::Isometry3d::Identity();
	Load load;
	Vector7d externalTorque = Vector7d::Zero();

	RobotMode mode = RobotMode::kIdle;
	ErrorFlags currentErrors;
	ErrorFlags lastMotionErrors;
	std::uint64_t recoveryTicksLeft = 0;

	std::optional<Session> session;
	std::uint64_t nextSession = 1;
	std::array<Ended, 4> ended;
	std::size_t nextEnded = 0;

	bool linkUp = true;
	std::uint64_t epoch = 1;
	std::optional<std::uint64_t> armedReflexCall;
	std::optional<std::uint64_t> armedLateTick;
	bool modelFails = false;
	bool recoveryFails = false;
	detail::RealtimeSource realtimeSource = detail::RealtimeSource::Granted;
	std::chrono::nanoseconds patience = SimulatedPanda::defaultPatience;
	/// When the newest state was published, and whether a command answered it.
	std::chrono::steady_clock::time_point publishedAt;
	bool newestAnswered = true;

	CollisionBehavior collision;
	std::array<double, 7> jointImpedance{};
	std::array<double, 6> cartesianImpedance{};
	std::optional<ControllerMode> lastControllerMode;

	std::uint64_t timeMs = 0;
	std::uint64_t cycles = 0;
	std::uint64_t controlLoops = 0;
	std::uint64_t missed = 0;
	std::uint64_t stops = 0;
	std::uint64_t recoveries = 0;

	RobotState published;
	std::uint64_t generation = 0;

	Eigen::Isometry3d F_T_EE() const { return F_T_NE * NE_T_EE; }

	/// The robot stops where it is and holds.
	void holdStill()
	{
		dq.setZero();
		qc = q;
		dqc.setZero();
		ddqc.setZero();
		followed.reset(q);
		tauc.setZero();
		cartesian.reset();
	}

	void endSession(Outcome outcome, const std::string& reason)
	{
		if (!session)
			return;
		ended[nextEnded] = Ended{session->id, outcome, reason};
		nextEnded = (nextEnded + 1) % ended.size();
		session.reset();
	}

	void reflex(ErrorFlag flag)
	{
		currentErrors.set(flag);
		lastMotionErrors = currentErrors;
		mode = RobotMode::kReflex;
		holdStill();
		endSession(
			Outcome::Failed, "The robot stopped the motion with a reflex: " + static_cast<std::string>(currentErrors.toErrors()));
	}

	/// Stops a running loop for a reason that is not an error of the robot.
	void endLoopAndHold(RobotMode newMode, const std::string& reason)
	{
		holdStill();
		mode = newMode;
		endSession(Outcome::Failed, reason);
	}

	static std::optional<ErrorFlag> violatedJointLimit(
		const FollowedJoints::Derivatives& derivatives, bool first, const JointCheckFlags& flags)
	{
		for (int i = 0; i < 7; ++i)
		{
			if (exceeds(derivatives.velocity[i], PandaLimits::velocity[i]))
				return first ? flags.start : flags.velocity;
			if (exceeds(derivatives.acceleration[i], PandaLimits::acceleration[i]))
				return first ? flags.start : flags.acceleration;
			if (exceeds(derivatives.jerk[i], PandaLimits::jerk[i]))
				return first ? flags.start : flags.jerk;
		}
		return std::nullopt;
	}

	/// Checks a joint command against the limits and follows it; the violated
	/// limit, named by the flags of the command's kind, otherwise.
	std::optional<ErrorFlag> followJoints(const Vector7d& target, bool first, const JointCheckFlags& flags)
	{
		for (int i = 0; i < 7; ++i)
			if (!std::isfinite(target[i]) || target[i] < PandaLimits::positionMin[i] || target[i] > PandaLimits::positionMax[i])
				return first ? flags.start : flags.position;
		FollowedJoints::Derivatives next;
		next.velocity = (target - qc) / cycle;
		next.acceleration = (next.velocity - dqc) / cycle;
		next.jerk = (next.acceleration - ddqc) / cycle;
		auto violation = violatedJointLimit(next, first, flags);
		if (violation && followed.cyclesMissed() > 0)
		{
			const FollowedJoints::Derivatives overMissed = followed.over(target, cycle);
			if (!violatedJointLimit(overMissed, first, flags))
			{
				violation.reset();
				next = overMissed;
			}
		}
		if (violation)
			return violation;
		qc = target;
		dqc = next.velocity;
		ddqc = next.acceleration;
		followed.follow(qc, dqc, ddqc);
		q = qc;
		dq = dqc;
		return std::nullopt;
	}

	/// Joint positions that put the flange at the pose, found from the commanded
	/// joints, with joint 3 held at the elbow when one is given; empty when the
	/// pose cannot be reached from there.
	std::optional<Vector7d> inverseKinematics(const Eigen::Isometry3d& O_T_F, std::optional<double> elbow) const
	{
		const PandaModel& model = PandaModel::instance();
		Vector7d joints = qc;
		if (elbow)
			joints[2] = *elbow;
		for (int iteration = 0; iteration < 50; ++iteration)
		{
			const Eigen::Matrix<double, 6, 1> error = poseError(O_T_F, model.flangePose(joints));
			if (error.norm() < 1e-12)
				return joints;
			detail::Jacobian jacobian = model.zeroJacobian(joints, 7, Eigen::Isometry3d::Identity());
			if (elbow)
				jacobian.col(2).setZero();
			const Eigen::Matrix<double, 6, 6> damped =
				jacobian * jacobian.transpose() + 1e-10 * Eigen::Matrix<double, 6, 6>::Identity();
			joints += jacobian.transpose() * damped.ldlt().solve(error);
		}
		if (poseError(O_T_F, model.flangePose(joints)).norm() < 1e-9)
			return joints;
		return std::nullopt;
	}

	std::optional<ErrorFlag> apply(const Command& command)
	{
		const bool first = !session->commandSeen;
		session->commandSeen = true;
		switch (session->kind)
		{
			case CommandKind::JointPositions: return followJoints(PandaModel::toVector(command.values), first, jointCommandFlags);
			case CommandKind::JointVelocities:
			{
				const Vector7d velocity = PandaModel::toVector(command.values);
				if (!velocity.allFinite())
					return ErrorFlag::JointMotionGeneratorVelocityLimitsViolation;
				return followJoints(qc + velocity * cycle, first, jointCommandFlags);
			}
			case CommandKind::CartesianPose: return followPose(command, first);
			case CommandKind::Torques:
			{
				const Vector7d torques = PandaModel::toVector(command.values);
				// The robot holds a torque through cycles without a command, so the rate is
				// always judged over one cycle.
				const double largestStep = PandaLimits::torqueRate * cycle;
				for (int i = 0; i < 7; ++i)
				{
					if (!std::isfinite(torques[i]) || exceeds(torques[i], PandaLimits::torque[i]))
						return ErrorFlag::TauJRangeViolation;
					if (exceeds(torques[i] - tauc[i], largestStep))
						return ErrorFlag::ControllerTorqueDiscontinuity;
				}
				tauc = torques;
				return std::nullopt;
			}
		}
		return std::nullopt;
	}

	/// A pose command: checked in Cartesian space, then as the joints that reach it.
	std::optional<ErrorFlag> followPose(const Command& command, bool first)
	{
		const Eigen::Matrix4d matrix = Eigen::Map<const Eigen::Matrix4d>(command.pose.data());
		if (!isRigidTransform(matrix))
			return ErrorFlag::CartesianPositionMotionGeneratorInvalidFrame;
		if (command.elbow && ((*command.elbow)[1] < 0.0) != (qc[3] < 0.0))
			return ErrorFlag::CartesianMotionGeneratorElbowSignInconsistent;
		Eigen::Isometry3d O_T_EE;
		O_T_EE.matrix() = matrix;
		CartesianMotionCheck& check = *cartesian;
		if (auto violation = check.checkPose(O_T_EE, first))
			return violation;
		const auto joints = inverseKinematics(O_T_EE * F_T_EE().inverse(Eigen::Isometry),
			command.elbow ? std::optional<double>((*command.elbow)[0]) : std::nullopt);
		if (!joints)
			return ErrorFlag::CartesianPositionLimitsViolation;
		if (auto violation = check.checkElbow((*joints)[2], first))
			return violation;
		if (auto violation = followJoints(*joints, first, poseCommandFlags))
			return violation;
		check.accept();
		return std::nullopt;
	}

	/// A cycle without a command: the robot goes on with what it was commanded,
	/// at its acceleration for the first few such cycles, then at its velocity.
	void extrapolate()
	{
		if (session->kind == CommandKind::Torques)
			return;
		if (followed.cyclesMissed() >= acceleratedMissedCycles)
			ddqc.setZero();
		qc += dqc * cycle + 0.5 * ddqc * cycle * cycle;
		dqc += ddqc * cycle;
		q = qc;
		dq = dqc;
		followed.missCycle();
		if (cartesian)
			cartesian->continueOneCycle(followed.cyclesMissed() <= acceleratedMissedCycles);
	}

	/// One cycle of rigid-body dynamics under the commanded torques (gravity is
	/// compensated by the robot); the violated limit, if any.
	std::optional<ErrorFlag> integrateTorques()
	{
		const PandaModel& model = PandaModel::instance();
		const Vector7d drive = tauc + externalTorque - jointFriction.cwiseProduct(dq) - model.coriolis(q, dq, load);
		const Vector7d acceleration = model.massMatrix(q, load).ldlt().solve(drive);
		dq += acceleration * cycle;
		q += dq * cycle;
		qc = q;
		dqc = dq;
		ddqc = acceleration;
		for (int i = 0; i < 7; ++i)
		{
			if (q[i] < PandaLimits::positionMin[i] || q[i] > PandaLimits::positionMax[i])
				return ErrorFlag::JointPositionLimitsViolation;
			if (exceeds(dq[i], PandaLimits::velocity[i]))
				return ErrorFlag::JointVelocityViolation;
		}
		return std::nullopt;
	}

	void publish()
	{
		const PandaModel& model = PandaModel::instance();
		RobotState& state = published;
		const Eigen::Isometry3d F_T_EE_now = F_T_EE();
		const Eigen::Isometry3d O_T_EE = model.flangePose(q) * F_T_EE_now;
		// A Cartesian loop publishes its own last command.
		const Eigen::Isometry3d O_T_EE_commanded = cartesian ? cartesian->pose() : model.flangePose(qc) * F_T_EE_now;
		state.O_T_EE = PandaModel::toColumnMajor(O_T_EE);
		state.O_T_EE_d = PandaModel::toColumnMajor(O_T_EE_commanded);
		state.O_T_EE_c = state.O_T_EE_d;
		if (cartesian)
		{
			Eigen::Map<CartesianMotionCheck::Vector6d>(state.O_dP_EE_c.data()) = cartesian->velocity();
			Eigen::Map<CartesianMotionCheck::Vector6d>(state.O_ddP_EE_c.data()) = cartesian->acceleration();
		}
		else
		{
			state.O_dP_EE_c.fill(0.0);
			state.O_ddP_EE_c.fill(0.0);
		}
		state.elbow_c = {{qc[2], qc[3] < 0.0 ? -1.0 : 1.0}};
		state.delbow_c = {{dqc[2], 0.0}};
		state.ddelbow_c = {{ddqc[2], 0.0}};
		state.F_T_EE = PandaModel::toColumnMajor(F_T_EE_now);
		state.F_T_NE = PandaModel::toColumnMajor(F_T_NE);
		state.NE_T_EE = PandaModel::toColumnMajor(NE_T_EE);
		state.m_load = load.mass;
		Eigen::Map<Eigen::Vector3d>(state.F_x_Cload.data()) = load.flange_x_centre;
		Eigen::Map<Eigen::Matrix3d>(state.I_load.data()) = load.inertia;
		state.q = PandaModel::toArray(q);
		state.dq = PandaModel::toArray(dq);
		state.q_d = PandaModel::toArray(qc);
		state.dq_d = PandaModel::toArray(dqc);
		state.ddq_d = PandaModel::toArray(ddqc);
		state.tau_J_d = PandaModel::toArray(tauc);
		state.tau_J = PandaModel::toArray(model.gravity(q, earthGravity, load) + tauc);
		state.tau_ext_hat_filtered = PandaModel::toArray(externalTorque);
		state.current_errors = currentErrors.toErrors();
		state.last_motion_errors = lastMotionErrors.toErrors();
		state.robot_mode = mode;
		state.time = Duration(timeMs);
		++generation;
		publishedAt = std::chrono::steady_clock::now();
		newestAnswered = false;
	}
};

SimulatedPanda::SimulatedPanda(
	const std::array<double, 7>& initialJointPositions, const std::optional<std::array<double, 16>>& F_T_NE)
	: m_robot(std::make_unique<Robot>())
{
	m_robot->q = PandaModel::toVector(initialJointPositions);
	m_robot->holdStill();
	if (F_T_NE)
		m_robot->F_T_NE = PandaModel::fromColumnMajor(*F_T_NE);
	m_robot->collision.lowerTorqueAcceleration.fill(100.0);
	m_robot->collision.upperTorqueAcceleration.fill(100.0);
	m_robot->collision.lowerTorqueNominal.fill(100.0);
	m_robot->collision.upperTorqueNominal.fill(100.0);
	m_robot->collision.lowerForceAcceleration.fill(100.0);
	m_robot->collision.upperForceAcceleration.fill(100.0);
	m_robot->collision.lowerForceNominal.fill(100.0);
	m_robot->collision.upperForceNominal.fill(100.0);
	m_robot->publish();
	m_thread = std::thread([this] { run(); });
}

SimulatedPanda::~SimulatedPanda()
{
	m_running.store(false);
	m_thread.join();
}

void SimulatedPanda::run()
{
	// The default timer slack (50 µs) would stretch every 1 ms cycle by 5 %.
	prctl(PR_SET_TIMERSLACK, 1UL);
	timespec next{};
	clock_gettime(CLOCK_MONOTONIC, &next);
	while (m_running.load())
	{
		next.tv_nsec += 1000000;
		if (next.tv_nsec >= 1000000000)
		{
			next.tv_nsec -= 1000000000;
			++next.tv_sec;
		}
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR)
		{}
		// A loop that fell behind (a loaded machine) goes on from now instead of
		// catching up in a burst: robot time advances one cycle per step anyway.
		timespec now{};
		clock_gettime(CLOCK_MONOTONIC, &now);
		const long long lagNs = (now.tv_sec - next.tv_sec) * 1000000000LL + (now.tv_nsec - next.tv_nsec);
		if (lagNs > 5000000)
			next = now;
		step();
		m_changed.notify_all();
	}
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->linkUp = false;
	++m_robot->epoch;
	m_changed.notify_all();
}

void SimulatedPanda::step()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	Robot& robot = *m_robot;
	// A loop's robot waits a little for the answer to the state it sent last.
	if (robot.session && robot.session->ticks > 0 && !robot.newestAnswered &&
		!(robot.session->pending && robot.session->pending->answers == robot.generation) &&
		std::chrono::steady_clock::now() - robot.publishedAt < robot.patience)
		return;
	++robot.cycles;
	++robot.timeMs;
	if (robot.recoveryTicksLeft > 0 && --robot.recoveryTicksLeft == 0)
	{
		robot.currentErrors.clear();
		robot.mode = RobotMode::kIdle;
	}
	bool publish = true;
	if (robot.session)
	{
		Session& session = *robot.session;
		const std::uint64_t tick = session.ticks++;
		std::optional<ErrorFlag> violation;
		bool finished = false;
		if (session.pending && session.pending->answers == robot.generation)
		{
			const Command command = *session.pending;
			session.pending.reset();
			session.missedInRow = 0;
			robot.newestAnswered = true;
			if (session.reflexAtCall && command.callIndex >= *session.reflexAtCall)
				violation = ErrorFlag::JointReflex;
			else
			{
				violation = robot.apply(command);
				finished = command.finished;
			}
		}
		else
		{
			// Nothing, or an answer to a state older than the last one: too late.
			// A late last command is still executed, so that the motion ends where
			// the client asked; any other late command is dropped.
			if (session.pending && session.pending->finished)
			{
				const Command command = *session.pending;
				violation = robot.apply(command);
				finished = true;
			}
			session.pending.reset();
			if (session.commandSeen)
			{
				++robot.missed;
				if (++session.missedInRow > maximumMissedCommands)
					violation = ErrorFlag::CommunicationConstraintsViolation;
			}
			if (!violation && !finished)
				robot.extrapolate();
		}
		if (!violation && session.kind == CommandKind::Torques && !finished)
			violation = robot.integrateTorques();
		if (!violation)
			for (int i = 0; i < 7; ++i)
				if (std::abs(robot.externalTorque[i]) > robot.collision.upperTorqueNominal[i])
					violation = ErrorFlag::JointReflex;
		if (violation)
			robot.reflex(*violation);
		else if (finished)
		{
			robot.holdStill();
			robot.mode = RobotMode::kIdle;
			robot.endSession(Outcome::Finished, "");
		}
		else if (session.lateAtTick && *session.lateAtTick == tick)
			publish = false;
	}
	else
		robot.holdStill();
	if (publish)
		robot.publish();
}

void SimulatedPanda::requireLink(const Link& link) const
{
	if (!m_robot->linkUp || link.epoch != m_robot->epoch)
		throw NetworkException("The connection to the robot was lost");
}

void SimulatedPanda::requireNoControlLoop(const char* command) const
{
	if (m_robot->session)
		throw CommandException(std::string("The robot refused ") + command + ": a control loop is running");
}

RobotState SimulatedPanda::currentState() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->published;
}

std::uint64_t SimulatedPanda::cycles() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->cycles;
}

std::uint64_t SimulatedPanda::controlLoops() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->controlLoops;
}

std::uint64_t SimulatedPanda::missedCommands() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->missed;
}

SimulatedPanda::CollisionBehavior SimulatedPanda::collisionBehavior() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->collision;
}

std::array<double, 7> SimulatedPanda::jointImpedance() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->jointImpedance;
}

std::array<double, 6> SimulatedPanda::cartesianImpedance() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->cartesianImpedance;
}

std::optional<ControllerMode> SimulatedPanda::lastControllerMode() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->lastControllerMode;
}

std::uint64_t SimulatedPanda::stopRequests() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->stops;
}

std::uint64_t SimulatedPanda::errorRecoveries() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->recoveries;
}

void SimulatedPanda::dropConnection()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		Robot& robot = *m_robot;
		robot.linkUp = false;
		++robot.epoch;
		if (robot.session)
			robot.reflex(ErrorFlag::CommunicationConstraintsViolation);
	}
	m_changed.notify_all();
}

void SimulatedPanda::restoreConnection()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->linkUp = true;
}

void SimulatedPanda::injectReflexAtControlCycle(std::uint64_t cycle)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->armedReflexCall = cycle;
}

void SimulatedPanda::injectLateCycle(std::uint64_t cycle)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->armedLateTick = cycle;
}

void SimulatedPanda::failModelLoading(bool fail)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->modelFails = fail;
}

void SimulatedPanda::failErrorRecovery(bool fail)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->recoveryFails = fail;
}

void SimulatedPanda::triggerReflex()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_robot->reflex(ErrorFlag::JointReflex);
	}
	m_changed.notify_all();
}

bool SimulatedPanda::setGuiding(bool guiding)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	Robot& robot = *m_robot;
	if (guiding)
	{
		if (robot.mode != RobotMode::kIdle || robot.session)
			return false;
		robot.mode = RobotMode::kGuiding;
		return true;
	}
	if (robot.mode != RobotMode::kGuiding)
		return false;
	robot.mode = RobotMode::kIdle;
	return true;
}

void SimulatedPanda::setUserStop(bool pressed)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		Robot& robot = *m_robot;
		if (pressed)
			robot.endLoopAndHold(RobotMode::kUserStopped, "The motion was stopped by the user stop");
		else if (robot.mode == RobotMode::kUserStopped)
			robot.mode = RobotMode::kIdle;
	}
	m_changed.notify_all();
}

void SimulatedPanda::setRobotMode(RobotMode mode)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_robot->endLoopAndHold(mode, "The robot left the move mode");
	}
	m_changed.notify_all();
}

void SimulatedPanda::setExternalTorque(const std::array<double, 7>& torques)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->externalTorque = PandaModel::toVector(torques);
}

void SimulatedPanda::setPatience(std::chrono::nanoseconds patience)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->patience = patience;
}

void SimulatedPanda::setRealtimeSource(detail::RealtimeSource source)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_robot->realtimeSource = source;
}

detail::RealtimeSource SimulatedPanda::realtimeSource() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_robot->realtimeSource;
}

SimulatedPanda::Link SimulatedPanda::connect()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (!m_robot->linkUp)
		throw NetworkException("The robot does not answer");
	return Link{m_robot->epoch};
}

bool SimulatedPanda::waitForState(const Link& link, std::uint64_t& generation, RobotState& state, std::uint64_t session)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	const Robot& robot = *m_robot;
	const auto loopEnded = [&] { return session != 0 && (!robot.session || robot.session->id != session); };
	const bool ready = m_changed.wait_for(lock, replyTimeout,
		[&] { return robot.generation > generation || !robot.linkUp || link.epoch != robot.epoch || loopEnded(); });
	requireLink(link);
	if (loopEnded())
		return false;
	if (!ready)
		throw NetworkException("No state from the robot for 2 s");
	generation = robot.generation;
	state = robot.published;
	return true;
}

std::uint64_t SimulatedPanda::beginControl(
	const Link& link, CommandKind kind, std::optional<ControllerMode> mode, std::uint64_t& generation)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	Robot& robot = *m_robot;
	if (robot.session)
		throw ControlException("The robot refused the motion: another control loop is running");
	if (robot.mode != RobotMode::kIdle || robot.currentErrors.any())
		throw ControlException("The robot refused the motion: it is not idle");
	if (robot.dq.cwiseAbs().maxCoeff() > 1e-6)
		throw ControlException("The robot refused the motion: it is not at rest");
	Session session;
	session.id = robot.nextSession++;
	session.kind = kind;
	session.reflexAtCall = robot.armedReflexCall;
	session.lateAtTick = robot.armedLateTick;
	robot.armedReflexCall.reset();
	robot.armedLateTick.reset();
	robot.session = session;
	robot.mode = RobotMode::kMove;
	robot.lastMotionErrors.clear();
	robot.holdStill();
	if (kind == CommandKind::CartesianPose)
		robot.cartesian.emplace().reset(PandaModel::instance().flangePose(robot.q) * robot.F_T_EE(), robot.q[2]);
	if (mode)
		robot.lastControllerMode = mode;
	++robot.controlLoops;
	generation = robot.generation;
	return session.id;
}

void SimulatedPanda::submitCommand(const Link& link, std::uint64_t session, const Command& command)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	if (m_robot->session && m_robot->session->id == session)
		m_robot->session->pending = command;
}

SimulatedPanda::Outcome SimulatedPanda::waitForEnd(const Link& link, std::uint64_t session, std::string& reason)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	const Robot& robot = *m_robot;
	const bool ended = m_changed.wait_for(lock, replyTimeout,
		[&] { return !robot.session || robot.session->id != session || !robot.linkUp || link.epoch != robot.epoch; });
	for (const Robot::Ended& record : robot.ended)
		if (record.session == session)
		{
			reason = record.reason;
			return record.outcome;
		}
	requireLink(link);
	if (!ended)
		throw NetworkException("The robot did not end the motion within 2 s");
	reason = "The control loop ended unexpectedly";
	return Outcome::Failed;
}

void SimulatedPanda::abortControl(std::uint64_t session)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		Robot& robot = *m_robot;
		if (robot.session && robot.session->id == session)
			robot.endLoopAndHold(RobotMode::kIdle, "The control loop was abandoned by the client");
	}
	m_changed.notify_all();
}

void SimulatedPanda::stop(const Link& link)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		requireLink(link);
		Robot& robot = *m_robot;
		++robot.stops;
		if (robot.session)
			robot.endLoopAndHold(RobotMode::kIdle, "The motion was stopped by a stop command");
	}
	m_changed.notify_all();
}

void SimulatedPanda::automaticErrorRecovery(const Link& link)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the error recovery");
	Robot& robot = *m_robot;
	++robot.recoveries;
	if (robot.mode == RobotMode::kUserStopped)
		throw CommandException("The robot refused the error recovery: the user stop is pressed");
	if (robot.recoveryFails)
		throw CommandException("The automatic error recovery failed: the error persists");
	if (robot.mode != RobotMode::kReflex && !robot.currentErrors.any())
		return;
	robot.mode = RobotMode::kAutomaticErrorRecovery;
	robot.recoveryTicksLeft = 5;
	const bool recovered = m_changed.wait_for(lock, replyTimeout,
		[&] { return robot.mode != RobotMode::kAutomaticErrorRecovery || !robot.linkUp || link.epoch != robot.epoch; });
	requireLink(link);
	if (!recovered)
		throw NetworkException("The robot did not finish the error recovery within 2 s");
}

void SimulatedPanda::setCollisionBehavior(const Link& link, const CollisionBehavior& behavior)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the collision behavior");
	m_robot->collision = behavior;
}

void SimulatedPanda::setJointImpedance(const Link& link, const std::array<double, 7>& stiffness)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the joint impedance");
	m_robot->jointImpedance = stiffness;
}

void SimulatedPanda::setCartesianImpedance(const Link& link, const std::array<double, 6>& stiffness)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the Cartesian impedance");
	m_robot->cartesianImpedance = stiffness;
}

void SimulatedPanda::setLoad(
	const Link& link, double mass, const std::array<double, 3>& centre, const std::array<double, 9>& inertia)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the load");
	if (!std::isfinite(mass) || mass < 0.0)
		throw CommandException("The robot refused the load: the mass must be a non-negative number");
	m_robot->load.mass = mass;
	m_robot->load.flange_x_centre = Eigen::Map<const Eigen::Vector3d>(centre.data());
	m_robot->load.inertia = Eigen::Map<const Eigen::Matrix3d>(inertia.data());
}

void SimulatedPanda::setEE(const Link& link, const std::array<double, 16>& NE_T_EE)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the end effector");
	if (!isRigidTransform(Eigen::Map<const Eigen::Matrix4d>(NE_T_EE.data())))
		throw CommandException("The robot refused the end effector: NE_T_EE is not a rigid transform");
	m_robot->NE_T_EE = PandaModel::fromColumnMajor(NE_T_EE);
}

void SimulatedPanda::checkModelLoadable(const Link& link) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	if (m_robot->modelFails)
		throw ModelException("The robot's dynamics model could not be loaded");
}

}  // namespace simulation
}  // namespace franka
