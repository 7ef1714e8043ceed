/*
 * Builds triangle meshes from primitives and writes them as binary little-endian PLY files. Boxes
 * are added face by face; cylinders become a profile of radius, height and normal points that the
 * lathe sweeps around the local z axis. Every primitive appends to the shared vertex and face
 * lists through addVertex, which returns the new index, and addTriangle, which drops degenerate
 * triangles and orients each one to agree with its vertex normals. writePly then serialises both
 * lists after a header whose counts match them.
 */
#include "tools/MeshGenerator/MeshBuilder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace Kestrova {
namespace Tools {
namespace {

// Each ring has 33 vertices, because the last step repeats the first position, so a quad at step s
// can use s+1 without wrapping.
constexpr int kSegments = 32;
// Each quarter-circle fillet is sampled at 4 points after its start.
constexpr int kFilletSteps = 4;
constexpr double kPi = 3.14159265358979323846;

// Writes the float's bit pattern least significant byte first, matching the little-endian format
// whatever the host's byte order; memcpy reads those bits without aliasing the float.
void appendFloat(std::string& out, float value)
{
	uint32_t bits;
	std::memcpy(&bits, &value, sizeof bits);
	for (int shift = 0; shift < 32; shift += 8)
		out.push_back(static_cast<char>((bits >> shift) & 0xff));
}

void appendInt(std::string& out, int32_t value)
{
	uint32_t bits = static_cast<uint32_t>(value);
	for (int shift = 0; shift < 32; shift += 8)
		out.push_back(static_cast<char>((bits >> shift) & 0xff));
}

}  // namespace

void MeshBuilder::addLathe(const Eigen::Isometry3d& frame, const std::vector<ProfilePoint>& profile, Colour colour)
{
	const int ringSize = kSegments + 1;
	// Indices are offset by the vertices already present, so each ring refers to the vertices this
	// call appends.
	const int first = static_cast<int>(m_vertices.size());
	for (const auto& point : profile)
	{
		for (int step = 0; step <= kSegments; ++step)
		{
			double angle = 2.0 * kPi * step / kSegments;
			double c = std::cos(angle);
			double s = std::sin(angle);
			Eigen::Vector3d position(point.radius * c, point.radius * s, point.height);
			Eigen::Vector3d normal(point.normalRadial * c, point.normalRadial * s, point.normalAxial);
			addVertex(frame * position, frame.linear() * normal.normalized(), colour);
		}
	}
	// A profile of n points gives n−1 bands of 32 quads, with two triangles per quad. Example:
	// ring 1, step 5 gives a = first+38, b = first+39, c = first+71 and d = first+72.
	for (size_t ring = 0; ring + 1 < profile.size(); ++ring)
	{
		for (int step = 0; step < kSegments; ++step)
		{
			int a = first + static_cast<int>(ring) * ringSize + step;
			int b = a + 1;
			int c = a + ringSize;
			int d = c + 1;
			// The winding order here does not matter: addTriangle flips it to match the normals.
			// Quads at radius zero on the axis collapse and are dropped as degenerate.
			addTriangle(a, b, d);
			addTriangle(a, d, c);
		}
	}
}

void MeshBuilder::addRoundedCylinder(
	const Eigen::Isometry3d& frame, double radius, double bottom, double top, double fillet, Colour colour)
{
	// The fillet is clamped to between zero and the smaller of the radius and half the height.
	// Example: radius 1, bottom 0, top 0.5 and fillet 0.4 give 0.25. If top is below bottom, the
	// fillet becomes 0.
	fillet = std::max(0.0, std::min({fillet, radius, (top - bottom) / 2.0}));
	std::vector<ProfilePoint> profile;
	profile.push_back({0.0, bottom, 0.0, -1.0});
	profile.push_back({radius - fillet, bottom, 0.0, -1.0});
	if (fillet > 0.0)
	{
		for (int step = 1; step <= kFilletSteps; ++step)
		{
			// The angle runs from −3π/8 to 0. The last point is (radius, bottom+fillet) with a
			// radial normal, which together with the next point forms the straight side.
			double angle = -kPi / 2.0 + (kPi / 2.0) * step / kFilletSteps;
			profile.push_back({radius - fillet + fillet * std::cos(angle), bottom + fillet + fillet * std::sin(angle),
				std::cos(angle), std::sin(angle)});
		}
		profile.push_back({radius, top - fillet, 1.0, 0.0});
		for (int step = 1; step <= kFilletSteps; ++step)
		{
			// The angle runs from π/8 to π/2. The last point is (radius−fillet, top) facing up,
			// and the closing point on the axis finishes the top disk.
			double angle = (kPi / 2.0) * step / kFilletSteps;
			profile.push_back({radius - fillet + fillet * std::cos(angle), top - fillet + fillet * std::sin(angle),
				std::cos(angle), std::sin(angle)});
		}
	}
	else
	{
		// Corner positions repeat with different normals, giving hard edges. The zero-area bands
		// between the repeats are dropped by addTriangle.
		profile.push_back({radius, bottom, 1.0, 0.0});
		profile.push_back({radius, top, 1.0, 0.0});
		profile.push_back({radius, top, 0.0, 1.0});
	}
	profile.push_back({0.0, top, 0.0, 1.0});
	addLathe(frame, profile, colour);
}

void MeshBuilder::addCylinderAlong(const Eigen::Vector3d& origin, const Eigen::Vector3d& axis, double radius, double bottom,
	double top, double fillet, Colour colour)
{
	Eigen::Isometry3d frame = Eigen::Isometry3d::Identity();
	frame.translation() = origin;
	// Rotates local z onto the axis, so bottom and top are distances along the axis from origin.
	frame.linear() = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d::UnitZ(), axis.normalized()).toRotationMatrix();
	addRoundedCylinder(frame, radius, bottom, top, fillet, colour);
}

