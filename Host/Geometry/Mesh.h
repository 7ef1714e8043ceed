#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Data/Data.h"
#include "Host/Geometry/MemImage.h"

namespace Kestrova {

/// A triangle mesh kept in the data model.
///
/// Geometry, in the mesh's own coordinates (millimetres in the robotics code):
/// - vertices: positions;
/// - normals, colours, texture coordinates: each either empty (absent) or one
///   entry per vertex; colours are RGB in 0..1, normals unit length;
/// - faces: triangles as three vertex indices, counter-clockwise seen from outside;
/// - an optional texture image, addressed by the texture coordinates (u to the
///   right, v up, both 0..1).
/// The data matrix (`Data::matrix`, `setMatrixToWorld`) places the mesh in the
/// scene without touching the geometry; `transform` changes the geometry itself.
///
/// Every mesh that exists is valid: indices in range, every number finite,
/// attribute arrays empty or as long as the vertex array. Meshes come only from
/// `createFromArrays` (which checks) and from operations that keep this.
///
/// Copying is deep (geometry, texture, matrix, name, file name); copies share
/// nothing mutable. A texture image is shared between copies as immutable data.
///
/// Threads: the matrix (inherited from Data) may be read and written from any
/// thread. The geometry is not guarded: one thread builds or changes it, other
/// threads read it only after it was handed over (a loader thread builds a mesh,
/// the GUI thread draws it). `revision()` changes with every geometry change,
/// so a GL object can tell that it must upload again.
class Mesh : public Data
{
public:
	/// How `computeVertexNormals` weights the normals of the faces around a vertex.
	enum class VertexNormalWeighting
	{
		Uniform = 0,  ///< every face alike
		Area = 1,  ///< by face area
		Angle = 2,  ///< by the face's angle at the vertex
		AngleAndArea = 3,  ///< by angle times area
	};

	explicit Mesh(std::string name = "");
	Mesh(const Mesh& other);
	~Mesh() override;

	int kind() const override { return 3; }

	/// Builds a mesh from indexed arrays. Optional arrays are empty when absent.
	/// An attribute (normals, colours, texture coordinates) with an empty face list
	/// has one entry per vertex; with a face list (as long as `faces`) each face
	/// corner picks its attribute entry independently, and vertices are split where
	/// one position carries different attributes.
	///
	/// Returns null, and a message in *error when given, for: an index outside its
	/// array, a negative index, a non-finite number, an attribute face list whose
	/// length differs from `faces`, or a per-vertex attribute whose length differs
	/// from `vertices`. Given normals are normalised (a zero normal stays zero).
	static std::unique_ptr<Mesh> createFromArrays(const std::vector<Eigen::Vector3d>& vertices,
		const std::vector<Eigen::Vector3d>& normals, const std::vector<Eigen::Vector3f>& colors,
		const std::vector<Eigen::Vector2f>& textureCoordinates, const std::vector<Eigen::Vector3i>& faces,
		const std::vector<Eigen::Vector3i>& normalFaces = {}, const std::vector<Eigen::Vector3i>& colorFaces = {},
		const std::vector<Eigen::Vector3i>& textureCoordinateFaces = {}, std::string* error = nullptr);

	size_t numberOfVertices() const { return m_vertices.size(); }
	size_t numberOfFaces() const { return m_faces.size(); }
	bool empty() const { return m_faces.empty(); }

	const std::vector<Eigen::Vector3d>& vertices() const { return m_vertices; }
	const std::vector<Eigen::Vector3d>& normals() const { return m_normals; }
	const std::vector<Eigen::Vector3f>& colors() const { return m_colors; }
	const std::vector<Eigen::Vector2f>& textureCoordinates() const { return m_textureCoordinates; }
	const std::vector<Eigen::Vector3i>& faces() const { return m_faces; }
	bool hasNormals() const { return !m_normals.empty(); }
	bool hasColors() const { return !m_colors.empty(); }
	bool hasTextureCoordinates() const { return !m_textureCoordinates.empty(); }

	/// The unit normal of every face, from its winding; zero for a degenerate face.
	std::vector<Eigen::Vector3d> faceNormals() const;
	/// Replaces the vertex normals by the weighted mean of the normals of the faces
	/// around each vertex. A vertex in no (non-degenerate) face gets a zero normal.
	void computeVertexNormals(VertexNormalWeighting weighting = VertexNormalWeighting::AngleAndArea);
	void removeNormals();

	/// Sets one colour per vertex (RGB, 0..1), or removes the colours with an empty
	/// array. Returns false and changes nothing when the length or a value is wrong.
	bool setColors(std::vector<Eigen::Vector3f> colors);
	/// Gives every vertex the same colour.
	void setColor(const Eigen::Vector3f& color);

	void setTexture(std::unique_ptr<MemImage> texture);
	/// The texture image, or null.
	const MemImage* texture() const { return m_texture.get(); }

	/// Applies the affine transform to the geometry: vertices by the matrix,
	/// normals by the inverse transpose of its linear part (then normalised), and
	/// the winding reversed when the transform mirrors, so that faces keep facing
	/// outwards. Refuses (returns false, changes nothing) a matrix with non-finite
	/// entries, a bottom row other than (0, 0, 0, 1), or a singular linear part.
	bool transform(const Eigen::Matrix4d& transform);

	/// Axis-aligned bounds of the vertices in the mesh's own coordinates; an empty
	/// box (isEmpty()) when there is no vertex.
	Eigen::AlignedBox3d bounds() const;

	/// The file the mesh was read from ("" when none).
	const std::string& fileName() const { return m_fileName; }
	void setFileName(std::string fileName) { m_fileName = std::move(fileName); }

	/// Changes (to a value never used before by any mesh) with every change of the
	/// geometry, attributes or texture; not with the matrix.
	uint64_t revision() const { return m_revision; }

private:
	void touch();

	std::vector<Eigen::Vector3d> m_vertices;
	std::vector<Eigen::Vector3d> m_normals;
	std::vector<Eigen::Vector3f> m_colors;
	std::vector<Eigen::Vector2f> m_textureCoordinates;
	std::vector<Eigen::Vector3i> m_faces;
	std::shared_ptr<const MemImage> m_texture;
	std::string m_fileName;
	uint64_t m_revision = 0;
};

}  // namespace Kestrova
