/*
 * Writes three named, coloured triangles to bytes with KestrovaFile::write and reads them back:
 * all at once with load(-1), one by index, and past the end with an error. Damaged copies of those
 * bytes must each yield no data and an error naming the damage. The copies are cut, padded, or
 * have counts, a length or the embedded mesh text overwritten.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Host/Geometry/KestrovaFile.h"
#include "Host/Geometry/Mesh.h"

using namespace Kestrova;

namespace {

std::unique_ptr<Mesh> triangle(double offset, const std::string& name)
{
	// The third array gives the corners red, green and blue; no normals are given.
	auto mesh = Mesh::createFromArrays(
		{{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}}, {}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {{0, 1, 2}});
	mesh->setName(name);
	return mesh;
}

/// A file of three meshes; the second one is placed 5 along x.
std::vector<char> threeMeshes()
{
	OwningDataList list;
	for (int i = 0; i < 3; ++i)
		list.add(triangle(10.0 * i, "part " + std::to_string(i)));
	// Only the pose moves; the vertices keep x = 10, which the read test checks through
	// vertices()[0].
	Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
	pose(0, 3) = 5;
	list[1]->setMatrixToWorld(pose);
	auto bytes = KestrovaFile::write(list.asDataList());
	EXPECT_TRUE(bytes.has_value());
	return bytes.value_or(std::vector<char>());
}

}  // namespace

TEST(KestrovaFileTest, WrittenMeshesReadBackInOrder)
{
	auto bytes = threeMeshes();
	KestrovaFile file(bytes);
	auto list = file.load(-1);
	ASSERT_TRUE(list.has_value()) << file.error();
	auto meshes = list->extractAll<Mesh>();
	ASSERT_EQ(meshes.size(), 3u);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(meshes[i]->name(), "part " + std::to_string(i));
		EXPECT_EQ(meshes[i]->vertices()[0], Eigen::Vector3d(10.0 * i, 0, 0));
		EXPECT_EQ(meshes[i]->colors()[1], Eigen::Vector3f(0, 1, 0));
	}
	EXPECT_EQ(meshes[1]->matrixToWorld()(0, 3), 5.0);

	auto single = file.load(2);
	ASSERT_TRUE(single.has_value());
	ASSERT_EQ(single->size(), 1u);
	EXPECT_EQ(single->extractFirst<Mesh>()->name(), "part 2");
	EXPECT_FALSE(file.load(3).has_value());
	EXPECT_NE(file.error().find("holds 3 entries; there is no entry 3"), std::string::npos) << file.error();
}

TEST(KestrovaFileTest, DamagedFilesGiveAnErrorAndNoData)
{
	const auto good = threeMeshes();
	// cut(10) keeps the 8 magic bytes and only two of the four count bytes, hence "entry count is
	// missing".
	auto cut = [&](size_t size) { return std::vector<char>(good.begin(), good.begin() + std::min(size, good.size())); };
	std::vector<char> badMagic = good;
	badMagic[0] = 'X';
	std::vector<char> trailing = good;
	trailing.push_back('!');
	std::vector<char> hugeCount = good;
	const uint32_t count = 0xffffffffu;
	std::memcpy(hugeCount.data() + 8, &count, sizeof(count));
	// The first entry's content length: after magic, count, kind, name and matrix.
	std::vector<char> hugeContent = good;
	// 8 + 4 + 4 + 4 + 4 + 6 + 128 = 158; the 6 matches the six characters of "part 0", and the 128
	// are sixteen doubles; the 8 bytes at 158 become all ones.
	const size_t contentLength = 8 + 4 + 4 + 4 + 4 + 6 + 16 * 8;
	const uint64_t length = ~uint64_t(0);
	std::memcpy(hugeContent.data() + contentLength, &length, sizeof(length));
	std::vector<char> badMesh = good;
	const char* header = "element face 1";
	// "element face 1" is 14 characters, so at + 13 is its count digit; a 7 declares more faces
	// than the embedded PLY text holds.
	auto at = std::search(badMesh.begin(), badMesh.end(), header, header + std::strlen(header));
	ASSERT_NE(at, badMesh.end());
	*(at + 13) = '7';

	const std::vector<std::pair<std::vector<char>, std::string>> cases = {
		{{}, "Not a data file"},
		{badMagic, "Not a data file"},
		{cut(10), "entry count is missing"},
		{cut(good.size() - 1), "cut short"},
		{cut(200), "cut short"},
		{trailing, "1 bytes follow the last entry"},
		{hugeCount, "malformed kind"},
		{hugeContent, "content is cut short"},
		{badMesh, "PLY:"},
	};
	for (auto [bytes, message] : cases)
	{
		KestrovaFile file(bytes);
		EXPECT_FALSE(file.load(-1).has_value()) << message;
		EXPECT_NE(file.error().find(message), std::string::npos) << file.error();
	}
}
