/*
 * Merges several meshes into one new mesh in the first mesh's frame. Each input is copied, moved
 * by the inverse of the first matrix times its own, and its arrays are appended with face indices
 * shifted by the vertices already gathered. An attribute is passed on only when every input has
 * it, and a texture only when all inputs point to the same image. compute() sets the status and
 * output, and takeOutput() hands that output over.
 */
#include "Host/Geometry/CombineMeshesAlgorithm.h"

#include <algorithm>

#include <Eigen/LU>

#include "Host/Geometry/Mesh.h"

namespace Kestrova {

CombineMeshesAlgorithm::CombineMeshesAlgorithm(std::vector<Mesh*> meshes)
	: m_meshes(std::move(meshes))
{}

void CombineMeshesAlgorithm::compute()
{
	// The output is cleared and the status set to Error first, so every early return leaves no
	// output and an error status.
	m_output = OwningDataList();
	setStatus(Error);
	if (m_meshes.empty() || std::any_of(m_meshes.begin(), m_meshes.end(), [](const Mesh* mesh) { return !mesh; }))
		return;
	auto all = [this](auto predicate) { return std::all_of(m_meshes.begin(), m_meshes.end(), predicate); };
	const bool normals = all([](const Mesh* mesh) { return mesh->hasNormals(); });
	const bool colors = all([](const Mesh* mesh) { return mesh->hasColors(); });
	const bool textureCoordinates = all([](const Mesh* mesh) { return mesh->hasTextureCoordinates(); });
	const MemImage* texture = m_meshes.front()->texture();
	const bool sameTexture = texture && all([texture](const Mesh* mesh) { return mesh->texture() == texture; });

	const Eigen::Matrix4d first = m_meshes.front()->matrixToWorld();
	Eigen::Matrix4d firstInverse;
	bool invertible = false;
	first.computeInverseWithCheck(firstInverse, invertible);
	// A singular first matrix has no inverse to bring the other meshes into its frame.
	if (!invertible)
		return;

	std::vector<Eigen::Vector3d> vertexArray, normalArray;
	std::vector<Eigen::Vector3f> colorArray;
	std::vector<Eigen::Vector2f> textureCoordinateArray;
	std::vector<Eigen::Vector3i> faceArray;
	for (const Mesh* input : m_meshes)
	{
		// Into the first mesh's frame; the copy leaves the input as it is.
		Mesh placed(*input);
		const Eigen::Matrix4d first_T_mesh = firstInverse * input->matrixToWorld();
		// isIdentity(0) holds only for an exact identity, so meshes already in the first frame
		// skip the transform. A refused transform ends with Error.
		if (!first_T_mesh.isIdentity(0) && !placed.transform(first_T_mesh))
			return;
		const int offset = static_cast<int>(vertexArray.size());
		vertexArray.insert(vertexArray.end(), placed.vertices().begin(), placed.vertices().end());
		if (normals)
			normalArray.insert(normalArray.end(), placed.normals().begin(), placed.normals().end());
		if (colors)
			colorArray.insert(colorArray.end(), placed.colors().begin(), placed.colors().end());
		if (textureCoordinates)
			textureCoordinateArray.insert(
				textureCoordinateArray.end(), placed.textureCoordinates().begin(), placed.textureCoordinates().end());
		// After a first mesh of 8 vertices, a second mesh's face (0, 1, 2) becomes (8, 9, 10).
		for (const auto& face : placed.faces())
			faceArray.push_back(face + Eigen::Vector3i::Constant(offset));
	}
	auto combined = Mesh::createFromArrays(vertexArray, normalArray, colorArray, textureCoordinateArray, faceArray);
	if (!combined)
		return;
	combined->setName(m_meshes.front()->name());
	combined->setFileName(m_meshes.front()->fileName());
	combined->setMatrixToWorld(first);
	if (sameTexture)
		combined->setTexture(std::make_unique<MemImage>(*texture));
	m_output = OwningDataList(std::move(combined));
	setStatus(Success);
}

OwningDataList CombineMeshesAlgorithm::takeOutput()
{
	// Moves the output to the caller; meaningful after compute().
	return std::move(m_output);
}

}  // namespace Kestrova
