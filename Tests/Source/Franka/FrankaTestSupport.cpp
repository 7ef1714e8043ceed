#include "Tests/Source/Franka/FrankaTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrova {
namespace Robotics {
namespace Testing {

std::unique_ptr<MotionGenerator<Eigen::VectorXd>> holdFor(int cycles)
{
	return std::make_unique<ScriptedGenerator<Eigen::VectorXd>>(
		[cycles](const ControlIterationInfo& info, const RobotState& start, bool stopRequested) {
			MotionGeneratorOutput<Eigen::VectorXd> output;
			output.value = start.jointState.position.measured;
			output.finished = info.iteration + 1 >= cycles || stopRequested;
			return output;
		});
}

std::string outcome(const MotionResult& result, std::chrono::seconds timeout)
{
	if (!result)
		return "refused";
	if (result->wait_for(timeout) != std::future_status::ready)
		return "pending";
	try
	{
		return result->get() ? "true" : "false";
	}
	catch (const std::future_error& error)
	{
		return error.code() == std::future_errc::broken_promise ? "broken promise" : error.what();
	}
}

std::string testAddress()
{
	const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
	return std::string("sim://") + info->test_suite_name() + "/" + info->name();
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
