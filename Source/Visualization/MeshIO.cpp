/*
 * Imports meshes with assimp from bytes read through the path layer and turns them into host
 * meshes. assimpReadFile parses the file with triangulation, pre-transformed vertices and smooth
 * normals. sceneToMeshArray then converts each mesh listed under the root node with convertMesh
 * and gives each one the first readable diffuse texture. loadWithAssimp merges the results with
 * meshArrayToMesh, turns Z-up COLLADA scenes back to Z up and recomputes vertex normals.
 */
#include "Source/Visualization/MeshIO.h"

#include <cstring>

#include <assimp/Importer.hpp>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "Host/Core/Log.h"
#include "Host/Core/Path.h"
#include "Host/Geometry/CombineMeshesAlgorithm.h"
#include "Host/Geometry/MemImage.h"
#include "Host/Geometry/MeshProcessing.h"
#include "Host/Gui/QtImageIO.h"
#include "Source/Common/IO.h"

namespace Kestrova {
namespace Robotics {
namespace MeshIO {

namespace {

/// COLLADA's up-axis element for Z-up scenes, matched exactly.
const std::string zUpElement = "<up_axis>Z_UP</up_axis>";

/// assimp's standard-output log stream for the duration of one read.
class ScopedAssimpLog
{
public:
	// Attaching only when asked leaves assimp's process-wide logger untouched for quiet reads.
	explicit ScopedAssimpLog(bool enabled)
		: m_enabled(enabled)
	{
		if (!m_enabled)
			return;
		aiLogStream stream = aiGetPredefinedLogStream(aiDefaultLogStream_STDOUT, nullptr);
		aiAttachLogStream(&stream);
	}
	~ScopedAssimpLog()
	{
		// Detaches every attached stream, not only the one attached here.
		if (m_enabled)
			aiDetachAllLogStreams();
	}
	ScopedAssimpLog(const ScopedAssimpLog&) = delete;
	ScopedAssimpLog& operator=(const ScopedAssimpLog&) = delete;

private:
	bool m_enabled;
};

std::unique_ptr<Mesh> convertMesh(const aiMesh& source, const aiScene& scene, std::string& error)
{
	std::vector<Eigen::Vector3d> vertices;
	std::vector<Eigen::Vector3d> normals;
	std::vector<Eigen::Vector3f> colors;
	std::vector<Eigen::Vector2f> textureCoordinates;
	std::vector<Eigen::Vector3i> faces;
	vertices.reserve(source.mNumVertices);
	for (unsigned v = 0; v < source.mNumVertices; ++v)
		vertices.emplace_back(source.mVertices[v].x, source.mVertices[v].y, source.mVertices[v].z);
	if (source.HasNormals())
		for (unsigned v = 0; v < source.mNumVertices; ++v)
			normals.emplace_back(source.mNormals[v].x, source.mNormals[v].y, source.mNormals[v].z);
	// Per-vertex colours come from the first colour set; a material, handled below, replaces them.
	if (source.HasVertexColors(0))
		for (unsigned v = 0; v < source.mNumVertices; ++v)
			colors.emplace_back(source.mColors[0][v].r, source.mColors[0][v].g, source.mColors[0][v].b);
	if (source.HasTextureCoords(0))
		for (unsigned v = 0; v < source.mNumVertices; ++v)
			textureCoordinates.emplace_back(source.mTextureCoords[0][v].x, source.mTextureCoords[0][v].y);
	faces.reserve(source.mNumFaces);
	for (unsigned f = 0; f < source.mNumFaces; ++f)
	{
		// Triangulation leaves points and lines as they are; they have no surface to draw.
		const aiFace& face = source.mFaces[f];
		// Takes the first three indices, which after triangulation make up the whole face.
		if (face.mNumIndices >= 3)
			faces.emplace_back(
				static_cast<int>(face.mIndices[0]), static_cast<int>(face.mIndices[1]), static_cast<int>(face.mIndices[2]));
	}
	// Example: a mesh whose material has diffuse (0.8, 0.2, 0.2) gets that colour on each of its
	// vertices, replacing any vertex colours.
	if (scene.mNumMaterials > 0 && source.mMaterialIndex < scene.mNumMaterials)
	{
		// A material without a diffuse colour leaves the colour black.
		aiColor4D diffuse(0, 0, 0, 0);
		aiGetMaterialColor(scene.mMaterials[source.mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &diffuse);
		colors.assign(vertices.size(), Eigen::Vector3f(diffuse.r, diffuse.g, diffuse.b));
	}
	// Every attribute uses the vertex faces.
	const std::vector<Eigen::Vector3i> none;
	// An attribute with no values gets an empty index list instead of the faces, so no index
	// points into an empty array; createFromArrays reports what it rejects through error.
	return Mesh::createFromArrays(vertices, normals, colors, textureCoordinates, faces, normals.empty() ? none : faces,
		colors.empty() ? none : faces, textureCoordinates.empty() ? none : faces, &error);
}

/// The first material's diffuse texture that can be read, or null.
std::unique_ptr<MemImage> readTexture(const aiScene& scene, const std::string& directory)
{
	for (unsigned m = 0; m < scene.mNumMaterials; ++m)
	{
		const aiMaterial* material = scene.mMaterials[m];
		aiString texturePath;
		// Materials without a diffuse texture are skipped, and with no directory a relative
		// texture path cannot be resolved.
		if (aiGetMaterialTextureCount(material, aiTextureType_DIFFUSE) == 0 || directory.empty() ||
			aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &texturePath) != AI_SUCCESS)
			continue;
		MemImage* image = nullptr;
		// The texture path is taken relative to the mesh file's directory; on success the returned
		// raw image is adopted.
		if (QtImageIO::readImage(Filesystem::Path(directory) / Filesystem::Path(texturePath.C_Str()), image))
			return std::unique_ptr<MemImage>(image);
	}
	return nullptr;
}

}  // namespace

std::unique_ptr<Mesh> loadWithAssimp(const std::string& path, bool log)
{
	std::vector<std::unique_ptr<Mesh>> meshes;
	if (!assimpReadFile(path, meshes, log))
	{
		Log::log(Log::Error, "", "Could not load file with assimp: " + path);
		return nullptr;
	}
	// A single mesh is used as it is; several are merged into one.
	std::unique_ptr<Mesh> mesh = meshes.size() == 1 ? std::move(meshes.front()) : meshArrayToMesh(meshes);
	if (!mesh)
		return nullptr;

	// assimp turns Z-up COLLADA scenes to Y up; robot descriptions are Z up.
	const auto bytes = IO::readFile(path);
	if (bytes && bytes->toString().find(zUpElement) != std::string::npos)
	{
		Eigen::Matrix4d yUpToZUp = Eigen::Matrix4d::Identity();
		// Rows (1,0,0), (0,0,-1) and (0,1,0) map (x, y, z) to (x, -z, y), so the Y-up vertex (0,
		// 1, 0) becomes (0, 0, 1).
		yUpToZUp.topLeftCorner<3, 3>() << 1, 0, 0, 0, 0, -1, 0, 1, 0;
		MeshProcessing::Misc::burnInTransformation(*mesh, yUpToZUp);
	}
	// Replaces the normals from the import and the merge, so they match the rotated and merged
	// geometry.
	mesh->computeVertexNormals(Mesh::VertexNormalWeighting::AngleAndArea);
	return mesh;
}

bool assimpReadFile(const std::string& path, std::vector<std::unique_ptr<Mesh>>& meshes, bool log)
{
	meshes.clear();
	Assimp::Importer importer;
	const ScopedAssimpLog assimpLog(log);
	// Textures are looked up here, because the importer sees only bytes and no file location.
	const std::string directory = Filesystem::Path(path).parentPath().toString();
	// Faces meeting at up to 80 degrees share smoothed normals in aiProcess_GenSmoothNormals.
	importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
	const auto bytes = IO::readFile(path);
	if (!bytes)
		return false;
	// With an empty hint, assimp picks the reader from the bytes themselves.
	const aiScene* scene = importer.ReadFileFromMemory(bytes->data(), bytes->size(),
		aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices |
			aiProcess_ValidateDataStructure | aiProcess_FindInvalidData | aiProcess_OptimizeMeshes,
		"");
	if (!scene)
	{
		Log::log(Log::Warning, "", std::string("Assimp mesh reading failed:") + importer.GetErrorString());
		return false;
	}
	const bool ok = sceneToMeshArray(scene, meshes, directory);
	// Meshes record the resolved filesystem path where there is one, and the reference as given
	// otherwise.
	const auto file = IO::resolvePathToFilesystem(path);
	const std::string fileName = file ? file->toString() : path;
	for (auto& mesh : meshes)
		if (mesh)
			mesh->setFileName(fileName);
	return ok;
}

bool sceneToMeshArray(const aiScene* scene, std::vector<std::unique_ptr<Mesh>>& meshes, const std::string& directory)
{
	if (!scene)
		return false;
	meshes.clear();
	// Sized to the scene's mesh count; on a false return it may be left holding null entries or
	// only part of the conversions.
	meshes.resize(scene->mNumMeshes);

	// The pre-transform step leaves meshes only on the root and its direct children.
	std::vector<unsigned> indices;
	if (const aiNode* root = scene->mRootNode)
	{
		// Root meshes come first, then each child's meshes in child order; meshes[i] follows this
		// node order, not the scene's mesh order.
		indices.insert(indices.end(), root->mMeshes, root->mMeshes + root->mNumMeshes);
		for (unsigned c = 0; c < root->mNumChildren; ++c)
			indices.insert(
				indices.end(), root->mChildren[c]->mMeshes, root->mChildren[c]->mMeshes + root->mChildren[c]->mNumMeshes);
	}
	if (indices.size() != scene->mNumMeshes)
		return false;

	// Every mesh gets the same texture (the first readable one), so it is read once.
	const bool texturesPossible = scene->mTextures && scene->mNumTextures > 0 && scene->mNumMaterials > 0;
	std::unique_ptr<MemImage> texture = texturesPossible ? readTexture(*scene, directory) : nullptr;
	for (size_t i = 0; i < indices.size(); ++i)
	{
		// Rejects node indices beyond the scene's mesh table and empty mesh slots.
		if (indices[i] >= scene->mNumMeshes || !scene->mMeshes[indices[i]])
			return false;
		std::string error;
		meshes[i] = convertMesh(*scene->mMeshes[indices[i]], *scene, error);
		if (!meshes[i])
		{
			Log::log(Log::Warning, "", "Assimp mesh " + std::to_string(i) + " holds invalid data: " + error);
			return false;
		}
		if (texture)
			meshes[i]->setTexture(std::make_unique<MemImage>(*texture));
	}
	return true;
}

std::unique_ptr<Mesh> meshArrayToMesh(const std::vector<std::unique_ptr<Mesh>>& meshes)
{
	std::vector<Mesh*> inputs;
	for (const auto& mesh : meshes)
		inputs.push_back(mesh.get());
	// The inputs stay owned by the caller; only the first combined output is returned.
	CombineMeshesAlgorithm combine(inputs);
	combine.compute();
	auto combined = combine.takeOutput().extractAll<Mesh>();
	if (combined.empty())
		return nullptr;
	return std::move(combined.front());
}

aiFace vec3iToAIFace(Eigen::Vector3i& face)
{
	aiFace result;
	result.mNumIndices = 3;
	// aiFace's destructor frees mIndices with delete[], so the array is allocated with new[].
	result.mIndices =
		new unsigned int[3]{static_cast<unsigned>(face.x()), static_cast<unsigned>(face.y()), static_cast<unsigned>(face.z())};
	return result;
}

bool assimpWriteFile(const std::string& /*path*/, Mesh* /*mesh*/)
{
	return false;
}

}  // namespace MeshIO
}  // namespace Robotics
}  // namespace Kestrova
