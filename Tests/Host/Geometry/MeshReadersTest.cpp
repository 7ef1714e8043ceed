/*
 * Builds the same unit square by hand in PLY (text and both binary byte orders), ASCII and binary
 * STL, OBJ and OFF. MeshIO must read each into two upward-facing triangles of total area 1 with
 * the expected colours and normals. Further tests check options that drop attributes, refuse
 * polygons or keep STL corners apart. They also check malformed inputs that must give no mesh and
 * an error naming the problem, and the older file and stream entry points with their logged
 * failures and a PLY write-and-read round trip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "Host/Core/ByteBufferStream.h"
#include "Host/Core/Log.h"
#include "Host/Geometry/MeshIO.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;

namespace {

// Every file below describes the same unit square in z = 0, facing +z, either
// as one quad or as two triangles. Corner colours: red, green, blue, white.
const Eigen::Vector3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Each channel is 0 or 1, so the 8-bit writers below produce exactly 0 or 255.
const Eigen::Vector3f cornerColors[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};

// Returns the corner a read vertex matches, or -1. The zero test is needed because Eigen's
// isApprox is relative, so only an exact zero would otherwise match corner 0.
int cornerIndex(const Eigen::Vector3d& position)
{
	for (int i = 0; i < 4; ++i)
		if (position.isApprox(corners[i]) || (position.norm() < 1e-12 && corners[i].norm() == 0))
			return i;
	return -1;
}

/// Appends a number in the chosen byte order.
template <typename T>
void put(std::string& bytes, T value, bool bigEndian = false)
{
	// Takes the value's bytes in host order and reverses them when big-endian output is asked for.
	char raw[sizeof(T)];
	std::memcpy(raw, &value, sizeof(T));
	if (bigEndian)
		std::reverse(raw, raw + sizeof(T));
	bytes.append(raw, sizeof(T));
}

enum class Encoding
{
	Ascii,
	Little,
	Big
};

/// A PLY file of the square; `indexType` is the face list's item type.
std::string ply(Encoding encoding, bool colors, bool normals, bool quad, const std::string& countType = "uchar",
	const std::string& indexType = "int")
{
	// Header first: x, y, z, then optional normals, then optional colours; the body below writes
	// each vertex's values in the same order.
	std::string text = "ply\nformat ";
	text += encoding == Encoding::Ascii ? "ascii" : encoding == Encoding::Little ? "binary_little_endian" : "binary_big_endian";
	text += " 1.0\ncomment made by hand\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
	if (normals)
		text += "property float nx\nproperty float ny\nproperty float nz\n";
	if (colors)
		text += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
	text += "element face " + std::string(quad ? "1" : "2") + "\nproperty list " + countType + " " + indexType +
		" vertex_indices\nend_header\n";
	const bool big = encoding == Encoding::Big;
	// Text output prints each value followed by a space; the unary plus turns uint8_t and int8_t
	// into int, so they print as digits and not as characters.
	auto number = [&](auto value) {
		if (encoding == Encoding::Ascii)
		{
			std::ostringstream out;
			out << +value << ' ';
			text += out.str();
		}
		else
			put(text, value, big);
	};
	// Writes an index in the declared type.
	auto index = [&](const std::string& type, int value) {
		// Any type not listed, such as the default "int", is written as a 32-bit signed value.
		if (type == "uchar" || type == "uint8")
			number(static_cast<uint8_t>(value));
		else if (type == "char")
			number(static_cast<int8_t>(value));
		else if (type == "short")
			number(static_cast<int16_t>(value));
		else if (type == "ushort")
			number(static_cast<uint16_t>(value));
		else if (type == "uint")
			number(static_cast<uint32_t>(value));
		else
			number(static_cast<int32_t>(value));
	};
	for (int i = 0; i < 4; ++i)
	{
		for (int k = 0; k < 3; ++k)
			number(static_cast<float>(corners[i][k]));
		if (normals)
			for (float value : {0.f, 0.f, 1.f})
				number(value);
		if (colors)
			for (int k = 0; k < 3; ++k)
				number(static_cast<uint8_t>(cornerColors[i][k] * 255));
		if (encoding == Encoding::Ascii)
			text += "\n";
	}
	// The triangles (0,1,2) and (0,2,3) run counter-clockwise seen from +z, as does the quad, so
	// the reading test can check winding.
	const std::vector<std::vector<int>> faces =
		quad ? std::vector<std::vector<int>>{{0, 1, 2, 3}} : std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 3}};
	for (const auto& face : faces)
	{
		// Each face is its corner count in countType followed by its corners in indexType.
		index(countType, static_cast<int>(face.size()));
		for (int corner : face)
			index(indexType, corner);
		if (encoding == Encoding::Ascii)
			text += "\n";
	}
	return text;
}

std::string stlAscii()
{
	// The second facet carries a zero normal, yet the reading test expects a +z normal at every
	// vertex.
	return "solid square\n"
		   " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 1 1 0\n  endloop\n endfacet\n"
		   " facet normal 0 0 0\n  outer loop\n   vertex 0 0 0\n   vertex 1 1 0\n   vertex 0 1 0\n  endloop\n endfacet\n"
		   "endsolid square\n";
}

/// Binary STL; with `color`, every facet carries pure red in its attribute bytes.
std::string stlBinary(bool color, const std::string& header = "binary square")
{
	// Padded with spaces to 80 header bytes, then the count 2 and, per facet, a normal, three
	// corners and a 2-byte attribute: 80 + 4 + 2 × 50 = 184 bytes.
	std::string bytes = header;
	bytes.resize(80, ' ');
	put(bytes, uint32_t(2));
	for (const auto& facet : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}})
	{
		for (float value : {0.f, 0.f, 1.f})
			put(bytes, value);
		for (int corner : facet)
			for (int k = 0; k < 3; ++k)
				put(bytes, static_cast<float>(corners[corner][k]));
		put(bytes, static_cast<uint16_t>(color ? 0x8000 | (31 << 10) : 0));
	}
	return bytes;
}

std::string obj(bool colors, bool normals)
{
	std::string text = "# square\no square\n";
	for (int i = 0; i < 4; ++i)
	{
		std::ostringstream line;
		// With colours, each v line carries three colour values after the position.
		line << "v " << corners[i].x() << ' ' << corners[i].y() << ' ' << corners[i].z();
		if (colors)
			line << ' ' << cornerColors[i].x() << ' ' << cornerColors[i].y() << ' ' << cornerColors[i].z();
		text += line.str() + "\n";
	}
	// OBJ indices count from 1; with normals each corner names normal 1 as 1//1, without them the
	// group and material lines must be passed over.
	if (normals)
		text += "vn 0 0 1\nf 1//1 2//1 3//1 4//1\n";
	else
		text += "g side\nusemtl none\nf 1 2 3 4\n";
	return text;
}

std::string off(bool colors, bool normals)
{
	// The prefix C or N announces colours or normals; "4 1 0" gives the vertex, face and edge
	// counts.
	std::string text = std::string(colors ? "C" : "") + (normals ? "N" : "") + "OFF\n# square\n4 1 0\n";
	for (int i = 0; i < 4; ++i)
	{
		std::ostringstream line;
		line << corners[i].x() << ' ' << corners[i].y() << ' ' << corners[i].z();
		if (normals)
			line << " 0 0 1";
		// Colours are written as integers 0 to 255 followed by an alpha of 255.
		if (colors)
			line << ' ' << int(cornerColors[i].x() * 255) << ' ' << int(cornerColors[i].y() * 255) << ' '
				 << int(cornerColors[i].z() * 255) << " 255";
		text += line.str() + "\n";
	}
	// OFF indices count from 0; the one quad lists all four corners.
	return text + "4 0 1 2 3\n";
}

MeshIO::ReadResult read(const std::string& extension, const std::string& bytes)
{
	ByteBufferStream stream(ByteBufferView(bytes.data(), bytes.size()));
	return MeshIO::read(stream, extension);
}

}  // namespace

TEST(MeshReadersTest, EveryFormatReadsTheSquare)
{
	enum ColorKind
	{
		None,
		PerCorner,
		Red
	};
	struct Case
	{
		std::string name;
		std::string extension;
		std::string bytes;
		ColorKind colors;
		bool normals;
	};
	// The "STL" case expects the extension to match regardless of case. The header beginning with
	// "solid" expects a binary file to be told apart from text.
	const std::vector<Case> cases = {
		{"PLY ascii", "ply", ply(Encoding::Ascii, false, false, false), None, false},
		{"PLY ascii quad, colours, normals", "ply", ply(Encoding::Ascii, true, true, true), PerCorner, true},
		{"PLY little endian", "ply", ply(Encoding::Little, false, false, false), None, false},
		{"PLY little endian colours, uint indices", "ply", ply(Encoding::Little, true, false, false, "uchar", "uint"), PerCorner,
			false},
		{"PLY little endian quad, normals, ushort indices", "ply", ply(Encoding::Little, false, true, true, "uchar", "ushort"),
			None, true},
		{"PLY big endian colours, normals", "ply", ply(Encoding::Big, true, true, false), PerCorner, true},
		{"PLY big endian quad, int count, short indices", "ply", ply(Encoding::Big, false, false, true, "int", "short"), None,
			false},
		{"PLY big endian, uchar indices", "ply", ply(Encoding::Big, false, false, false, "uint8", "uchar"), None, false},
		{"STL ascii", "stl", stlAscii(), None, true},
		{"STL binary", "stl", stlBinary(false), None, true},
		{"STL binary with facet colour", "STL", stlBinary(true), Red, true},
		{"STL binary whose header begins with solid", "stl", stlBinary(false, "solid but binary"), None, true},
		{"OBJ quad", "obj", obj(false, false), None, false},
		{"OBJ quad, colours, normals", "obj", obj(true, true), PerCorner, true},
		{"OFF quad", "off", off(false, false), None, false},
		{"COFF quad", "off", off(true, false), PerCorner, false},
		{"NOFF quad", "off", off(false, true), None, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto result = read(c.extension, c.bytes);
		ASSERT_TRUE(result) << result.error();
		const Mesh& mesh = *result.value();
		// Two faces in every case, so quads are split into triangles by default.
		ASSERT_EQ(mesh.numberOfFaces(), 2u);
		EXPECT_EQ(mesh.hasColors(), c.colors != None);
		EXPECT_EQ(mesh.hasNormals(), c.normals);
		double area = 0;
		for (size_t f = 0; f < mesh.numberOfFaces(); ++f)
		{
			const auto& face = mesh.faces()[f];
			// The cross product of two edges has twice the triangle's area as its length and a
			// positive z only when the corners run counter-clockwise from +z; the two halves add
			// to 1.
			const Eigen::Vector3d cross =
				(mesh.vertices()[face[1]] - mesh.vertices()[face[0]]).cross(mesh.vertices()[face[2]] - mesh.vertices()[face[0]]);
			EXPECT_GT(cross.z(), 0) << "face " << f << " faces away from +z";
			area += cross.norm() / 2;
		}
		EXPECT_NEAR(area, 1.0, 1e-9);
		for (size_t v = 0; v < mesh.numberOfVertices(); ++v)
		{
			const int corner = cornerIndex(mesh.vertices()[v]);
			ASSERT_GE(corner, 0) << "vertex " << v << " is no corner of the square";
			if (c.normals)
			{
				EXPECT_TRUE(mesh.normals()[v].isApprox(Eigen::Vector3d(0, 0, 1))) << mesh.normals()[v].transpose();
			}
			if (c.colors != None)
			{
				// Colours are compared within 1e-2; the facet-colour STL case expects pure red at
				// every vertex.
				const Eigen::Vector3f expected = c.colors == Red ? Eigen::Vector3f(1, 0, 0) : cornerColors[corner];
				EXPECT_TRUE(mesh.colors()[v].isApprox(expected, 1e-2f)) << mesh.colors()[v].transpose();
			}
		}
	}
}

TEST(MeshReadersTest, OptionsLeaveOutAttributesAndRefusePolygons)
{
	std::istringstream plyText(ply(Encoding::Ascii, true, true, true));
	MeshIO::ReadOptions options;
	// With both options off, the reader leaves colours and normals out although the file holds
	// both.
	options.colors = false;
	options.normals = false;
	auto mesh = MeshIO::readPLY(plyText, options);
	ASSERT_TRUE(mesh) << mesh.error();
	EXPECT_FALSE(mesh.value()->hasColors());
	EXPECT_FALSE(mesh.value()->hasNormals());

	// With triangulate off, every reader that meets the quad must fail with "only triangles"
	// instead of splitting it.
	options.triangulate = false;
	for (const auto& [extension, bytes] : std::vector<std::pair<std::string, std::string>>{
			 {"ply", ply(Encoding::Little, false, false, true)}, {"obj", obj(false, false)}, {"off", off(false, false)}})
	{
		std::istringstream in(bytes);
		const auto result = MeshIO::read(in, extension, options);
		ASSERT_FALSE(result) << extension;
		EXPECT_NE(result.error().find("only triangles"), std::string::npos) << result.error();
	}

	// Separate STL facets keep three corners each.
	options = {};
	options.mergeVertices = false;
	options.normals = false;
	std::istringstream stl(stlAscii());
	mesh = MeshIO::readSTL(stl, options);
	ASSERT_TRUE(mesh) << mesh.error();
	// Without merging, the two facets keep three corners each: 6 vertices instead of the 4 shared
	// corners.
	EXPECT_EQ(mesh.value()->numberOfVertices(), 6u);
}

TEST(MeshReadersTest, BadInputGivesAnErrorAndNoMesh)
{
	std::string hugePly = ply(Encoding::Little, false, false, false);
	// "element vertex 4" is 16 characters, replaced by a count far beyond the data.
	hugePly.replace(hugePly.find("element vertex 4"), 16, "element vertex 4000000000000");
	std::string hugeFacePly = ply(Encoding::Ascii, false, false, false);
	hugeFacePly.replace(hugeFacePly.find("element face 2"), 14, "element face 900000000");
	std::string hugeList = ply(Encoding::Little, false, false, true, "int", "int");
	// In this little-endian quad with int count and indices, the last 20 bytes are the count and
	// four indices; the count becomes 0x7fffffff, 2147483647.
	hugeList.replace(hugeList.size() - 20, 4, std::string("\xff\xff\xff\x7f", 4));
	std::string outOfRange = ply(Encoding::Ascii, false, false, false);
	// rfind finds the second triangle; index 4 names no vertex among 0 to 3.
	outOfRange.replace(outOfRange.rfind("0 2 3"), 5, "0 2 4");
	std::string negativeIndex = ply(Encoding::Little, false, false, false);
	// The last 4 bytes are the final int index; all bits set read as -1.
	negativeIndex.replace(negativeIndex.size() - 4, 4, std::string("\xff\xff\xff\xff", 4));
	const std::string fullPly = ply(Encoding::Big, true, true, false);
	const std::string shortPly = fullPly.substr(0, 300);
	// Dropping 5 bytes cuts into the second face's indices.
	const std::string truncatedPly = fullPly.substr(0, fullPly.size() - 5);
	std::string nanPly = ply(Encoding::Ascii, false, false, false);
	// The character after end_header is the first vertex's x, the 0, replaced by nan; -inf goes in
	// the same place below.
	nanPly.replace(nanPly.find("end_header\n") + 11, 1, "nan");
	std::string infPly = ply(Encoding::Ascii, false, false, false);
	infPly.replace(infPly.find("end_header\n") + 11, 1, "-inf");
	std::string hugeStl = stlBinary(false);
	// Bytes 80 to 83 hold the triangle count; 00 00 00 10 read little-endian is 0x10000000,
	// 268435456.
	hugeStl.replace(80, 4, std::string("\x00\x00\x00\x10", 4));
	std::string nanStl = stlAscii();
	// The first "vertex 1 0 0" is in the first facet; its y becomes NaN.
	nanStl.replace(nanStl.find("vertex 1 0 0"), 12, "vertex 1 NaN 0");
	std::string hugeOff = off(false, false);
	// The counts line becomes 400000000 vertices, 1 face, 0 edges.
	hugeOff.replace(hugeOff.find("4 1 0"), 5, "400000000 1 0");

	struct Case
	{
		std::string name;
		std::string extension;
		std::string bytes;
		std::string message;
	};
	// Some traced cases: the cut binary STL keeps 130 of 184 bytes, 80 + 4 + 46, so no whole
	// 50-byte triangle remains. The cut OFF keeps two 6-byte vertex lines after its counts, hence
	// 12 bytes. OBJ indices start at 1, so 0 names no vertex.
	const std::vector<Case> cases = {
		{"PLY vertex count beyond the data", "ply", hugePly, "declares 4000000000000 vertex"},
		{"PLY face count beyond the data", "ply", hugeFacePly, "declares"},
		{"PLY list longer than the data", "ply", hugeList, "cannot be held"},
		{"PLY index out of range", "ply", outOfRange, "outside its 4 vertices"},
		{"PLY negative index", "ply", negativeIndex, "vertex index -1"},
		{"PLY binary shorter than its counts", "ply", shortPly, "but only 0 bytes of data follow"},
		{"PLY binary cut in the faces", "ply", truncatedPly, "the data ends in face 1 of 2"},
		{"PLY NaN coordinate", "ply", nanPly, "non-finite"},
		{"PLY infinite coordinate", "ply", infPly, "non-finite"},
		{"PLY without end_header", "ply", "ply\nformat ascii 1.0\nelement vertex 0\n", "end_header"},
		{"PLY unknown format", "ply", "ply\nformat binary_middle_endian 1.0\nend_header\n", "unsupported format"},
		{"PLY without faces", "ply",
			"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty "
			"float z\nend_header\n0 0 0\n",
			"no triangle"},
		{"PLY text that is no number", "ply",
			"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
			"property float z\nend_header\n0 zero 0\n",
			"\"zero\" is no number"},
		{"STL triangle count beyond the data", "stl", hugeStl, "declares 268435456 triangles"},
		{"STL truncated binary", "stl", stlBinary(false).substr(0, 130), "holds only 0"},
		{"STL NaN coordinate", "stl", nanStl, "non-finite"},
		{"STL text without endsolid", "stl", stlAscii().substr(0, 120), "malformed \"facet normal\" (facet 1)"},
		{"OBJ index out of range", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "names no vertex among the 3"},
		{"OBJ zero index", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "names no vertex"},
		{"OBJ NaN coordinate", "obj", "v 0 0 nan\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "non-finite"},
		{"OFF counts beyond the data", "off", hugeOff, "declares 400000000 vertices"},
		{"OFF index out of range", "off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", "outside the 3 vertices"},
		{"OFF truncated", "off", "OFF\n3 1 0\n0 0 0\n1 0 0\n", "but only 12 bytes"},
		{"OFF cut in the faces", "off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n    \n   \n", "the data ends (face 1 of 2)"},
		{"OFF without keyword", "off", "3 1 0\n0 0 0\n", "[ST][C][N]OFF"},
		{"unknown extension", "xyz", "0 0 0", "no mesh reader for the extension \"xyz\""},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto result = read(c.extension, c.bytes);
		ASSERT_FALSE(result);
		EXPECT_NE(result.error().find(c.message), std::string::npos) << result.error();
	}
}

TEST(MeshReadersTest, ClassicEntryPointsReadFilesAndLogFailures)
{
	Testing::TemporaryDirectory directory;
	const std::string path = directory.write("Square.PLY", ply(Encoding::Little, true, false, false));
	// The third flag, when true, leaves colours out, as the second load shows; the path is kept as
	// the mesh's file name.
	std::unique_ptr<Mesh> mesh(MeshIO::load(path, nullptr, false, false, false, false));
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->fileName(), path);
	EXPECT_TRUE(mesh->hasColors());
	mesh.reset(MeshIO::load(path, nullptr, true, false, false, false));
	ASSERT_NE(mesh, nullptr);
	EXPECT_FALSE(mesh->hasColors());

	{
		// Each failure returns null and logs one error under "MeshIO", in call order.
		Log::ScopedCapture capture;
		EXPECT_EQ(MeshIO::load(std::string(directory.path() / "missing.ply"), nullptr, false, false, false, false), nullptr);
		std::istringstream vtk("# vtk DataFile Version 3.0\n");
		EXPECT_EQ(MeshIO::loadFromVTK(vtk), nullptr);
		const auto errors = capture->texts(Log::Error, "MeshIO");
		ASSERT_EQ(errors.size(), 2u);
		EXPECT_NE(errors[0].find("cannot open the mesh file"), std::string::npos) << errors[0];
		EXPECT_NE(errors[1].find("does not read VTK"), std::string::npos) << errors[1];
	}

	// A round trip through the writer keeps geometry and attributes, in both encodings.
	std::istringstream in(ply(Encoding::Ascii, true, true, false));
	// The string reference argument is given a temporary that lives until the call returns.
	std::unique_ptr<Mesh> original(MeshIO::loadFromPLY(in, *std::make_unique<std::string>(), nullptr, true, true, true, true));
	ASSERT_NE(original, nullptr);
	// Written first as binary and then as text, each copy must read back equal in every attribute.
	for (bool binary : {true, false})
	{
		std::stringstream buffer;
		ASSERT_TRUE(MeshIO::writePLY(buffer, *original, binary));
		const auto again = MeshIO::readPLY(buffer);
		ASSERT_TRUE(again) << again.error();
		EXPECT_EQ(again.value()->vertices(), original->vertices());
		EXPECT_EQ(again.value()->faces(), original->faces());
		EXPECT_EQ(again.value()->colors(), original->colors());
		EXPECT_EQ(again.value()->normals(), original->normals());
	}
}
