/*
 * Checks the XML reading and writing of Properties blocks. everyKind builds one block holding
 * every kind of value, and the tests use it to prove that saving and loading are lossless, in
 * memory and through a file. Hand-written files in two layouts are read, comments, CDATA and
 * unknown elements are tolerated, and malformed input gives null with one logged reason. The
 * Listing format can be written but not read.
 */
#include <gtest/gtest.h>

#include <Eigen/Core>

#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Directory.h"
#include "Host/Core/Log.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;

namespace {

// Holds the hard cases: extreme integers, doubles that are not exact in decimal, negative zero,
// markup and control bytes in values, an empty key, and duplicate and empty sub-block names.
Properties everyKind()
{
	Properties p("Kestrova::Robotics::RoboticsPluginSettings");
	p.setAttributes({{"label", "Robotics"}, {"odd key <&>\"", " spaced "}});
	p.setParam("bool", false);
	// The smallest 32-bit int, written this way because 2147483648 does not fit an int literal.
	p.setParam("int", -2147483647 - 1);
	p.setParam("u64", 18446744073709551615ull);
	// Not exactly 0.3 in binary, so a text form with too few digits would not come back equal.
	p.setParam("double", 0.1 + 0.2);
	p.setParam("tiny", 4.9406564584124654e-324);
	p.setParam("Robotics/maxVelMmPerSec", 50.0);
	p.setParamDefault("Robotics/maxVelMmPerSec", 50.0);
	p.setParam("vector2", Eigen::Vector2d(1.5, -2.25));
	// -0.0 compares equal to 0.0, so its sign is checked separately with signbit after loading.
	p.setParam("vector3", Eigen::Vector3d(1.0 / 3.0, 2e300, -0.0));
	p.setParam("vector4", Eigen::Vector4d(1, 2, 3, 4));
	p.setParam("vectorX", Eigen::VectorXd::LinSpaced(7, -1.0, 1.0).eval());
	p.setParam("JointPosition", std::vector<double>{0.0, -0.785398, 0.0, -2.356194, 0.0, 1.570796, 0.785398});
	p.setParam("World_T_Base", Eigen::Matrix4d::Identity().eval());
	p.setParam("rotation", (Eigen::Matrix3d() << 0, -1, 0, 1, 0, 0, 0, 0, 1).finished());
	p.setParam("referenceFrame", 3);
	p.setParamType("referenceFrame", PropertiesDetail::EnumChoice);
	p.setParamAttributes("referenceFrame", {{"label", "Reference Frame"}, {"values", "World, Base, Flange, Effector"}});
	p.setParam("unknownType", 1);
	// A type value outside the enumeration must still survive the round trip.
	p.setParamType("unknownType", static_cast<PropertiesDetail::ParamType>(-42));
	p.setParam("empty", "");
	p.setParamDefault("empty", "");
	p.setParam("blanks", "  two leading, two trailing  ");
	p.setParam("onlyBlank", " ");
	p.setParam("lines", "line 1\r\nline 2\n\ttabbed\n");
	p.setParam("markup", "<param name=\"x\">&amp;</param> ]]> &#32;");
	// The length is given because the embedded NUL would end a C string early.
	p.setParam("bytes", std::string("nul\0ctrl\x01\x7f\xc3\xa9\xff", 13));
	p.setParam("", "empty key");
	Properties* stream = p.addSubProperties("Stream Properties");
	stream->setParam("ip", "172.16.0.2");
	Properties* objects = stream->addSubProperties("AttachedObjects");
	objects->addSubProperties("AttachedObject0")->setParam("AttachedObjectMeshPath", "robres://mesh.ply");
	// A second sub-block with the same name is added, not merged, and must be kept as two.
	objects->addSubProperties("AttachedObject0");
	objects->addSubProperties("");
	return p;
}

}  // namespace

TEST(PropertiesIO, XmlRoundTripIsLossless)
{
	const Properties original = everyKind();
	const std::string text = PropertiesIO::saveToString(&original);
	auto loaded = PropertiesIO::loadFromString(text);
	ASSERT_TRUE(loaded) << text;
	EXPECT_EQ(*loaded, original) << text;
	// Saving the loaded block reproduces the first text exactly, so the output is stable.
	EXPECT_EQ(PropertiesIO::saveToString(loaded.get()), text);

	double sum = 0;
	ASSERT_TRUE(loaded->param("double", sum));
	EXPECT_EQ(sum, 0.1 + 0.2) << "doubles come back bit for bit";
	Eigen::Vector3d v;
	ASSERT_TRUE(loaded->param("vector3", v));
	EXPECT_TRUE(std::signbit(v.z()));
}

