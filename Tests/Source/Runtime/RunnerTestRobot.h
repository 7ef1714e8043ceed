#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Host/Config/Parameter.h"
#include "Source/Runtime/MotionGeneratorBase.h"
#include "Source/Runtime/RobotRunner.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A location with an address, as the robot families declare theirs.
class AddressLocation : public RobotLocation
{
public:
	Parameter<std::string> ip{this, "ip", "192.168.0.1"};
};

/// A generator that only tells when it is destroyed.
class MarkerGenerator : public MotionGeneratorBase
{
public:
	explicit MarkerGenerator(std::atomic<bool>* destroyed = nullptr)
		: m_destroyed(destroyed)
	{}
	~MarkerGenerator() override
	{
		if (m_destroyed)
			m_destroyed->store(true);
	}
	bool init(const RobotState&) override { return true; }
	bool requestStop() override { return true; }

private:
	std::atomic<bool>* m_destroyed;
};

/// The least a concrete runner adds, with the motion-record helpers opened up.
class TestRunner : public RobotRunner
{
public:
	using RobotRunner::RobotRunner;
	~TestRunner() override { endMotionRecord(); }

	int status() const override { return statusCode; }
	bool connect() override { return true; }
	bool disconnect() override { return true; }
	bool isMoving() const override { return hasMotionRecord(); }
	bool isError() const override { return false; }
	bool canStartNewMotion() const override { return !hasMotionRecord(); }
	bool tryRecoverFromError() override { return true; }
	void stopMotion() override {}

	using RobotRunner::endMotionRecord;
	using RobotRunner::finishMotionRecord;
	using RobotRunner::isCartesianMotion;
	using RobotRunner::startMotionRecord;

	std::atomic<int> statusCode{0};
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
