/*
 * Tests the data layer. DataComponentList keeps one component per id and copies deeply, and
 * DataComponentFactory creates components from registered ids. Data signals every matrix change.
 * OwningDataList owns items and gives a non-owning DataList view with type filters. DataModel owns
 * added items and signals additions and removals, and TrackingSequence holds timestamped poses in
 * a world frame.
 */
#include <gtest/gtest.h>

#include "Host/Data/DataComponentFactory.h"
#include "Host/Data/DataList.h"
#include "Host/Data/DataModel.h"
#include "Host/Data/TrackingSequence.h"

using namespace Kestrova;

namespace {

// Test component whose id can be chosen, and whose equality looks only at text.
struct Note : DataComponent<Note>
{
	explicit Note(std::string t = "", std::string i = "Note")
		: text(std::move(t))
		, kindId(std::move(i))
	{}
	// The id comes from kindId, so a factory entry can make a Note under a different id.
	std::string id() const override { return kindId; }
	bool operator==(const Note& o) const { return text == o.text; }
	std::string text;
	std::string kindId;
};

struct Other : DataComponent<Other>
{
	std::string id() const override { return "Other"; }
	bool operator==(const Other&) const { return true; }
};

}  // namespace

TEST(DataComponentList, AddReplacesSameIdAndCopiesDeeply)
{
	DataComponentList list;
	list.add(std::make_unique<Note>("first"));
	list.add(std::make_unique<Other>());
	// A component with an id already present replaces the earlier one, so the list keeps two
	// entries and the newer text.
	list.add(std::make_unique<Note>("second"));
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list.get<Note>()->text, "second");

	DataComponentList copy = list;
	copy.get<Note>()->text = "changed";
	EXPECT_EQ(list.get<Note>()->text, "second");
	// equals reports the difference between "changed" and "second" after the deep copy.
	EXPECT_FALSE(copy.get<Note>()->equals(*list.get<Note>()));
	EXPECT_TRUE(copy.get<Note>()->assign(*list.get<Note>()));
	EXPECT_EQ(copy.get<Note>()->text, "second");
	// assign refuses a component of a different type and returns false.
	EXPECT_FALSE(copy.get<Note>()->assign(*list.get<Other>()));
	EXPECT_TRUE(list.remove("Other"));
	EXPECT_EQ(list.get<Other>(), nullptr);
}

TEST(DataComponentFactory, CreatesRegisteredIds)
{
	// The creator gives the Note the same id it is registered under, so the created component
	// reports TestNote.
	DataComponentFactory::get().registerComponent("TestNote", [] { return std::make_unique<Note>("", "TestNote"); });
	auto made = DataComponentFactory::get().create("TestNote");
	ASSERT_TRUE(made);
	EXPECT_EQ(made->id(), "TestNote");
	EXPECT_EQ(DataComponentFactory::get().create("Unknown"), nullptr);
}

TEST(Data, MatrixChangeSignalsOnEverySet)
{
	Data data("d");
	int calls = 0;
	Data* seen = nullptr;
	data.signalMatrixChanged.connect([&](Data* d) {
		++calls;
		seen = d;
	});
	Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
	m(0, 3) = 5;
	data.setMatrixToWorld(m);
	// Setting the same matrix again still signals, so the count reaches 2.
	data.setMatrixToWorld(m);
	EXPECT_EQ(calls, 2);
	EXPECT_EQ(seen, &data);
	EXPECT_EQ(data.matrix()(0, 3), 5);
}

TEST(DataLists, TypedAccessAndOwnership)
{
	OwningDataList owning;
	owning.add(std::make_unique<Data>("plain"));
	owning.add(std::make_unique<TrackingSequence>("seq"));
	owning.add(std::make_unique<TrackingSequence>("seq2"));
	// The view lists the owned items without taking ownership.
	DataList view = owning.asDataList();
	EXPECT_EQ(view.size(), 3u);
	EXPECT_EQ(view.get<TrackingSequence>().size(), 2u);
	EXPECT_EQ(view.getFirst<TrackingSequence>()->name(), "seq");

	// Extracting moves the first matching item out of the list, in insertion order, and hands it
	// to the caller.
	auto first = owning.extractFirst<TrackingSequence>();
	ASSERT_TRUE(first);
	EXPECT_EQ(first->name(), "seq");
	EXPECT_EQ(owning.size(), 2u);
	auto rest = owning.extractAll<TrackingSequence>();
	EXPECT_EQ(rest.size(), 1u);
	EXPECT_EQ(owning.size(), 1u);
}

TEST(DataModel, OwnsAddedDataAndSignals)
{
	DataModel model;
	std::vector<std::string> events;
	model.signalDataAdded.connect([&](Data* d) { events.push_back("added " + d->name()); });
	model.signalDataRemoved.connect([&](Data* d) { events.push_back("removed " + d->name()); });
	// The model takes ownership of a raw pointer given to add.
	auto* data = new Data();
	// The second argument names the data, which the signals below report as "named".
	EXPECT_TRUE(model.add(data, "named"));
	// Adding the same pointer twice or null is refused.
	EXPECT_FALSE(model.add(data));
	EXPECT_FALSE(model.add(nullptr));
	EXPECT_EQ(model.size(), 1u);
	EXPECT_TRUE(model.remove(data));
	// A second removal of the same data returns false and sends no signal.
	EXPECT_FALSE(model.remove(data));
	EXPECT_EQ(events, (std::vector<std::string>{"added named", "removed named"}));
}

TEST(TrackingSequence, PosesTimestampsAndWorldMatrix)
{
	TrackingSequence sequence;
	Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
	pose(1, 3) = 2;
	sequence.add(pose, 10.0);
	// Added without a timestamp, this pose gets 11.0, one above the previous 10.0.
	sequence.add(pose);
	EXPECT_EQ(sequence.size(), 2);
	EXPECT_EQ(sequence.timestamp(1), 11.0);
	Eigen::Matrix4d world = Eigen::Matrix4d::Identity();
	world(1, 3) = 3;
	sequence.setMatrixToWorld(world);
	EXPECT_EQ(sequence.rawMatrix(0)(1, 3), 2);
	// matrix applies the world matrix to the raw pose; with identity rotations the translations
	// add, 3 + 2 = 5.
	EXPECT_EQ(sequence.matrix(0)(1, 3), 5);
	// An index past the last pose throws std::out_of_range.
	EXPECT_THROW(sequence.rawMatrix(5), std::out_of_range);
}
