#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <console_bridge/console.h>
#include <kdl/tree.hpp>
#include <urdf_parser/urdf_parser.h>

#include "Host/Core/Log.h"
#include "Source/Model/RobotTree.h"
#include "Source/MotionPlanning/DirectKinematics.h"
#include "Support/kdl_parser/KdlParser.h"
#include "Support/urdf_text/UrdfText.h"
#include "Tests/Support/urdf_text/PageGuardedAllocations.h"

using namespace Kestrova;

namespace {

// Its bytes and their terminating NUL fill one page exactly.
constexpr std::size_t guardedTextBlock = 4096;

/// A text of guardedTextBlock - 1 characters that ends inside a UTF-8 sequence
/// (a three-byte lead in an attribute value), blanks in front.
std::string textEndingInsideAUtf8Sequence()
{
	const std::string tail = std::string("<?xml version=\"1.0\"?><robot name=\"r\"><link name=\"") + '\xE0';
	return std::string(guardedTextBlock - 1 - tail.size(), ' ') + tail;
}

}  // namespace

// Every reader of outside URDF text gets it through the padded copy: the text's
// NUL is the last byte before an unreadable page, so a read past it faults.
TEST(UrdfText, EveryUrdfReaderStaysInsideATextThatEndsInsideAUtf8Sequence)
{
	console_bridge::setLogLevel(console_bridge::CONSOLE_BRIDGE_LOG_NONE);
	const std::string text = textEndingInsideAUtf8Sequence();
	struct Reader
	{
		const char* name;
		std::function<bool(const std::string&)> refuses;
	};
	const Reader readers[] = {
		{"urdf_text::parse", [](const std::string& urdf) { return urdf_text::parse(urdf) == nullptr; }},
		{"kdl_parser::treeFromString",
			[](const std::string& urdf) {
				KDL::Tree tree;
				return !kdl_parser::treeFromString(urdf, tree);
			}},
		{"RobotTree",
			[](const std::string& urdf) {
				try
				{
					Robotics::RobotTree tree(urdf, "<robot name=\"r\"/>");
					return false;
				}
				catch (const std::runtime_error&)
				{
					return true;
				}
			}},
		{"DirectKinematics",
			[](const std::string& urdf) {
				return Robotics::MotionPlanning::DirectKinematics(urdf, "base", "tip").domainDimension() == 0;
			}},
	};
	Log::ScopedCapture capture(Log::Debug);
	for (const auto& reader : readers)
	{
		const Testing::PageGuardedAllocations guard(guardedTextBlock);
		const std::string guarded(text);
		EXPECT_TRUE(reader.refuses(guarded)) << reader.name;
	}
}

// What the padding is for: the URDF parser reading the same text in place runs
// into the unreadable page.
TEST(UrdfTextDeathTest, TheUrdfParserReadsPastATextThatEndsInsideAUtf8Sequence)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const std::string text = textEndingInsideAUtf8Sequence();
	EXPECT_DEATH(
		{
			console_bridge::setLogLevel(console_bridge::CONSOLE_BRIDGE_LOG_NONE);
			const Testing::PageGuardedAllocations guard(guardedTextBlock);
			const std::string guarded(text);
			urdf::parseURDF(guarded);
		},
		"");
}
