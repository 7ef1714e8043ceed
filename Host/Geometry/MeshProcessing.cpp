#include "Host/Geometry/MeshProcessing.h"

#include "Host/Geometry/Mesh.h"

namespace Kestrova {
namespace MeshProcessing {
namespace Misc {

bool burnInTransformation(Mesh& mesh, const Eigen::Matrix4d& transform)
{
	return mesh.transform(transform);
}

}  // namespace Misc
}  // namespace MeshProcessing
}  // namespace Kestrova
