#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// Registers the "rob://" and "robres://" handlers once per test program, and
/// "meshtest://", which serves files without a filesystem path: "meshtest://triangle.dae"
/// is a COLLADA triangle, "meshtest://triangle.ply" a PLY one.
void registerPathHandlersOnce();

/// An ASCII PLY triangle with the given corners (no normals, no colours).
std::string plyTriangle(const std::vector<Eigen::Vector3d>& corners);

/// One COLLADA geometry: triangles or polygons (`counts` corners each) over the
/// positions, drawn with a material of the given diffuse colour.
struct ColladaGeometry
{
	std::vector<Eigen::Vector3d> positions;
	std::vector<int> counts;
	std::vector<int> indices;
	Eigen::Vector3f diffuse = Eigen::Vector3f(0.8f, 0.8f, 0.8f);
};

/// A COLLADA document of the geometries, each in its own node; `upAxis` is
/// written verbatim into the asset block (e.g. "<up_axis>Z_UP</up_axis>", or "").
std::string collada(const std::vector<ColladaGeometry>& geometries, const std::string& upAxis);

/// The single triangle (0,0,0), (1,0,0), (0,1,0).
ColladaGeometry colladaTriangle(const Eigen::Vector3f& diffuse = Eigen::Vector3f(0.8f, 0.8f, 0.8f));

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
