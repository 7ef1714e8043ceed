/*
 * Tests for Properties, a named block of string-keyed parameters, each stored as text. Typed
 * setters turn values into that text, and typed reads parse it back, reporting whether it fits the
 * target type. Parameter type, default and attributes sit on existing keys, and the block has its
 * own attributes. Nested sub-blocks keep insertion order, and copyFrom merges one block into
 * another under copy options and an optional key filter.
 */
#include <gtest/gtest.h>

#include <Eigen/Core>

#include "Host/Config/Properties.h"

using namespace Kestrova;
using PropertiesDetail::CopyOption;

namespace {

// Scoped enumeration used to check that enumerations are stored and read as their integer value.
enum class Frame : int
{
	World,
	Base
};

}  // namespace

TEST(Properties, StoresValuesAsTheirTextForm)
{
	// Each setter is given a different kind of value so the expected table below covers every text
	// conversion in one pass.
	Properties p("block");
	p.setParam("flag", true);
	p.setParam("count", -7);
	p.setParam("big", 18446744073709551615ull);
	p.setParam("real", 0.1);
	p.setParam("name", "text");
	p.setParam("stiffness", Eigen::Vector3d(1000, 1000, 1000));
	p.setParam("joints", std::vector<double>{0, -0.5, 1e-300});
	p.setParam("frame", Frame::Base);

	// Vectors are written as numbers each followed by a space, hence the trailing space, and the
	// enumerator Base is stored as its integer 1.
	const std::pair<const char*, const char*> expected[] = {{"flag", "true"}, {"count", "-7"}, {"big", "18446744073709551615"},
		{"real", "0.1"}, {"name", "text"}, {"stiffness", "1000 1000 1000 "}, {"joints", "0 -0.5 1e-300 "}, {"frame", "1"}};
	for (const auto& [key, text] : expected)
	{
		std::string stored;
		ASSERT_TRUE(p.param(key, stored)) << key;
		EXPECT_EQ(stored, text) << key;
	}
	// paramNames keeps insertion order, not sorted order.
	EXPECT_EQ(p.paramNames(), (std::vector<std::string>{"flag", "count", "big", "real", "name", "stiffness", "joints", "frame"}));
}

TEST(Properties, TypedReadsSayWhetherTheTextFits)
{
	Properties p;
	p.setParam("int", 100);
	p.setParam("real", 2.5);
	p.setParam("vector", "1000 1000 1000 ");
	// Hand-written text with a leading space, a plus sign and a trailing newline, to show integer
	// reads tolerate surrounding whitespace.
	p.setParam("handwritten", " +3\n");
	p.setParam("flagWord", "TRUE");
	p.setParam("negative", -1);
	p.setParam("empty", std::string());

	double real = 0;
	EXPECT_TRUE(p.param("int", real));
	EXPECT_EQ(real, 100.0);
	int integer = 42;
	// 2.5 does not fit an int, so the read reports false instead of truncating to 2.
	EXPECT_FALSE(p.param("real", integer));
	EXPECT_EQ(integer, 42) << "a failed read leaves the value untouched";
	EXPECT_TRUE(p.param("handwritten", integer));
	EXPECT_EQ(integer, 3);
	Eigen::Vector3d v;
	EXPECT_TRUE(p.param("vector", v));
	EXPECT_EQ(v, Eigen::Vector3d(1000, 1000, 1000));
	Eigen::Vector4d tooLong;
	// Three stored numbers do not fill a fixed four-element vector, so the read fails.
	EXPECT_FALSE(p.param("vector", tooLong));
	Eigen::VectorXd dynamic;
	// A dynamic vector takes its size from the text, here 3.
	EXPECT_TRUE(p.param("vector", dynamic));
	EXPECT_EQ(dynamic.size(), 3);
	bool flag = false;
	EXPECT_TRUE(p.param("flagWord", flag));
	EXPECT_TRUE(flag);
	unsigned long count = 5;
	// -1 has no unsigned value, so the read fails.
	EXPECT_FALSE(p.param("negative", count));
	unsigned char small = 0;
	p.setParam("tooBig", 300);
	// 300 is above the 0..255 range of unsigned char, so the read fails rather than wrapping.
	EXPECT_FALSE(p.param("tooBig", small));

	std::string text = "unchanged";
	EXPECT_TRUE(p.param("empty", text));
	EXPECT_EQ(text, "") << "present but empty is not missing";
	text = "unchanged";
	EXPECT_FALSE(p.param("missing", text));
	EXPECT_EQ(text, "unchanged");

	Frame frame = Frame::World;
	p.setParam("outOfRange", 17);
	// No range check is made against the enumerators, so 17 is accepted although Frame only has 0
	// and 1.
	EXPECT_TRUE(p.param("outOfRange", frame)) << "any integer is taken for an enumeration";
	EXPECT_EQ(static_cast<int>(frame), 17);
}

