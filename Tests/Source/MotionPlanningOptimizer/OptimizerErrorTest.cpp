/*
 * Tests for the optimizer error types. They check the message format "domain error id: text
 * (file:line)" and the NLopt texts for its result codes. They also check that an error raised
 * inside OptimizerNLopt names its own source file while keeping the cause first in messages().
 */
#include <gtest/gtest.h>

#include "Source/Common/ErrorFrontEnd.h"
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/OptimizerNLopt.h"
#include "Tests/Source/MotionPlanningOptimizer/TestProblems.h"

#include <memory>
#include <string>
#include <vector>

using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;

TEST(OptimizerError, MessageNamesIdFileAndLineAsUnknownError)
{
	const Optimizer::Error error(7, "Optimizer.cpp", 42);

	EXPECT_EQ(error.domain(), "Optimizer");
	EXPECT_EQ(error.id(), 7);
	EXPECT_EQ(error.message(), "Optimizer error 7: unknown error (Optimizer.cpp:42)");
	// No id texts are registered for the base error, so id 7 reads as unknown error.
	EXPECT_TRUE(Optimizer::Error::m_errorMap.empty());
	// The clone carries the same message as the original.
	const std::unique_ptr<Optimizer::Error> copy = error.clone();
	EXPECT_EQ(copy->message(), error.message());
}

TEST(OptimizerError, NLoptErrorTextsFollowNLoptsResultCodes)
{
	// A code without a text, such as 42, falls back to unknown error, while the id stays the raw
	// code and the domain is NLopt.
	const std::vector<std::pair<int, std::string>> cases = {
		{-5, "NLopt error -5: forced stop (f.cpp:3)"},
		{-2, "NLopt error -2: invalid arguments (f.cpp:3)"},
		{3, "NLopt error 3: ftol reached (f.cpp:3)"},
		{6, "NLopt error 6: max time reached (f.cpp:3)"},
		{42, "NLopt error 42: unknown error (f.cpp:3)"},
	};
	for (const auto& [code, message] : cases)
	{
		const OptimizerNLopt::Error error(code, "f.cpp", 3);
		EXPECT_EQ(error.message(), message);
		EXPECT_EQ(error.id(), code);
		EXPECT_EQ(error.domain(), "NLopt");
	}
}

TEST(OptimizerError, ARaisedErrorNamesTheStatementThatRaisedIt)
{
	const auto objective = Testing::weightedQuadratic(Eigen::VectorXd::Zero(2), Eigen::VectorXd::Ones(2), 0.0);
	const ConstraintsStack none;
	const Eigen::VectorXd lower = Eigen::VectorXd::Constant(2, -1.0);
	const Eigen::VectorXd upper = Eigen::VectorXd::Constant(2, 1.0);
	OptimizerNLopt optimizer(lower, upper, *objective, none);

	// An unknown bool key fails with id 8. The message names OptimizerNLopt.cpp and a line, and
	// the first entry of messages() states the cause.
	const Optimizer::Result result = optimizer.setBoolParameter("anything", true);

	ASSERT_FALSE(result.has_value());
	const ErrorFrontEnd& error = result.error();
	EXPECT_EQ(error.domain(), "Optimizer");
	const std::string message = error.message();
	EXPECT_EQ(message.rfind("Optimizer error 8: unknown error (", 0), 0u) << message;
	EXPECT_NE(message.find("OptimizerNLopt.cpp:"), std::string::npos) << message;
	EXPECT_EQ(message.back(), ')');
	EXPECT_EQ(error.messages().front(), "There is no bool parameter \"anything\"");
}
