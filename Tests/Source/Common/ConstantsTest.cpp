/*
 * Checks that the reference-frame name table lists exactly four frames in enumerator order, and
 * that each supported robot type constant holds its exact display string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Common/ReferenceFrame.h"
#include "Source/Common/SupportedRobotTypes.h"

using namespace Kestrova::Robotics;

TEST(Constants, ReferenceFramesAreNamedInEnumeratorOrder)
{
	ASSERT_EQ(ReferenceFrameNames.size(), 4u);
	std::vector<std::string> names;
	int expectedKey = 0;
	for (const auto& [frame, name] : ReferenceFrameNames)
	{
		// Iterating the table must yield keys 0, 1, 2 and 3 in turn, so the table is ordered by
		// enumerator value with no gaps.
		EXPECT_EQ(static_cast<int>(frame), expectedKey++);
		names.push_back(name);
	}
	EXPECT_EQ(names, (std::vector<std::string>{"World", "Base", "Flange", "Effector"}));
	// The enumeration must keep an int-sized underlying representation.
	EXPECT_EQ(sizeof(ReferenceFrame), sizeof(int));
}

TEST(Constants, RobotTypeNamesAreExactStrings)
{
	EXPECT_EQ(SupportedRobotTypes::FrankaPanda, "Franka Emika Panda");
	EXPECT_EQ(SupportedRobotTypes::FrankaPandaHand, "Franka Emika Panda + Hand");
	EXPECT_EQ(SupportedRobotTypes::UR5, "Universal Robots UR5");
	EXPECT_EQ(SupportedRobotTypes::UR5e, "Universal Robots UR5e");
	EXPECT_EQ(SupportedRobotTypes::UR10, "Universal Robots UR10");
	EXPECT_EQ(SupportedRobotTypes::UR10e, "Universal Robots UR10e");
}
