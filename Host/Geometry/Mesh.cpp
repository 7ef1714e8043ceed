/*
 * Implements the mesh. createFromArrays checks the input arrays, and where attributes carry their
 * own face lists, it splits vertices so every attribute ends up with one entry per vertex. The
 * editing methods change geometry or attributes and then call touch(). A process-wide atomic
 * counter gives each new mesh, copy and change a fresh revision, so readers can tell geometry
 * states apart by revision alone.
 */
#include "Host/Geometry/Mesh.h"

#include <array>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include <Eigen/LU>

namespace Kestrova {

namespace {

// The counter is pre-incremented, so the first revision handed out is 1 and a constructed mesh
// never keeps 0.
std::atomic<uint64_t> revisionCounter{0};

template <typename Vector>
bool allFinite(const std::vector<Vector>& values)
{
	for (const auto& value : values)
		if (!value.allFinite())
			return false;
	return true;
}

bool indicesInRange(const std::vector<Eigen::Vector3i>& faces, size_t count)
{
	for (const auto& face : faces)
		for (int i = 0; i < 3; ++i)
			if (face[i] < 0 || static_cast<size_t>(face[i]) >= count)
				return false;
	return true;
}

bool fail(std::string* error, const std::string& message)
{
	if (error)
		*error = message;
	return false;
}

/// Checks one optional attribute: its values, and either its length (per vertex)
/// or its face list. `separate` tells whether the face list differs from the vertex faces.
template <typename Vector>
bool checkAttribute(const char* what, const std::vector<Vector>& values, const std::vector<Eigen::Vector3i>& attributeFaces,
	const std::vector<Eigen::Vector3i>& faces, size_t vertexCount, bool& separate, std::string* error)
{
	// Reset first, so every failing path also reports no split.
	separate = false;
	if (values.empty())
	{
		if (!attributeFaces.empty())
			return fail(error, std::string("Mesh has a face list for ") + what + " but no " + what);
		return true;
	}
	if (!allFinite(values))
		return fail(error, std::string("Mesh has a non-finite value among its ") + what);
	if (attributeFaces.empty())
	{
		if (values.size() != vertexCount)
			return fail(error,
				std::string("Mesh has ") + std::to_string(values.size()) + " " + what + " for " + std::to_string(vertexCount) +
					" vertices");
		return true;
	}
	if (attributeFaces.size() != faces.size())
		return fail(error,
			std::string("Mesh has ") + std::to_string(attributeFaces.size()) + " faces for its " + what + " but " +
				std::to_string(faces.size()) + " faces for its vertices");
	if (!indicesInRange(attributeFaces, values.size()))
		return fail(error, std::string("Mesh has a face index outside its ") + std::to_string(values.size()) + " " + what);
	// A face list equal to the vertex faces still needs splitting when the
	// attribute array is not one entry per vertex.
	separate = attributeFaces != faces || values.size() != vertexCount;
	return true;
}

struct CornerKey
{
	std::array<int, 4> indices;
	bool operator==(const CornerKey& other) const { return indices == other.indices; }
};

struct CornerKeyHash
{
	// Combines the four indices by multiply-and-xor; the -1 of an absent attribute takes part like
	// any index.
	size_t operator()(const CornerKey& key) const
	{
		size_t hash = 0;
		for (int index : key.indices)
			hash = hash * 1000003u ^ std::hash<int>()(index);
		return hash;
	}
};

}  // namespace

Mesh::Mesh(std::string name)
	: Data(std::move(name))
	, m_revision(++revisionCounter)
{}

// A copy draws its own revision, so it never shares one with its source. The texture is shared
// through the shared pointer, not copied.
Mesh::Mesh(const Mesh& other)
	: Data(other)
	, m_vertices(other.m_vertices)
	, m_normals(other.m_normals)
	, m_colors(other.m_colors)
	, m_textureCoordinates(other.m_textureCoordinates)
	, m_faces(other.m_faces)
	, m_texture(other.m_texture)
	, m_fileName(other.m_fileName)
	, m_revision(++revisionCounter)
{}

Mesh::~Mesh() = default;

void Mesh::touch()
{
	m_revision = ++revisionCounter;
}

std::unique_ptr<Mesh> Mesh::createFromArrays(const std::vector<Eigen::Vector3d>& vertices,
	const std::vector<Eigen::Vector3d>& normals, const std::vector<Eigen::Vector3f>& colors,
	const std::vector<Eigen::Vector2f>& textureCoordinates, const std::vector<Eigen::Vector3i>& faces,
	const std::vector<Eigen::Vector3i>& normalFaces, const std::vector<Eigen::Vector3i>& colorFaces,
	const std::vector<Eigen::Vector3i>& textureCoordinateFaces, std::string* error)
{
	// All checks run before anything is built, so invalid input never yields a mesh.
	if (!allFinite(vertices))
	{
		fail(error, "Mesh has a non-finite vertex coordinate");
		return nullptr;
	}
	if (!indicesInRange(faces, vertices.size()))
	{
		fail(error, "Mesh has a face index outside its " + std::to_string(vertices.size()) + " vertices");
		return nullptr;
	}
	bool separateNormals = false, separateColors = false, separateTextureCoordinates = false;
	if (!checkAttribute("normals", normals, normalFaces, faces, vertices.size(), separateNormals, error) ||
		!checkAttribute("colours", colors, colorFaces, faces, vertices.size(), separateColors, error) ||
		!checkAttribute("texture coordinates", textureCoordinates, textureCoordinateFaces, faces, vertices.size(),
			separateTextureCoordinates, error))
		return nullptr;

	auto mesh = std::make_unique<Mesh>();
	if (!separateNormals && !separateColors && !separateTextureCoordinates)
	{
		// Every attribute is per vertex (directly, or through a face list equal to the vertex faces).
		mesh->m_vertices = vertices;
		mesh->m_normals = normals;
		mesh->m_colors = colors;
		mesh->m_textureCoordinates = textureCoordinates;
		mesh->m_faces = faces;
	}
	else
	{
		// One output vertex per distinct combination of position and attribute entries.
		std::unordered_map<CornerKey, int, CornerKeyHash> corners;
		corners.reserve(faces.size() * 3);
		mesh->m_faces.resize(faces.size());
		for (size_t f = 0; f < faces.size(); ++f)
			for (int c = 0; c < 3; ++c)
			{
				const int v = faces[f][c];
				// An absent attribute keys as -1, and an attribute without a face list uses the
				// vertex index. For example, a cube corner whose three faces pick normals 0, 1 and
				// 2 gives three keys, so three output vertices share that position.
				const int n = normals.empty() ? -1 : (normalFaces.empty() ? v : normalFaces[f][c]);
				const int k = colors.empty() ? -1 : (colorFaces.empty() ? v : colorFaces[f][c]);
				const int t =
					textureCoordinates.empty() ? -1 : (textureCoordinateFaces.empty() ? v : textureCoordinateFaces[f][c]);
				// emplace keeps the first entry for a key, so a repeated corner reuses its output
				// vertex; output vertices are numbered in order of first use.
				auto [it, inserted] = corners.emplace(CornerKey{{v, n, k, t}}, static_cast<int>(mesh->m_vertices.size()));
				if (inserted)
				{
					mesh->m_vertices.push_back(vertices[v]);
					if (n >= 0)
						mesh->m_normals.push_back(normals[n]);
					if (k >= 0)
						mesh->m_colors.push_back(colors[k]);
					if (t >= 0)
						mesh->m_textureCoordinates.push_back(textureCoordinates[t]);
				}
				mesh->m_faces[f][c] = it->second;
			}
	}
	// Normalising after either path gives unit normals in both cases; a zero normal is left zero
	// rather than divided by zero.
	for (auto& normal : mesh->m_normals)
	{
		const double length = normal.norm();
		if (length > 0)
			normal /= length;
	}
	for (auto& color : mesh->m_colors)
		color = color.cwiseMax(0.f).cwiseMin(1.f);
	return mesh;
}

std::vector<Eigen::Vector3d> Mesh::faceNormals() const
{
	// Degenerate or overflowing faces keep the zero normal set here.
	std::vector<Eigen::Vector3d> result(m_faces.size(), Eigen::Vector3d::Zero());
	for (size_t f = 0; f < m_faces.size(); ++f)
	{
		const auto& face = m_faces[f];
		const Eigen::Vector3d cross =
			(m_vertices[face[1]] - m_vertices[face[0]]).cross(m_vertices[face[2]] - m_vertices[face[0]]);
		const double length = cross.norm();
		if (length > 0 && std::isfinite(length))
			result[f] = cross / length;
	}
	return result;
}

void Mesh::computeVertexNormals(VertexNormalWeighting weighting)
{
	std::vector<Eigen::Vector3d> sums(m_vertices.size(), Eigen::Vector3d::Zero());
	for (const auto& face : m_faces)
	{
		const Eigen::Vector3d cross =
			(m_vertices[face[1]] - m_vertices[face[0]]).cross(m_vertices[face[2]] - m_vertices[face[0]]);
		const double length = cross.norm();
		// Faces with a zero or non-finite cross product add nothing to any vertex.
		if (!(length > 0) || !std::isfinite(length))
			continue;
		const Eigen::Vector3d unit = cross / length;
		for (int c = 0; c < 3; ++c)
		{
			double weight = 1.0;
			if (weighting == VertexNormalWeighting::Angle || weighting == VertexNormalWeighting::AngleAndArea)
			{
				const Eigen::Vector3d a = m_vertices[face[(c + 1) % 3]] - m_vertices[face[c]];
				const Eigen::Vector3d b = m_vertices[face[(c + 2) % 3]] - m_vertices[face[c]];
				// atan2 of the cross and dot lengths gives the corner angle in 0..pi without the
				// domain trouble of acos, e.g. pi/2 for a right-angled corner.
				weight = std::atan2(a.cross(b).norm(), a.dot(b));
			}
			if (weighting == VertexNormalWeighting::Area || weighting == VertexNormalWeighting::AngleAndArea)
				weight *= 0.5 * length;
			sums[face[c]] += weight * unit;
		}
	}
	for (auto& sum : sums)
	{
		const double length = sum.norm();
		// A vertex whose weighted sum is empty or cancels out gets a zero normal.
		sum = (length > 0 && std::isfinite(length)) ? Eigen::Vector3d(sum / length) : Eigen::Vector3d::Zero();
	}
	m_normals = std::move(sums);
	touch();
}

void Mesh::removeNormals()
{
	m_normals.clear();
	touch();
}

bool Mesh::setColors(std::vector<Eigen::Vector3f> colors)
{
	// An empty array is allowed and removes the colours. Otherwise one finite colour per vertex is
	// needed, and a refusal leaves the colours and the revision unchanged.
	if (!colors.empty() && (colors.size() != m_vertices.size() || !allFinite(colors)))
		return false;
	for (auto& color : colors)
		color = color.cwiseMax(0.f).cwiseMin(1.f);
	m_colors = std::move(colors);
	touch();
	return true;
}

void Mesh::setColor(const Eigen::Vector3f& color)
{
	const Eigen::Vector3f clamped =
		color.allFinite() ? Eigen::Vector3f(color.cwiseMax(0.f).cwiseMin(1.f)) : Eigen::Vector3f::Zero();
	m_colors.assign(m_vertices.size(), clamped);
	touch();
}

void Mesh::setTexture(std::unique_ptr<MemImage> texture)
{
	m_texture = std::move(texture);
	touch();
}

bool Mesh::transform(const Eigen::Matrix4d& transform)
{
	if (!transform.allFinite() || transform.row(3) != Eigen::RowVector4d(0, 0, 0, 1))
		return false;
	const Eigen::Matrix3d linear = transform.topLeftCorner<3, 3>();
	const double determinant = linear.determinant();
	if (!(std::abs(determinant) > 0) || !std::isfinite(determinant))
		return false;
	const Eigen::Vector3d translation = transform.topRightCorner<3, 1>();
	// New positions go to a separate array, so an overflow found midway returns false with the
	// mesh unchanged.
	std::vector<Eigen::Vector3d> vertices(m_vertices.size());
	for (size_t i = 0; i < m_vertices.size(); ++i)
	{
		vertices[i] = linear * m_vertices[i] + translation;
		if (!vertices[i].allFinite())
			return false;
	}
	m_vertices = std::move(vertices);
	// The inverse transpose keeps normals perpendicular to their faces: scaling x by 2 scales a
	// normal's x by 1/2 before renormalising.
	const Eigen::Matrix3d normalMatrix = linear.inverse().transpose();
	for (auto& normal : m_normals)
	{
		normal = normalMatrix * normal;
		const double length = normal.norm();
		normal = (length > 0 && std::isfinite(length)) ? Eigen::Vector3d(normal / length) : Eigen::Vector3d::Zero();
	}
	// A negative determinant mirrors the mesh and would turn every face inwards; swapping two
	// corners restores counter-clockwise winding.
	if (determinant < 0)
		for (auto& face : m_faces)
			std::swap(face[1], face[2]);
	touch();
	return true;
}

Eigen::AlignedBox3d Mesh::bounds() const
{
	// A default-constructed box is empty, so a mesh without vertices gives an empty box.
	Eigen::AlignedBox3d box;
	for (const auto& vertex : m_vertices)
		box.extend(vertex);
	return box;
}

}  // namespace Kestrova
