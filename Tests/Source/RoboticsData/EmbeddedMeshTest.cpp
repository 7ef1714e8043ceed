/*
 * Checks every embedded mesh resource, as listed by expectedMeshNames, for the exact binary PLY
 * header and a total size that matches its counts. It then reads each vertex and face record by
 * byte offset from the raw text. Vertices must have finite coordinates, unit normals and a
 * bounding box between 5 mm and 0.9 m on each axis. Faces must be triangles whose three indices
 * fall inside the vertex range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "Tests/Source/RoboticsData/EmbeddedResources.h"

using namespace Kestrova::Robotics::Testing;

namespace {

// Any extra property, comment line or different ordering in a mesh header makes the test's string
// comparison fail, since the counts are the only variable parts.
std::string expectedHeader(size_t vertices, size_t faces)
{
	return "ply\n"
		   "format binary_little_endian 1.0\n"
		   "element vertex " +
		std::to_string(vertices) +
		"\n"
		"property float x\nproperty float y\nproperty float z\n"
		"property uchar red\nproperty uchar green\nproperty uchar blue\n"
		"property float nx\nproperty float ny\nproperty float nz\n"
		"element face " +
		std::to_string(faces) +
		"\n"
		"property list uchar int vertex_indices\n"
		"end_header\n";
}

// Assembles the four bytes least significant first, so the result does not depend on host byte
// order; bytes 00 00 80 3F give bits 0x3F800000, which memcpy turns into 1.0f.
float readFloat(const std::string& bytes, size_t offset)
{
	uint32_t bits = 0;
	for (int k = 0; k < 4; ++k)
		bits |= uint32_t(uint8_t(bytes[offset + k])) << (8 * k);
	float value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

int32_t readInt(const std::string& bytes, size_t offset)
{
	uint32_t bits = 0;
	for (int k = 0; k < 4; ++k)
		bits |= uint32_t(uint8_t(bytes[offset + k])) << (8 * k);
	return static_cast<int32_t>(bits);
}

// Returns 0 when the prefix is absent; the header comparison then fails because the expected text
// gains a line the file lacks. stoul stops at the newline after the digits.
size_t countAfter(const std::string& header, const std::string& prefix)
{
	size_t at = header.find(prefix);
	return at == std::string::npos ? 0 : std::stoul(header.substr(at + prefix.size()));
}

}  // namespace

// Every mesh is a closed-form binary PLY of coloured triangles with unit
// normals, sized in metres like the links it dresses.
TEST(EmbeddedMeshes, HaveTheBinaryPlyLayoutAndConsistentContent)
{
	// 27 bytes per vertex: three float coordinates, three uchar colour channels, three float
	// normal components.
	const size_t vertexBytes = 3 * 4 + 3 + 3 * 4;
	for (const auto& name : expectedMeshNames())
	{
		SCOPED_TRACE(name);
		const std::string bytes = readResource(name);
		const size_t headerEnd = bytes.find("end_header\n");
		ASSERT_NE(headerEnd, std::string::npos);
		// 11 is the length of "end_header\n", so the header keeps its terminating newline.
		const std::string header = bytes.substr(0, headerEnd + 11);
		const size_t vertices = countAfter(header, "element vertex ");
		const size_t faces = countAfter(header, "element face ");
		ASSERT_EQ(header, expectedHeader(vertices, faces));
		ASSERT_GE(vertices, 8u);
		ASSERT_GE(faces, 12u);
		// Each face record is 13 bytes: a uchar vertex count followed by three int32 indices.
		ASSERT_EQ(bytes.size(), header.size() + vertices * vertexBytes + faces * (1 + 3 * 4));

		float lowest[3] = {1e9f, 1e9f, 1e9f};
		float highest[3] = {-1e9f, -1e9f, -1e9f};
		int badNormals = 0;
		for (size_t v = 0; v < vertices; ++v)
		{
			const size_t at = header.size() + v * vertexBytes;
			for (int k = 0; k < 3; ++k)
			{
				float coordinate = readFloat(bytes, at + 4 * k);
				ASSERT_TRUE(std::isfinite(coordinate));
				lowest[k] = std::min(lowest[k], coordinate);
				highest[k] = std::max(highest[k], coordinate);
			}
			// The normal starts after the 12 coordinate bytes and the 3 colour bytes.
			const size_t normalAt = at + 15;
			float nx = readFloat(bytes, normalAt), ny = readFloat(bytes, normalAt + 4), nz = readFloat(bytes, normalAt + 8);
			if (std::abs(std::sqrt(nx * nx + ny * ny + nz * nz) - 1.0f) > 1e-3f)
				++badNormals;
		}
		EXPECT_EQ(badNormals, 0);
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_GT(highest[k] - lowest[k], 0.005f) << "axis " << k;
			EXPECT_LT(highest[k] - lowest[k], 0.9f) << "axis " << k << " (metres expected)";
		}

		int badFaces = 0;
		for (size_t f = 0; f < faces; ++f)
		{
			// Faces follow all vertex records, at 13 bytes each.
			const size_t at = header.size() + vertices * vertexBytes + f * 13;
			if (uint8_t(bytes[at]) != 3)
				++badFaces;
			for (int k = 0; k < 3; ++k)
			{
				int32_t index = readInt(bytes, at + 1 + 4 * k);
				if (index < 0 || size_t(index) >= vertices)
					++badFaces;
			}
		}
		EXPECT_EQ(badFaces, 0);
	}
}
