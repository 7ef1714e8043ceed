#pragma once

#include <Eigen/Core>

namespace Kestrova {

class Mesh;

namespace MeshProcessing {
namespace Misc {

/// Applies the transform to the mesh's geometry for good (see Mesh::transform).
/// Returns false and leaves the mesh unchanged for a non-finite, projective or
/// singular matrix, such as a scale with a zero factor.
bool burnInTransformation(Mesh& mesh, const Eigen::Matrix4d& transform);

}  // namespace Misc
}  // namespace MeshProcessing
}  // namespace Kestrova
