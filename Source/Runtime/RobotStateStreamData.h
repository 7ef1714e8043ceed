#pragma once

#include <memory>

#include "Host/Data/StreamData.h"

namespace Kestrova {
namespace Robotics {

class RobotState;

/// One item of a robot stream: one robot state. Items are immutable once
/// published; the state is shared between the item, its clones and listeners.
class RobotStateStreamData : public StreamData
{
public:
	RobotStateStreamData(const Stream* stream, std::shared_ptr<const RobotState> robotState);
	RobotStateStreamData(const RobotStateStreamData& other) = default;
	~RobotStateStreamData() override;

	/// The same stream, timestamps and data components, and the same state object.
	std::unique_ptr<StreamData> clone() const override;

	std::shared_ptr<const RobotState> robotState;
};

}  // namespace Robotics
}  // namespace Kestrova
