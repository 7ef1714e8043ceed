#pragma once

#include <vector>

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {

class Mesh;

/// Combines meshes into one: the vertices and triangles of all of them, placed
/// in the frame of the first mesh (each mesh's matrix to world is respected),
/// the result carrying the first mesh's matrix and name. Normals, colours and
/// texture coordinates are kept when every mesh has them; the texture when
/// every mesh has the same one.
///
/// The inputs are not owned and not changed; they must live until compute()
/// returns. Status Error, and no output, for an empty input, a null mesh, or
/// meshes whose matrices cannot be combined. Runs on the caller's thread.
class CombineMeshesAlgorithm : public Algorithm
{
public:
	explicit CombineMeshesAlgorithm(std::vector<Mesh*> meshes);

	void compute() override;
	OwningDataList takeOutput() override;

private:
	std::vector<Mesh*> m_meshes;
	OwningDataList m_output;
};

}  // namespace Kestrova
