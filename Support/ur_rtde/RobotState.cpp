/*
 * Implements a state record guarded by one mutex. store replaces every value at once under the
 * lock, and each getter takes the same lock for a single read. values() and copying take a
 * whole-package snapshot. Vector getters go through vectorIfPresent, which checks the field's
 * presentFields bit before copying the array. Scalar and register getters return the stored value
 * without consulting any presence bit.
 */
#include "Support/ur_rtde/RobotState.h"

namespace ur_rtde {

// The source is read through values(), so its lock is held once; this object's mutex is
// default-constructed because a mutex cannot be copied.
RobotState::RobotState(const RobotState& other)
	: m_values(other.values())
{}

RobotState& RobotState::operator=(const RobotState& other)
{
	// The source's values are copied under its lock before store takes this lock, so the two locks
	// are never held together.
	if (this != &other)
		store(other.values());
	return *this;
}

void RobotState::store(const Values& values)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_values = values;
}

RobotState::Values RobotState::values() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values;
}

bool RobotState::has(Field field) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// e.g. ActualQ has bit 1 << 3 = 8, so presentFields 8 means only actual_q is present.
	return (m_values.presentFields & fieldBit(field)) != 0;
}

// The member pointer chooses which array to copy. The presence check and the copy happen under one
// lock, so both come from the same package.
std::vector<double> RobotState::vectorIfPresent(Field field, const Vector6d Values::*member) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if ((m_values.presentFields & fieldBit(field)) == 0)
		return {};
	const Vector6d& values = m_values.*member;
	return std::vector<double>(values.begin(), values.end());
}

double RobotState::getTimestamp() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.timestamp;
}

std::vector<double> RobotState::getTarget_q() const
{
	return vectorIfPresent(Field::TargetQ, &Values::targetQ);
}

std::vector<double> RobotState::getTarget_qd() const
{
	return vectorIfPresent(Field::TargetQd, &Values::targetQd);
}

std::vector<double> RobotState::getActual_q() const
{
	return vectorIfPresent(Field::ActualQ, &Values::actualQ);
}

std::vector<double> RobotState::getActual_qd() const
{
	return vectorIfPresent(Field::ActualQd, &Values::actualQd);
}

std::vector<double> RobotState::getActual_TCP_pose() const
{
	return vectorIfPresent(Field::ActualTcpPose, &Values::actualTcpPose);
}

std::vector<double> RobotState::getActual_TCP_speed() const
{
	return vectorIfPresent(Field::ActualTcpSpeed, &Values::actualTcpSpeed);
}

std::vector<double> RobotState::getActual_TCP_force() const
{
	return vectorIfPresent(Field::ActualTcpForce, &Values::actualTcpForce);
}

std::vector<double> RobotState::getTarget_TCP_pose() const
{
	return vectorIfPresent(Field::TargetTcpPose, &Values::targetTcpPose);
}

std::vector<double> RobotState::getTarget_TCP_speed() const
{
	return vectorIfPresent(Field::TargetTcpSpeed, &Values::targetTcpSpeed);
}

int32_t RobotState::getRobot_mode() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.robotMode;
}

int32_t RobotState::getSafety_mode() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.safetyMode;
}

int32_t RobotState::getSafety_status() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.safetyStatus;
}

uint32_t RobotState::getSafety_status_bits() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.safetyStatusBits;
}

uint32_t RobotState::getRuntime_state() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.runtimeState;
}

uint32_t RobotState::getRobot_status() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.robotStatusBits;
}

double RobotState::getSpeed_scaling() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.speedScaling;
}

uint32_t RobotState::getTool_analog_input_types() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.toolAnalogInputTypes;
}

double RobotState::getTool_analog_input_0() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.toolAnalogInput0;
}

double RobotState::getTool_analog_input_1() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.toolAnalogInput1;
}

int32_t RobotState::getOutput_int_register(int n) const
{
	// Checked before locking: e.g. n = 48 or n = -1 returns 0 without reading the array.
	if (n < 0 || n >= registerCount)
		return 0;
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.outputIntRegisters[static_cast<size_t>(n)];
}

double RobotState::getOutput_double_register(int n) const
{
	if (n < 0 || n >= registerCount)
		return 0.0;
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_values.outputDoubleRegisters[static_cast<size_t>(n)];
}

RobotState::Clock::time_point RobotState::receiveTime() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// dataAge() compares this steady-clock time with now.
	return m_values.receiveTime;
}

uint64_t RobotState::packageCount() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Counts every package decoded on the connection that stored this record, so a growing value
	// shows the stream is still arriving.
	return m_values.packageCount;
}

}  // namespace ur_rtde
