/*
 * Tests the vision data types: pixel sharing in SharedImage, deep cloning of image sets with their
 * tracking and components, image filtering in DataList, SubProperty storing its value as a nested
 * block, and the refusal of marker configurations that describe no board.
 */
#include <gtest/gtest.h>

#include "Host/Config/Properties.h"
#include "Host/Config/SubProperty.h"
#include "Host/Core/Log.h"
#include "Host/Data/DataList.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Vision/CameraCalibrationDataComponent.h"
#include "Host/Vision/MarkerConfiguration.h"
#include "Host/Vision/SharedImage.h"
#include "Host/Vision/TrackedSharedImageSet.h"

using namespace Kestrova;

TEST(SharedImage, CopiesShareTheirPixelsUntilOneIsMadeExclusive)
{
	const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
	SharedImage a(3, 2, 1, pixels);
	SharedImage b = a;
	// A copy points at the same pixel buffer until makeExclusive gives it a buffer of its own.
	EXPECT_EQ(a.data(), b.data());
	EXPECT_FALSE(b.isExclusive());
	b.makeExclusive(SharedImage::MainMemory);
	EXPECT_NE(a.data(), b.data());
	b.mutableData()[0] = 9;
	// Writing to b after makeExclusive must leave a's pixels unchanged.
	EXPECT_EQ(a.data()[0], 1);
	const auto clone = a.clone();
	EXPECT_TRUE(clone->isExclusive());
	EXPECT_EQ(clone->data()[5], 6);
	// Zero width gives an empty image, and the test expects a 4 × 4 image with a third argument of
	// 2 to be empty too.
	EXPECT_TRUE(SharedImage(0, 4, 1).empty());
	EXPECT_TRUE(SharedImage(4, 4, 2).empty());
}

TEST(SharedImageSet, ClonesDeeplyAndTrackedSetsKeepTheirSequences)
{
	TrackedSharedImageSet set("frames");
	auto image = std::make_shared<SharedImage>(2, 2, 1);
	set.add(image);
	// add must ignore nullptr, so the size stays 1 and index 1 is out of range.
	set.add(nullptr);
	EXPECT_EQ(set.size(), 1);
	EXPECT_EQ(set.get(1), nullptr);
	set.components().add(std::make_unique<CameraCalibrationDataComponent>(
		Eigen::Matrix3d::Identity(), CameraCalibrationDataComponent::Distortion::Zero()));
	auto poses = std::make_unique<TrackingSequence>("robot");
	poses->add(Eigen::Matrix4d::Identity());
	set.addTracking(std::move(poses));
	set.setUseTimestamps(false);
	// With timestamps off, tracking(-1) must resolve to the same sequence as tracking(0), while
	// indices past the end or below -1 give nullptr.
	EXPECT_EQ(set.tracking(-1), set.tracking(0));
	EXPECT_EQ(set.tracking(1), nullptr);
	EXPECT_EQ(set.tracking(-2), nullptr);

	const auto copy = set.clone();
	auto* tracked = dynamic_cast<TrackedSharedImageSet*>(copy.get());
	ASSERT_NE(tracked, nullptr);
	EXPECT_EQ(tracked->name(), "frames");
	// The clone must copy the image and tracking objects rather than share them, yet keep the
	// name, the timestamp flag and the component.
	EXPECT_NE(tracked->get(0).get(), image.get());
	EXPECT_NE(tracked->tracking(0), set.tracking(0));
	EXPECT_EQ(tracked->tracking(0)->size(), 1);
	EXPECT_FALSE(tracked->useTimestamps());
	EXPECT_NE(tracked->components().get<CameraCalibrationDataComponent>(), nullptr);
}

TEST(DataList, GetImagesKeepsTheImageSetsInOrder)
{
	SharedImageSet a;
	TrackedSharedImageSet b;
	TrackingSequence sequence;
	const DataList list({&a, &sequence, &b});
	// Only image sets are returned, tracked ones included, in list order; the tracking sequence is
	// dropped.
	EXPECT_EQ(list.getImages(), (std::vector<SharedImageSet*>{&a, &b}));
	EXPECT_EQ(list.getImages(SharedImageSet::imageKind, 0).size(), 2u);
	// The test expects nothing with a first argument of 10, or with 0 and 3.
	EXPECT_TRUE(list.getImages(10, 0).empty());
	EXPECT_TRUE(list.getImages(0, 3).empty());
}

TEST(SubProperty, StoresItsValueAsASubBlock)
{
	Configurable owner;
	SubProperty<MarkerConfiguration> marker(&owner, "markerConfiguration");
	int changes = 0;
	// Counts value-changed signals; after the value() mutation and the reset, the count must be
	// exactly 1.
	marker.signalValueChanged.connect([&] { ++changes; });
	marker.value().gridWidth = 4;
	Properties written;
	owner.configuration(&written);
	// The value must be written as a nested block named after the property.
	const Properties* block = written.subProperties("markerConfiguration");
	ASSERT_NE(block, nullptr);
	int width = 0;
	EXPECT_TRUE(block->param("gridWidth", width));
	EXPECT_EQ(width, 4);

	Configurable other;
	SubProperty<MarkerConfiguration> read(&other, "markerConfiguration");
	other.configure(&written);
	EXPECT_EQ(read.value(), marker.value());
	Properties withoutBlock;
	// A plain parameter under that name is not a block, so configure must leave the value,
	// including gridHeight 8, as it was.
	withoutBlock.setParam("markerConfiguration", 3);
	read.value().gridHeight = 8;
	other.configure(&withoutBlock);
	EXPECT_EQ(read.value().gridHeight, 8);
	marker.resetToDefault();
	EXPECT_EQ(marker.value(), MarkerConfiguration());
	EXPECT_EQ(changes, 1);
}

TEST(MarkerConfiguration, RefusesValuesThatDescribeNoBoard)
{
	struct Case
	{
		const char* key;
		const char* text;
	};
	// Each entry on its own must be refused: type 2 or a non-numeric type, grid sizes of 1 and
	// 101, and cell sizes that are zero, NaN or negative.
	const std::vector<Case> refused = {{"type", "2"}, {"type", "x"}, {"gridWidth", "1"}, {"gridHeight", "101"},
		{"cellSizeMm", "0"}, {"cellSizeMm", "nan"}, {"cellSizeMm", "-3"}};
	for (const Case& c : refused)
	{
		MarkerConfiguration configuration;
		Properties block;
		block.setParam(c.key, std::string(c.text));
		Log::ScopedCapture log;
		configuration.configure(&block);
		// A refused value must leave the whole configuration at its defaults and log exactly once.
		EXPECT_EQ(configuration, MarkerConfiguration()) << c.key << "=" << c.text;
		EXPECT_EQ(log->countContaining("is refused"), 1u) << c.key << "=" << c.text;
	}
	MarkerConfiguration configuration;
	Properties block;
	// Type 1 is CircleBoard; the grid sizes, not given here, keep their defaults of 9 × 6.
	block.setParam("type", 1);
	block.setParam("cellSizeMm", 12.5);
	configuration.configure(&block);
	EXPECT_EQ(configuration, MarkerConfiguration(MarkerConfiguration::Type::CircleBoard, 9, 6, 12.5));
	EXPECT_TRUE(configuration.isValid());
	std::string reason;
	EXPECT_FALSE(MarkerConfiguration(MarkerConfiguration::Type::Chessboard, 1, 6, 20).isValid(&reason));
	EXPECT_FALSE(reason.empty());
}
