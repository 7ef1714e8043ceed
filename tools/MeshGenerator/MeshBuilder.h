#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Tools {

struct Colour
{
	uint8_t red;
	uint8_t green;
	uint8_t blue;
};

/// Collects coloured, shaded triangles of simple solids in one coordinate frame
/// (metres) and writes them as a binary little-endian PLY file with vertex
/// positions, colours and normals.
class MeshBuilder
{
public:
	/// One point of a lathe profile: distance from the axis, height along it, and
	/// the outward normal in that (radial, axial) plane.
	struct ProfilePoint
	{
		double radius;
		double height;
		double normalRadial;
		double normalAxial;
	};

	/// Revolves the profile about the z axis of frame. Consecutive points are
	/// joined by a smooth band; repeating a point with another normal makes a
	/// crease.
	void addLathe(const Eigen::Isometry3d& frame, const std::vector<ProfilePoint>& profile, Colour colour);

	/// A closed cylinder about the z axis of frame from height bottom to height
	/// top, its two rims rounded with the given fillet radius (0 gives sharp rims).
	void addRoundedCylinder(
		const Eigen::Isometry3d& frame, double radius, double bottom, double top, double fillet, Colour colour);

	/// A closed cylinder whose axis runs through origin along axis, from
	/// origin + bottom * axis to origin + top * axis.
	void addCylinderAlong(const Eigen::Vector3d& origin, const Eigen::Vector3d& axis, double radius, double bottom, double top,
		double fillet, Colour colour);

	/// An axis-aligned box with flat faces.
	void addBox(const Eigen::Vector3d& centre, const Eigen::Vector3d& halfExtents, Colour colour);

	size_t vertexCount() const { return m_vertices.size(); }
	size_t faceCount() const { return m_faces.size(); }

	/// Writes the PLY file, creating missing parent directories; false with a
	/// message on stderr when the file cannot be written.
	bool writePly(const std::string& path) const;

private:
	struct Vertex
	{
		Eigen::Vector3f position;
		Colour colour;
		Eigen::Vector3f normal;
	};

	int addVertex(const Eigen::Vector3d& position, const Eigen::Vector3d& normal, Colour colour);
	/// Adds the triangle unless it is degenerate, turned so that its winding
	/// agrees with the vertex normals (counter-clockwise seen from outside).
	void addTriangle(int a, int b, int c);

	std::vector<Vertex> m_vertices;
	std::vector<std::array<int, 3>> m_faces;
};

}  // namespace Tools
}  // namespace Kestrova