TEST(Properties, MatricesAreWrittenRowByRow)
{
	Eigen::Matrix4d m;
	// Eigen's comma initializer fills row by row, so this order is also the expected text order
	// below.
	m << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1;
	Properties p;
	p.setParam("T", m);
	std::string text;
	p.param("T", text);
	EXPECT_EQ(text, "1 2 3 4 5 6 7 8 9 10 11 12 0 0 0 1 ");
	Eigen::Matrix4d back;
	ASSERT_TRUE(p.param("T", back));
	EXPECT_EQ(back, m);
	Eigen::Matrix3d wrongSize;
	// Sixteen numbers do not fit a 3x3 matrix, so the read fails.
	EXPECT_FALSE(p.param("T", wrongSize));
}

TEST(Properties, AttributesAndTypesBelongToExistingKeys)
{
	Properties p;
	// Type, attribute and default calls only describe keys that already exist, and return false
	// otherwise.
	EXPECT_FALSE(p.setParamType("x", PropertiesDetail::EnumChoice));
	EXPECT_FALSE(p.setParamAttribute("x", "label", "X"));
	EXPECT_FALSE(p.hasParam("x")) << "describing a missing key does not create it";

	p.setParam("x", 1);
	EXPECT_TRUE(p.setParamType("x", PropertiesDetail::EnumChoice));
	EXPECT_TRUE(p.setParamAttribute("x", "values", "A,B"));
	EXPECT_TRUE(p.setParamDefault("x", 0));
	// Setting a new value replaces only the text; type, attributes and default set earlier stay.
	p.setParam("x", 2);
	EXPECT_EQ(p.paramType("x"), PropertiesDetail::EnumChoice) << "a new value keeps the description";
	EXPECT_EQ(p.paramAttributes("x"), (Properties::Attributes{{"values", "A,B"}}));
	int defaultValue = -1;
	EXPECT_TRUE(p.paramDefault("x", defaultValue));
	EXPECT_EQ(defaultValue, 0);

	p.setAttributes({{"label", "Robotics"}});
	// A second setAttributes adds to the block attributes instead of replacing them, so label is
	// still there.
	p.setAttributes({{"hidden", "true"}});
	EXPECT_EQ(p.attributes(), (Properties::Attributes{{"hidden", "true"}, {"label", "Robotics"}}));
}

TEST(Properties, SubBlocksKeepOrderAndNames)
{
	Properties p("root");
	// A missing sub-block is reported as null, and sub-blocks are not parameters.
	EXPECT_EQ(p.subProperties("Instance"), nullptr);
	EXPECT_FALSE(p.hasParam("Instance"));
	Properties* objects = p.addSubProperties("AttachedObjects");
	objects->addSubProperties("AttachedObject0")->setParam("mesh", "a.ply");
	objects->addSubProperties("Other");
	objects->addSubProperties("AttachedObject1")->setParam("mesh", "b.ply");

	std::vector<std::string> names;
	// allSubProperties yields the blocks in the order they were added, whatever their names.
	for (const Properties* block : p.subProperties("AttachedObjects")->allSubProperties())
		names.push_back(block->name());
	EXPECT_EQ(names, (std::vector<std::string>{"AttachedObject0", "Other", "AttachedObject1"}));

	// Passing true creates the block when it is missing, and a second call returns the same
	// pointer.
	Properties* created = p.subProperties("Instance", true);
	ASSERT_NE(created, nullptr);
	EXPECT_EQ(p.subProperties("Instance", true), created) << "an existing block is found, not made again";
	EXPECT_TRUE(p.removeSubProperties("Instance"));
	EXPECT_FALSE(p.removeSubProperties("Instance"));
	// Sub-blocks can be removed by pointer as well as by name.
	EXPECT_TRUE(objects->removeSubProperties(objects->subProperties("Other")));
	EXPECT_EQ(objects->allSubProperties().size(), 2u);
}

