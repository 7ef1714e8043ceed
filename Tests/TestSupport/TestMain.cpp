#include <gtest/gtest.h>

#include "Host/Core/Log.h"

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	// Warnings and errors stay visible in test output; tests that assert on log
	// lines install their own capture.
	Kestrova::Log::setGlobalLevel(Kestrova::Log::Warning);
	return RUN_ALL_TESTS();
}
