/*
 * Helpers shared by the Franka tests: a joint motion that holds the starting pose, a conversion of
 * a motion result into a short string, a per-test simulator address, and a control stream created
 * through the create-robot-stream algorithm that is running with its first controller
 * configuration active.
 */
#include "Tests/Source/Franka/FrankaTestSupport.h"

#include <gtest/gtest.h>

#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FrankaControlStream.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

std::unique_ptr<MotionGenerator<Eigen::VectorXd>> holdFor(int cycles)
{
	return std::make_unique<ScriptedGenerator<Eigen::VectorXd>>(
		[cycles](const ControlIterationInfo& info, const RobotState& start, bool stopRequested) {
			MotionGeneratorOutput<Eigen::VectorXd> output;
			output.value = start.jointState.position.measured;
			// Iterations count from zero, so holdFor(3000) finishes at iteration 2999 after 3000
			// cycles; a stop request ends the hold early.
			output.finished = info.iteration + 1 >= cycles || stopRequested;
			return output;
		});
}

std::string outcome(const MotionResult& result, std::chrono::seconds timeout)
{
	// A null result means the motion was refused before it could start.
	if (!result)
		return "refused";
	// Gives up after the timeout and reports pending rather than blocking further.
	if (result->wait_for(timeout) != std::future_status::ready)
		return "pending";
	try
	{
		return result->get() ? "true" : "false";
	}
	catch (const std::future_error& error)
	{
		// Any other future error is reported by its message text.
		return error.code() == std::future_errc::broken_promise ? "broken promise" : error.what();
	}
}

std::string testAddress()
{
	const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
	return std::string("sim://") + info->test_suite_name() + "/" + info->name();
}

std::unique_ptr<FrankaControlStream> createControlStream(const std::string& address)
{
	registerPandaOnce();
	CreateRobotStreamAlgorithm algorithm;
	algorithm.robotType.setValue(SupportedRobotTypes::FrankaPanda);
	algorithm.streamType.setValue(RobotStreamType::Control);
	Properties properties = algorithm.streamProperties();
	properties.setParam("ip", address);
	algorithm.setStreamProperties(properties);
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	auto stream = algorithm.takeOutput().extractFirst<FrankaControlStream>();
	EXPECT_TRUE(stream);
	if (stream)
	{
		// Returns only once the stream is running, so callers can use its interfaces straight
		// away.
		EXPECT_TRUE(eventually([&] { return stream->currentState() == Stream::Running; }));
		// As the motion panel does before each motion: the runner starts without an active controller.
		auto* controllers = dynamic_cast<ControllerConfigurationInterface*>(stream->controlInterfaces.at("ControllerInterface"));
		controllers->activeConfiguration = controllers->configurations.front();
	}
	return stream;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