TEST(PropertiesIO, ReadsHandWrittenPropertyFiles)
{
	// The two layouts of the robot descriptions' "properties.xml": tabs and four spaces.
	const std::string tabs = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<propertyfile version=\"1.1\">\n"
							 "\t<param name=\"axis\">2</param>\n\t<param name=\"rotOffset\">-180</param>\n</propertyfile>\n";
	const std::string spaces =
		"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<propertyfile version=\"1.1\">\r\n"
		"    <param name=\"axis\">\r\n        2\r\n    </param>\r\n    <param name=\"rotOffset\">-180</param>\r\n"
		"</propertyfile>";
	for (const std::string& text : {tabs, spaces})
	{
		// Both layouts must give the same two parameters. In the spaced one the value "2" is
		// surrounded by newlines and indentation that are dropped.
		auto p = PropertiesIO::loadFromString(text, 0);
		ASSERT_TRUE(p);
		int axis = 0, rotOffset = 0;
		EXPECT_TRUE(p->param("axis", axis));
		EXPECT_TRUE(p->param("rotOffset", rotOffset));
		EXPECT_EQ(axis, 2);
		EXPECT_EQ(rotOffset, -180);
		EXPECT_EQ(p->paramNames(), (std::vector<std::string>{"axis", "rotOffset"}));
	}

	Log::ScopedCapture capture(Log::Debug);
	auto lenient =
		PropertiesIO::loadFromString("<propertyfile><param name='s'>a<!-- note -->b<![CDATA[ <raw> ]]></param><future/>"
									 "<param name='s2'>&#x41;&unknown;&amp;</param></propertyfile>");
	ASSERT_TRUE(lenient);
	std::string s;
	lenient->param("s", s);
	// The comment is dropped and the CDATA contents are kept verbatim, blanks included.
	EXPECT_EQ(s, "ab <raw> ");
	lenient->param("s2", s);
	// A numeric reference is decoded, an unknown entity is kept literally, and &amp; becomes &.
	EXPECT_EQ(s, "A&unknown;&");
	EXPECT_TRUE(capture->contains(Log::Warning, "PropertiesIO", "line 1: ignoring the unknown element <future> in a block"));
}

TEST(PropertiesIO, MalformedTextGivesNullAndAReason)
{
	const std::pair<const char*, const char*> cases[] = {
		{"", "not well-formed XML"},
		{"just text", "not well-formed XML"},
		{"<propertyfile><param name=\"a\">1</propertyfile>", "not well-formed XML"},
		{"<propertyfile>", "not well-formed XML"},
		{"<?xml version=\"1.0\"?><settings/>", "the root element is <settings>"},
		{"<propertyfile>\n<param>1</param></propertyfile>", "line 2: a <param> element has no name"},
		{"<propertyfile><property><param name=\"a\"/></property></propertyfile>", "a <property> element has no name"},
		{"<propertyfile><attribute>x</attribute></propertyfile>", "a <attribute> element has no name"},
		{"<propertyfile><param name=\"a\"><attribute/></param></propertyfile>",
			"an <attribute> element of parameter \"a\" has no name"},
		{"<propertyfile><param name=\"a\" type=\"eight\">1</param></propertyfile>",
			"the type \"eight\" of parameter \"a\" is not an integer"},
	};
	for (const auto& [text, reason] : cases)
	{
		Log::ScopedCapture capture(Log::Debug);
		// Each case must fail with exactly one error, and that error must contain the expected
		// reason.
		EXPECT_EQ(PropertiesIO::loadFromString(text), nullptr) << text;
		auto errors = capture->texts(Log::Error, "PropertiesIO");
		ASSERT_EQ(errors.size(), 1u) << text;
		EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
	}

	std::string open, close;
	// Ten thousand nested <property> elements; the reader must refuse them rather than recurse
	// that deep.
	for (int i = 0; i < 10000; ++i)
	{
		open += "<property name=\"d\">";
		close += "</property>";
	}
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_EQ(PropertiesIO::loadFromString("<propertyfile>" + open + close + "</propertyfile>"), nullptr)
		<< "deep nesting is refused, not recursed into";
}

TEST(PropertiesIO, ListingIsWrittenOnly)
{
	Properties p;
	p.setParam("Translational Stiffness", Eigen::Vector3d(1000, 1000, 1000));
	p.addSubProperties("sub")->setParam("Stiffness", 100);
	// Listing writes "name: value" lines and a "[name]" header for each sub-block, indenting its
	// contents by two spaces.
	EXPECT_EQ(PropertiesIO::saveToString(&p, PropertiesIO::Listing),
		"Translational Stiffness: 1000 1000 1000 \n[sub]\n  Stiffness: 100\n");
	EXPECT_EQ(PropertiesIO::saveToString(&p, 3, "Parameters"),
		"[Parameters]\n  Translational Stiffness: 1000 1000 1000 \n  [sub]\n    Stiffness: 100\n");

	Log::ScopedCapture capture(Log::Debug);
	// A listing cannot be read back. This, the null block and the unknown format 7 each log one
	// error, three in all.
	EXPECT_EQ(PropertiesIO::loadFromString("Stiffness: 100\n", PropertiesIO::Listing), nullptr);
	EXPECT_EQ(PropertiesIO::saveToString(nullptr), "");
	EXPECT_EQ(PropertiesIO::saveToString(&p, 7), "");
	EXPECT_EQ(capture->texts(Log::Error, "PropertiesIO").size(), 3u);
}

TEST(PropertiesIO, FilesAreWrittenWhole)
{
	Testing::TemporaryDirectory dir;
	const Properties original = everyKind();
	const Filesystem::Path file = dir.path() / "block.xml";
	ASSERT_TRUE(PropertiesIO::saveToFile(&original, file));
	auto loaded = PropertiesIO::loadFromFile(file);
	ASSERT_TRUE(loaded);
	EXPECT_EQ(*loaded, original);
	// After saving, only the target file remains; no temporary file is left beside it.
	EXPECT_EQ(Filesystem::Directory(dir.path()).scan().size(), 1u) << "no temporary file is left";

	Log::ScopedCapture capture(Log::Debug);
	EXPECT_EQ(PropertiesIO::loadFromFile(dir.path() / "missing.xml"), nullptr);
	// Loading a missing file gives null and logs one message naming it.
	EXPECT_EQ(capture->countContaining("missing.xml"), 1u) << "the reason names the file";
}
