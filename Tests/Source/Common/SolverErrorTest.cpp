/*
 * Checks the KDL and TRAC-IK error types: each maps its numeric code to a fixed text, keeps the
 * code as its id and reports its domain, with a fallback text that quotes any code it does not
 * know. It also checks when a KDL error writes to the log, and that front ends holding these
 * errors compare by domain and id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Host/Core/Expected.h"
#include "Host/Core/Log.h"
#include "Source/Common/ErrorFrontEnd.h"
#include "Source/Common/ErrorKDL.h"
#include "Source/Common/ErrorTracIK.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

// Codes 1 down to -8 have fixed texts; any other code, such as -9 or 12, falls back to a message
// quoting the value.
TEST(SolverErrors, KDLCodesMapToTheirTexts)
{
	struct Case
	{
		int code;
		std::string text;
	};
	std::vector<Case> cases = {
		{1, "Converged but degraded solution (e.g. WDLS with psuedo-inverse singular)"},
		{0, "No error"},
		{-1, "Failed to converge"},
		{-2, "Undefined error"},
		{-3, "Chain size changed"},
		{-4, "Input size does not match internal state"},
		{-5, "Maximum number of iterations exceeded"},
		{-6, "Requested index out of range"},
		{-7, "Not yet implemented"},
		{-8, "Internal svd calculation failed"},
		{-9, "Unknown KDL error with value: -9"},
		{12, "Unknown KDL error with value: 12"},
	};
	for (const auto& c : cases)
	{
		ErrorKDL error(c.code);
		EXPECT_EQ(error.message(), c.text) << c.code;
		EXPECT_EQ(error.id(), c.code);
		EXPECT_EQ(error.domain(), "KDL");
	}
}

// Only -1 and -3 are known; -2 and 0 take the fallback text.
TEST(SolverErrors, TracIKCodesMapToTheirTexts)
{
	struct Case
	{
		int code;
		std::string text;
	};
	std::vector<Case> cases = {
		{-1, "TRAC-IK was not properly initialized with a valid chain or limits"},
		{-3, "Failed to find a solution"},
		{-2, "Unknown TRAC_IK error with value: -2"},
		{0, "Unknown TRAC_IK error with value: 0"},
	};
	for (const auto& c : cases)
	{
		ErrorTracIK error(c.code);
		EXPECT_EQ(error.message(), c.text) << c.code;
		EXPECT_EQ(error.id(), c.code);
		EXPECT_EQ(error.domain(), "TRAK_IK");
	}
}

// Only wrapping the error into a front end logs, exactly once, at Error level with the message
// text and an empty category, empty file and line -1. Copies, assignment and moving into a result
// add nothing, and code 0 logs nothing at all.
TEST(SolverErrors, KDLErrorIsLoggedOnceWhenWrappedUnlessItsCodeIsZero)
{
	struct Case
	{
		int code;
		size_t expectedLines;
	};
	for (const auto& c : std::vector<Case>{{-1, 1}, {1, 1}, {0, 0}})
	{
		Log::ScopedCapture capture(Log::Debug);
		ErrorKDL error(c.code);
		EXPECT_TRUE(capture->records().empty()) << "making the error logs nothing";
		ErrorFrontEnd front(std::make_unique<ErrorKDL>(error));
		ErrorFrontEnd copy(front);
		ErrorFrontEnd assigned(std::make_unique<ErrorTracIK>(-3));
		assigned = copy;
		Utils::Expected<int, ErrorFrontEnd> result = Utils::makeUnexpected(std::move(front));
		auto resultCopy = result;
		auto records = capture->records();
		ASSERT_EQ(records.size(), c.expectedLines) << c.code;
		if (c.expectedLines == 1)
		{
			EXPECT_EQ(records[0].level, Log::Error);
			EXPECT_EQ(records[0].category, "");
			EXPECT_EQ(records[0].text, error.message());
			EXPECT_EQ(records[0].file, "");
			EXPECT_EQ(records[0].line, -1);
		}
	}
}

// ErrorKDL(-3) and ErrorTracIK(-3) share an id but differ in domain, so they compare unequal. The
// capture takes in any lines logged while the errors are wrapped.
TEST(SolverErrors, FrontEndsTellKDLAndTracIKApartByDomain)
{
	Log::ScopedCapture quiet(Log::Debug);
	ErrorFrontEnd kdl(std::make_unique<ErrorKDL>(-3));
	ErrorFrontEnd otherKdl(std::make_unique<ErrorKDL>(-3));
	ErrorFrontEnd tracIk(std::make_unique<ErrorTracIK>(-3));
	EXPECT_TRUE(kdl == otherKdl);
	EXPECT_FALSE(kdl == tracIk);
	EXPECT_FALSE(kdl == ErrorKDL(-1));
}
