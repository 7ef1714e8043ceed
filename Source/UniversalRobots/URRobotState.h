#pragma once

#include <array>
#include <cstdint>

#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

/// A robot state of a Universal Robots arm: the common state plus the readings
/// of the two tool analog inputs. Copied into a new shared object by producers
/// and handed on as a shared pointer to a const RobotState; consumers recover the
/// UR part with a dynamic_cast. Same threading as RobotState.
class URRobotState : public RobotState
{
public:
	/// The kinds of the tool analog inputs and one input's reading.
	struct AnalogIoState
	{
		enum class Type : int32_t
		{
			/// A current input; values in milliamperes.
			Current = 0,
			/// A voltage input; values in volts.
			Voltage = 1
		};

		struct Entry
		{
			Type type = Type::Current;
			double value = 0.0;
		};
	};

	using RobotState::RobotState;
	explicit URRobotState(const RobotState& state);
	URRobotState(const URRobotState& other) = default;
	URRobotState& operator=(const URRobotState& other) = default;
	~URRobotState() override;

	/// Index 0: tool analog input 0; index 1: tool analog input 1.
	std::array<AnalogIoState::Entry, 2> toolAnalogInputs{};
};

}  // namespace Robotics
}  // namespace Kestrova