TEST(Properties, CopiesAreDeep)
{
	Properties original("a");
	original.addSubProperties("sub")->setParam("x", 1);
	// Copying duplicates sub-blocks as well, so changing the copy's sub-block leaves the
	// original's value at 1.
	Properties copy = original;
	copy.subProperties("sub")->setParam("x", 2);
	int x = 0;
	original.subProperties("sub")->param("x", x);
	EXPECT_EQ(x, 1);
	EXPECT_NE(copy, original);

	// Assigning a block its own sub-block must not read freed memory.
	Properties nested("outer");
	nested.addSubProperties("inner")->setParam("y", 3);
	nested = *nested.subProperties("inner");
	EXPECT_EQ(nested.name(), "inner");
	EXPECT_TRUE(nested.hasParam("y"));
}

TEST(Properties, CopyFromMerges)
{
	Properties source("source");
	source.setParam("a", 1);
	source.setParamAttribute("a", "label", "A");
	source.setParam("b", 2);
	source.setAttribute("label", "Source");
	source.addSubProperties("s")->setParam("inner", 1);
	// A second addSubProperties with the same name adds a second block named s, so names are not
	// unique.
	source.addSubProperties("s")->setParam("inner", 2);

	Properties target("target");
	target.setParam("a", 10);
	target.setParamAttribute("a", "label", "old");
	target.setParam("keep", 5);
	target.addSubProperties("s")->setParam("other", 9);

	Properties merged = target;
	merged.copyFrom(source);
	// copyFrom keeps the target's own name and appends new keys after existing ones, giving a,
	// keep, b.
	EXPECT_EQ(merged.name(), "target");
	EXPECT_EQ(merged.paramNames(), (std::vector<std::string>{"a", "keep", "b"}));
	// Source parameter attributes overwrite the target's for the same key.
	EXPECT_EQ(merged.paramAttributes("a"), (Properties::Attributes{{"label", "A"}}));
	auto blocks = merged.allSubProperties();
	ASSERT_EQ(blocks.size(), 2u) << "the first 's' merges into the existing one, the second is added";
	EXPECT_TRUE(blocks[0]->hasParam("other"));
	EXPECT_TRUE(blocks[0]->hasParam("inner"));

	Properties existingValues = target;
	// ExistingOnly updates keys already in the target and adds none; ValuesOnly copies the text
	// but keeps the target's attributes.
	existingValues.copyFrom(source, Properties::CopyOptions(CopyOption::ExistingOnly) | CopyOption::ValuesOnly);
	int a = 0;
	existingValues.param("a", a);
	EXPECT_EQ(a, 1);
	EXPECT_FALSE(existingValues.hasParam("b"));
	EXPECT_EQ(existingValues.paramAttributes("a").at("label"), "old");
	EXPECT_EQ(existingValues.allSubProperties().size(), 1u);

	Properties filtered;
	// The filter is called per key, and only keys for which it returns true are copied.
	filtered.copyFrom(source, CopyOption::SkipSubProperties, [](const std::string& key) { return key == "b"; });
	EXPECT_EQ(filtered.paramNames(), std::vector<std::string>{"b"});
	EXPECT_TRUE(filtered.allSubProperties().empty());

	Properties self = source;
	// Copying between a block and its own sub-block, in both directions, must still leave the
	// merged parameter in place.
	self.copyFrom(*self.subProperties("s"));
	self.subProperties("s")->copyFrom(self);
	EXPECT_TRUE(self.hasParam("inner"));
}