void MeshBuilder::addBox(const Eigen::Vector3d& centre, const Eigen::Vector3d& halfExtents, Colour colour)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		for (double side : {-1.0, 1.0})
		{
			Eigen::Vector3d normal = Eigen::Vector3d::Zero();
			normal[axis] = side;
			// u and v are the other two axes in cyclic order. For axis 0 they are 1 and 2.
			int u = (axis + 1) % 3;
			int v = (axis + 2) % 3;
			int corners[4];
			const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
			for (int corner = 0; corner < 4; ++corner)
			{
				Eigen::Vector3d offset = normal.cwiseProduct(halfExtents);
				offset[u] = signs[corner][0] * halfExtents[u];
				offset[v] = signs[corner][1] * halfExtents[v];
				// Each face gets its own four vertices with a flat normal, so a box adds 24
				// vertices and 12 triangles.
				corners[corner] = addVertex(centre + offset, normal, colour);
			}
			addTriangle(corners[0], corners[1], corners[2]);
			addTriangle(corners[0], corners[2], corners[3]);
		}
	}
}

int MeshBuilder::addVertex(const Eigen::Vector3d& position, const Eigen::Vector3d& normal, Colour colour)
{
	m_vertices.push_back({position.cast<float>(), colour, normal.cast<float>()});
	return static_cast<int>(m_vertices.size()) - 1;
}

void MeshBuilder::addTriangle(int a, int b, int c)
{
	const Eigen::Vector3f& pa = m_vertices[a].position;
	Eigen::Vector3f cross = (m_vertices[b].position - pa).cross(m_vertices[c].position - pa);
	// Triangles with a near-zero cross product have no usable orientation and are skipped.
	if (cross.norm() < 1e-10f)
		return;
	Eigen::Vector3f normal = m_vertices[a].normal + m_vertices[b].normal + m_vertices[c].normal;
	// When the geometric normal points away from the summed vertex normals, swapping b and c
	// reverses the winding.
	if (cross.dot(normal) < 0.0f)
		std::swap(b, c);
	m_faces.push_back({a, b, c});
}

bool MeshBuilder::writePly(const std::string& path) const
{
	// The counts must match the records that follow. Each vertex is 27 bytes (three floats, three
	// colour bytes, three floats), and each face is 13 bytes (a count byte and three int32
	// values).
	std::string out = "ply\n"
					  "format binary_little_endian 1.0\n"
					  "element vertex " +
		std::to_string(m_vertices.size()) +
		"\n"
		"property float x\n"
		"property float y\n"
		"property float z\n"
		"property uchar red\n"
		"property uchar green\n"
		"property uchar blue\n"
		"property float nx\n"
		"property float ny\n"
		"property float nz\n"
		"element face " +
		std::to_string(m_faces.size()) +
		"\n"
		"property list uchar int vertex_indices\n"
		"end_header\n";
	for (const auto& vertex : m_vertices)
	{
		for (int k = 0; k < 3; ++k)
			appendFloat(out, vertex.position[k]);
		out.push_back(static_cast<char>(vertex.colour.red));
		out.push_back(static_cast<char>(vertex.colour.green));
		out.push_back(static_cast<char>(vertex.colour.blue));
		for (int k = 0; k < 3; ++k)
			appendFloat(out, vertex.normal[k]);
	}
	for (const auto& face : m_faces)
	{
		out.push_back(3);
		for (int index : face)
			appendInt(out, index);
	}

	std::error_code error;
	// The error_code overload does not throw when the directories cannot be made. Such a failure
	// then shows up as a failed write to the file.
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	file.write(out.data(), static_cast<std::streamsize>(out.size()));
	// One check covers both a failed open and a failed write, since either one leaves the stream
	// in a failed state.
	if (!file)
	{
		std::cerr << "MeshGenerator: could not write " << path << "\n";
		return false;
	}
	return true;
}

}  // namespace Tools
}  // namespace Kestrova
