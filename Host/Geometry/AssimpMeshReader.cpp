// 3MF goes through assimp: a zip of XML parts is better left to a library.

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {

// Loads a 3MF stream into one mesh. The whole stream is read into memory, imported with assimp,
// and then every mesh of the scene is appended to one set of arrays.
ReadResult read3MF(std::istream& in)
{
	const std::string format = "3MF";
	const std::string data = Detail::readRest(in);
	if (data.empty())
		return Detail::failure(format, "the data is empty");
	Assimp::Importer importer;
	// The "3mf" hint names the format, since memory input has no file extension.
	// PreTransformVertices bakes the node transforms into the vertices, so the meshes share one
	// frame and can be appended directly.
	const aiScene* scene = importer.ReadFileFromMemory(data.data(), data.size(),
		aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices |
			aiProcess_ValidateDataStructure,
		"3mf");
	if (!scene)
		return Detail::failure(format, importer.GetErrorString());

	// All meshes of the scene in one; an attribute is kept only when every mesh has it.
	Detail::MeshArrays arrays;
	// A first pass settles which attributes to keep, so a kept normal or colour array stays
	// exactly as long as the vertex array.
	bool allNormals = true, allColors = true;
	for (unsigned m = 0; m < scene->mNumMeshes; ++m)
	{
		allNormals = allNormals && scene->mMeshes[m]->HasNormals();
		bool colored = scene->mMeshes[m]->HasVertexColors(0);
		aiColor4D diffuse;
		if (!colored && scene->mMeshes[m]->mMaterialIndex < scene->mNumMaterials)
			colored = aiGetMaterialColor(
						  scene->mMaterials[scene->mMeshes[m]->mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &diffuse) == AI_SUCCESS;
		allColors = allColors && colored;
	}
	for (unsigned m = 0; m < scene->mNumMeshes; ++m)
	{
		const aiMesh* mesh = scene->mMeshes[m];
		const int offset = static_cast<int>(arrays.vertices.size());
		aiColor4D diffuse(1, 1, 1, 1);
		if (allColors && !mesh->HasVertexColors(0))
			aiGetMaterialColor(scene->mMaterials[mesh->mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &diffuse);
		for (unsigned v = 0; v < mesh->mNumVertices; ++v)
		{
			const aiVector3D& p = mesh->mVertices[v];
			arrays.vertices.emplace_back(p.x, p.y, p.z);
			if (allNormals)
				arrays.normals.emplace_back(mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z);
			if (allColors)
			{
				// A mesh's own vertex colours win over its material's diffuse colour; alpha is
				// dropped.
				const aiColor4D c = mesh->HasVertexColors(0) ? mesh->mColors[0][v] : diffuse;
				arrays.colors.emplace_back(c.r, c.g, c.b);
			}
		}
		// Faces that are not triangles after triangulation are skipped. Indices are shifted by the
		// vertices of earlier meshes: after 100 vertices, index 0 of the next mesh becomes 100.
		for (unsigned f = 0; f < mesh->mNumFaces; ++f)
			if (mesh->mFaces[f].mNumIndices == 3)
			{
				const unsigned* i = mesh->mFaces[f].mIndices;
				arrays.faces.emplace_back(
					offset + static_cast<int>(i[0]), offset + static_cast<int>(i[1]), offset + static_cast<int>(i[2]));
			}
	}
	return arrays.build(format);
}

}  // namespace MeshIO
}  // namespace Kestrova
