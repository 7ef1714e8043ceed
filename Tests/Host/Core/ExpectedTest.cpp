/*
 * Tests Expected, which holds either a value or an error, through a helper that fails on negative
 * input. Reading the side that is not held throws BadExpectedAccess, and valueOr substitutes a
 * fallback. The void form carries only success or an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Core/Expected.h"

using namespace Kestrova::Utils;

namespace {
// Returns half of x in a one-element vector, or an error for negative x.
Expected<std::vector<double>, std::string> halve(double x)
{
	if (x < 0)
		return makeUnexpected(std::string("negative input"));
	return std::vector<double>{x / 2};
}
}  // namespace

TEST(Expected, HoldsValueOrErrorAndRefusesTheWrongSide)
{
	auto ok = halve(4);
	ASSERT_TRUE(ok);
	EXPECT_EQ(ok.value()[0], 2.0);
	EXPECT_THROW(ok.error(), BadExpectedAccess);

	auto bad = halve(-1);
	ASSERT_FALSE(bad.hasValue());
	EXPECT_EQ(bad.error(), "negative input");
	EXPECT_THROW(bad.value(), BadExpectedAccess);
	EXPECT_EQ(bad.valueOr(std::vector<double>{7})[0], 7.0);
}

TEST(Expected, VoidResult)
{
	// A default-constructed void result counts as success.
	Expected<void, std::string> fine;
	EXPECT_TRUE(fine);
	Expected<void, std::string> failed = makeUnexpected(std::string("broken"));
	EXPECT_FALSE(failed);
	EXPECT_EQ(failed.error(), "broken");
	EXPECT_THROW(failed.value(), BadExpectedAccess);
}
