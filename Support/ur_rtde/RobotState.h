#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ur_rtde {

/// The controller's state as the RTDE output stream last reported it: the
/// values of the variables in the connection's output recipe. A variable the
/// recipe does not contain reads as an empty vector or zero, and has() tells it
/// apart. Units as the controller sends them: radians, metres, rotation vectors,
/// seconds, mA or V.
///
/// Threads: the connection's receive thread stores each decoded package
/// (store); readers on any thread use the getters, each of which takes the
/// record's lock for a copy of one value. Copying a RobotState takes the
/// source's lock once, so a copy holds the values of one single package: make a
/// copy when several values must belong together.
class RobotState
{
public:
	using Clock = std::chrono::steady_clock;
	using Vector6d = std::array<double, 6>;
	static constexpr int registerCount = 48;

	/// The variables this record can hold.
	enum class Field : int
	{
		Timestamp,
		TargetQ,
		TargetQd,
		ActualQ,
		ActualQd,
		ActualTcpPose,
		ActualTcpSpeed,
		ActualTcpForce,
		TargetTcpPose,
		TargetTcpSpeed,
		RobotMode,
		SafetyMode,
		SafetyStatus,
		SafetyStatusBits,
		RuntimeState,
		RobotStatusBits,
		SpeedScaling,
		ToolAnalogInputTypes,
		ToolAnalogInput0,
		ToolAnalogInput1,
		Count
	};

	/// The values of one package (plain data).
	struct Values
	{
		double timestamp = 0.0;
		Vector6d targetQ{};
		Vector6d targetQd{};
		Vector6d actualQ{};
		Vector6d actualQd{};
		Vector6d actualTcpPose{};
		Vector6d actualTcpSpeed{};
		Vector6d actualTcpForce{};
		Vector6d targetTcpPose{};
		Vector6d targetTcpSpeed{};
		int32_t robotMode = 0;
		int32_t safetyMode = 0;
		int32_t safetyStatus = 0;
		uint32_t safetyStatusBits = 0;
		uint32_t runtimeState = 0;
		uint32_t robotStatusBits = 0;
		double speedScaling = 0.0;
		uint32_t toolAnalogInputTypes = 0;
		double toolAnalogInput0 = 0.0;
		double toolAnalogInput1 = 0.0;
		std::array<int32_t, registerCount> outputIntRegisters{};
		std::array<double, registerCount> outputDoubleRegisters{};

		/// Bit (1 << Field) per variable present in the recipe.
		uint32_t presentFields = 0;
		/// Bit n: output_int_register_n / output_double_register_n present.
		uint64_t presentIntRegisters = 0;
		uint64_t presentDoubleRegisters = 0;

		/// When the package's last byte was read from the socket.
		Clock::time_point receiveTime{};
		/// Packages decoded on this connection, this one included.
		uint64_t packageCount = 0;
	};

	RobotState() = default;
	RobotState(const RobotState& other);
	RobotState& operator=(const RobotState& other);

	/// Replaces every value (receive thread).
	void store(const Values& values);
	/// A copy of every value of one package.
	Values values() const;

	bool has(Field field) const;

	double getTimestamp() const;
	std::vector<double> getTarget_q() const;
	std::vector<double> getTarget_qd() const;
	std::vector<double> getActual_q() const;
	std::vector<double> getActual_qd() const;
	std::vector<double> getActual_TCP_pose() const;
	std::vector<double> getActual_TCP_speed() const;
	std::vector<double> getActual_TCP_force() const;
	std::vector<double> getTarget_TCP_pose() const;
	std::vector<double> getTarget_TCP_speed() const;
	int32_t getRobot_mode() const;
	int32_t getSafety_mode() const;
	int32_t getSafety_status() const;
	uint32_t getSafety_status_bits() const;
	uint32_t getRuntime_state() const;
	uint32_t getRobot_status() const;
	double getSpeed_scaling() const;
	uint32_t getTool_analog_input_types() const;
	double getTool_analog_input_0() const;
	double getTool_analog_input_1() const;
	/// 0 when the register is not in the recipe or n is outside 0 … 47.
	int32_t getOutput_int_register(int n) const;
	double getOutput_double_register(int n) const;

	Clock::time_point receiveTime() const;
	uint64_t packageCount() const;

private:
	std::vector<double> vectorIfPresent(Field field, const Vector6d Values::*member) const;

	mutable std::mutex m_mutex;
	Values m_values;
};

/// The field bit of Values::presentFields.
constexpr uint32_t fieldBit(RobotState::Field field)
{
	return 1u << static_cast<int>(field);
}

}  // namespace ur_rtde
