#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <assimp/mesh.h>

#include "Host/Geometry/Mesh.h"

struct aiScene;

namespace Kestrova {
namespace Robotics {

/// Mesh import through assimp, for every format the host readers do not cover
/// (COLLADA and the like). The bytes come through the path layer, so "rob://"
/// and "robres://" references work like plain paths.
///
/// Every call has its own importer and scene, so calls may run on several threads
/// at once. Only `log` = true touches assimp's process-wide logger.
namespace MeshIO {

/// The whole file as one mesh (all its meshes merged), or null with the reason
/// logged. A COLLADA file that declares "<up_axis>Z_UP</up_axis>" keeps its Z-up
/// coordinates (assimp turns such scenes to Y up). Vertex normals are always
/// computed afresh.
std::unique_ptr<Kestrova::Mesh> loadWithAssimp(const std::string& path, bool log);

/// One mesh per assimp mesh of the file; false when the file cannot be read or
/// parsed. `log` sends assimp's own messages to standard output meanwhile.
bool assimpReadFile(const std::string& path, std::vector<std::unique_ptr<Kestrova::Mesh>>& meshes, bool log);

/// Converts every mesh of the scene, each coloured with its material's diffuse
/// colour; `directory` is where texture files are looked for. False when the
/// scene's nodes do not account for each mesh once, or a mesh holds invalid data.
bool sceneToMeshArray(const aiScene* scene, std::vector<std::unique_ptr<Kestrova::Mesh>>& meshes, const std::string& directory);

/// The meshes merged into one, or null when there are none.
std::unique_ptr<Kestrova::Mesh> meshArrayToMesh(const std::vector<std::unique_ptr<Kestrova::Mesh>>& meshes);

/// A triangle face for assimp; the face owns its index array.
aiFace vec3iToAIFace(Eigen::Vector3i& face);

/// Export is not supported: writes nothing and returns false.
bool assimpWriteFile(const std::string& path, Kestrova::Mesh* mesh);

}  // namespace MeshIO
}  // namespace Robotics
}  // namespace Kestrova
