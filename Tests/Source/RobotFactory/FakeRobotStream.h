#pragma once

#include <atomic>

#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A robot stream that only goes through the host life cycle; counts how many exist.
class FakeRobotStream : public RobotStateStream
{
public:
	explicit FakeRobotStream(std::string type = "Fake")
		: RobotStateStream(std::move(type), RobotStreamType::Simulated, "Fake Robot")
	{
		++alive;
	}
	~FakeRobotStream() override
	{
		close();
		--alive;
	}
	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

	static inline std::atomic<int> alive{0};

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
