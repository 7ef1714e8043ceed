/*
 * Checks how JointTrajectoryDataComponent round-trips through Properties, how exact its equality
 * is, and what configure does with stored blocks that disagree with their counts. configuration
 * writes numPositions and numJoints, plus one sub-block per position, named by its index and
 * holding one parameter per joint named "0", "1", and so on. configure reads these back, and vec
 * builds an Eigen vector from a brace list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Common/JointTrajectoryDataComponent.h"

namespace Kestrova {
namespace Robotics {
namespace {

Eigen::VectorXd vec(std::initializer_list<double> values)
{
	Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
	Eigen::Index i = 0;
	for (double value : values)
		v[i++] = value;
	return v;
}

TEST(JointTrajectoryDataComponent, WritesCountsAndOneBlockPerVectorAndReadsThemBack)
{
	// The pointer is never dereferenced here; it is only stored and compared after the clone.
	const auto* robot = reinterpret_cast<const RobotInstance*>(0x10);
	JointTrajectoryDataComponent written(robot, {vec({1, 2, 3}), vec({4, 5, 6.5})});
	EXPECT_EQ(written.id(), "JointPositionDataComponent");
	Properties p;
	written.configuration(&p);
	uint64_t numPositions = 0;
	int64_t numJoints = 0;
	ASSERT_TRUE(p.param("numPositions", numPositions));
	ASSERT_TRUE(p.param("numJoints", numJoints));
	EXPECT_EQ(numPositions, 2u);
	EXPECT_EQ(numJoints, 3);
	// Block "1" holds the second vector, with one parameter per joint index.
	ASSERT_NE(p.subProperties("1"), nullptr);
	EXPECT_EQ(p.subProperties("1")->paramNames(), (std::vector<std::string>{"0", "1", "2"}));

	JointTrajectoryDataComponent read;
	read.configure(&p);
	// read has no robot instance, so equality must ignore it.
	EXPECT_EQ(read, written) << "the robot instance is not compared";
	EXPECT_TRUE(read.equals(written));
	auto copy = written.clone();
	EXPECT_TRUE(copy->equals(written));
	// clone keeps the robot instance pointer.
	EXPECT_EQ(static_cast<JointTrajectoryDataComponent&>(*copy).robotInstance(), robot);

	Properties empty;
	// A default component writes nothing, not even the counts.
	JointTrajectoryDataComponent().configuration(&empty);
	EXPECT_TRUE(empty.paramNames().empty());
}

TEST(JointTrajectoryDataComponent, ComparisonIsExact)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	JointTrajectoryDataComponent a(nullptr, {vec({1, 2})});
	EXPECT_FALSE(a == JointTrajectoryDataComponent(nullptr, {vec({1, 2, 3})}));
	EXPECT_FALSE(a == JointTrajectoryDataComponent(nullptr, {vec({1, 2}), vec({1, 2})}));
	// A 1e-15 difference already makes two components unequal: there is no tolerance.
	EXPECT_FALSE(a == JointTrajectoryDataComponent(nullptr, {vec({1, 2 + 1e-15})}));
	JointTrajectoryDataComponent withNan(nullptr, {vec({nan})});
	// NaN compares unequal to itself, so a component holding NaN is not equal to itself.
	EXPECT_FALSE(withNan == withNan);
}

TEST(JointTrajectoryDataComponent, StoredBlocksThatDoNotBackTheirCountsChangeNothing)
{
	Log::ScopedCapture log(Log::Debug);
	const JointTrajectoryDataComponent original(nullptr, {vec({7, 8})});
	struct Case
	{
		const char* what;
		Properties block;
		bool loads;
		size_t positions;
	};
	std::vector<Case> cases;
	// An empty string leaves that count out; blocks and joints set how many sub-blocks and joint
	// parameters are written.
	auto make = [](const std::string& numPositions, const std::string& numJoints, int blocks, int joints) {
		Properties p;
		if (!numPositions.empty())
			p.setParam("numPositions", numPositions);
		if (!numJoints.empty())
			p.setParam("numJoints", numJoints);
		for (int i = 0; i < blocks; ++i)
		{
			Properties* b = p.addSubProperties(std::to_string(i));
			for (int j = 0; j < joints; ++j)
				b->setParam(std::to_string(j), 1.0);
		}
		return p;
	};
	cases.push_back({"no numPositions", make("", "2", 1, 2), false, 1});
	cases.push_back({"huge count, one block", make("2000000000", "2", 1, 2), false, 1});
	cases.push_back({"huge joint count", make("1", "2000000000", 1, 2), false, 1});
	cases.push_back({"missing joint", make("2", "3", 2, 2), false, 1});
	cases.push_back({"zero positions", make("0", "3", 0, 0), true, 0});
	// A joint count of -1 with two empty blocks still loads two positions.
	cases.push_back({"negative joints", make("2", "-1", 2, 0), true, 2});
	for (Case& c : cases)
	{
		JointTrajectoryDataComponent component = original;
		component.configure(&c.block);
		if (!c.loads)
		{
			EXPECT_EQ(component, original) << c.what;
		}
		EXPECT_EQ(component.jointPositions().size(), c.positions) << c.what;
	}
	// Three of the four refused cases are expected to log this message.
	EXPECT_EQ(log->countContaining("the trajectory was not loaded"), 3u);

	// Vectors of different lengths come back with the first one's length.
	JointTrajectoryDataComponent ragged(nullptr, {vec({1, 2}), vec({3, 4, 5})});
	Properties p;
	ragged.configuration(&p);
	JointTrajectoryDataComponent back;
	back.configure(&p);
	ASSERT_EQ(back.jointPositions().size(), 2u);
	// The second vector comes back cut to the first one's two joints, dropping its 5.
	EXPECT_EQ(back.jointPositions()[1], vec({3, 4}));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
