/*
 * Tests the manipulator handles that move a robot pose. One test takes size properties from a
 * table, checks where each handle sits along the tool axis and how wide each ring is, and then
 * checks that applying the same sizes again emits no change. The other test replays start, move
 * and stop events and checks the matrices carried by the moved and stopped signals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/InteractiveObject.h"
#include "Source/Model/RobotGUIProperties.h"
#include "Source/Visualization/RobotMatrixTransformer.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

struct Sizes
{
	const char* name;
	int axis, transOffset, transAxialOffset, rotOffset, radius, radiusDelta;
};

std::shared_ptr<const RobotGUIProperties> propertiesOf(const Sizes& sizes)
{
	auto properties = std::make_shared<RobotGUIProperties>();
	properties->axis = sizes.axis;
	properties->transOffset = sizes.transOffset;
	properties->transAxialOffset = sizes.transAxialOffset;
	properties->rotOffset = sizes.rotOffset;
	properties->radius = sizes.radius;
	properties->radiusDelta = sizes.radiusDelta;
	return properties;
}

// Gives the expected offset along the tool axis: along(2, 20) is (0, 0, 20), and an axis outside
// 0..2 gives zero, which is what the test expects for such properties.
Eigen::Vector3d along(int axis, double value)
{
	return axis >= 0 && axis <= 2 ? Eigen::Vector3d(value * Eigen::Vector3d::Unit(axis)) : Eigen::Vector3d::Zero();
}

}  // namespace

TEST(RobotMatrixTransformerTest, GuiPropertiesPlaceAndSizeEveryHandle)
{
	const std::vector<Sizes> table = {
		{"defaults", 2, 0, 30, 0, 30, 15},
		{"panda file", 2, 20, 30, -150, 35, 15},
		{"tool along x", 0, 10, 25, -40, 50, 10},
		{"axis outside 0..2", 5, 20, 30, -150, 35, 15},
		{"delta larger than radius", 1, 0, 30, 0, 10, 25},
	};
	for (const Sizes& sizes : table)
	{
		SCOPED_TRACE(sizes.name);
		RobotMatrixTransformer transformer;
		int changes = 0;
		for (const auto& part : transformer.parts())
			static_cast<GlTransformerObject*>(part->glObject())->changed.connect([&] { ++changes; });
		transformer.setGuiProperties(propertiesOf(sizes));
		// The baseline is taken after the first apply, so only the repeated apply below is
		// measured.
		const int firstChanges = changes;
		for (const auto& part : transformer.parts())
		{
			GlObject* object = part->glObject();
			if (auto* ball = dynamic_cast<GlInPlaneTransformer*>(object))
			{
				EXPECT_TRUE(ball->offset().translation().isApprox(along(sizes.axis, sizes.transOffset)));
			}
			if (auto* arrow = dynamic_cast<GlTranslationTransformer*>(object))
			{
				EXPECT_TRUE(arrow->offset().translation().isApprox(along(sizes.axis, sizes.transOffset)));
				EXPECT_EQ(arrow->axialOffset(), sizes.transAxialOffset);
				EXPECT_EQ(arrow->isOnAxis(), arrow->axis() == sizes.axis);
			}
			if (auto* ring = dynamic_cast<GlRotationTransformer*>(object))
			{
				EXPECT_TRUE(ring->offset().translation().isApprox(along(sizes.axis, sizes.rotOffset)));
				const bool aboutToolAxis = ring->axis() == sizes.axis;
				// A ring about the tool axis spans radius to radius + delta, and the other rings
				// span radius - delta to radius. For the panda row that is 35..50 and 20..35. When
				// delta exceeds radius (10 and 25), the other rings get an inner radius of -15.
				EXPECT_EQ(ring->innerRadius(), aboutToolAxis ? sizes.radius : sizes.radius - sizes.radiusDelta);
				EXPECT_EQ(ring->outerRadius(), aboutToolAxis ? sizes.radius + sizes.radiusDelta : sizes.radius);
			}
		}
		transformer.setGuiProperties(propertiesOf(sizes));
		EXPECT_EQ(changes, firstChanges) << "the same sizes again change nothing";
	}
}

TEST(RobotMatrixTransformerTest, SignalsCarryTheEventMatrixAfterTheHostMovedTheHandles)
{
	RobotMatrixTransformer transformer;
	std::vector<std::pair<char, Eigen::Matrix4d>> emitted;
	std::vector<Eigen::Matrix4d> poseAtEmission;
	transformer.moved.connect([&](const Eigen::Matrix4d& m) {
		emitted.emplace_back('m', m);
		// Records the transformer's own matrix while moved is being emitted, to show that it is
		// already updated by then.
		poseAtEmission.push_back(transformer.matrix());
	});
	transformer.stopped.connect([&](const Eigen::Matrix4d& m) { emitted.emplace_back('s', m); });

	TransformerManipulatorEvent event;
	event.type = TransformerManipulatorEvent::Start;
	transformer.onManipulatorEvent(nullptr, &event);
	EXPECT_TRUE(emitted.empty());
	for (double z : {10.0, 20.0})
	{
		event.type = TransformerManipulatorEvent::Move;
		event.matrix = Eigen::Matrix4d::Identity();
		event.matrix(2, 3) = z;
		transformer.onManipulatorEvent(nullptr, &event);
	}
	// The stop event reuses the last move's matrix, so stopped is expected to carry z = 20.
	event.type = TransformerManipulatorEvent::Stop;
	transformer.onManipulatorEvent(nullptr, &event);
	// Start emits nothing, so the three signals are move 10, move 20 and stop.
	ASSERT_EQ(emitted.size(), 3u);
	EXPECT_EQ(emitted[0].first, 'm');
	EXPECT_EQ(emitted[0].second(2, 3), 10.0);
	EXPECT_EQ(poseAtEmission[0](2, 3), 10.0);
	EXPECT_EQ(emitted[2].first, 's');
	EXPECT_EQ(emitted[2].second(2, 3), 20.0);
}
