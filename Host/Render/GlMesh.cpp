/*
 * Turns a Mesh into per-corner vertex data, uploads it as one vertex buffer per GL share group and
 * draws it with the lit program. prepare builds the data for the current mesh revision.
 * uploadedBuffer reuses a context's buffer while its mesh and revision still match; otherwise it
 * prepares and uploads again, then frees the CPU copy. The pose lives in the mesh, so revision
 * folds the mesh's pose and geometry changes into the GlObject count. pick intersects every
 * triangle in mesh coordinates and reports a world distance.
 */
#include "Host/Render/GlMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include "Host/Geometry/Mesh.h"
#include "Host/Render/ContextManager.h"
#include "Host/Render/ProgramCache.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

namespace {

// Each vertex holds position, normal and colour, three floats each, at offsets 0, 3 and 6 (see
// drawArrays).
constexpr int floatsPerVertex = 9;

QMatrix4x4 toQt(const Eigen::Matrix4d& m)
{
	Eigen::Matrix4f f = m.cast<float>();
	// QMatrix4x4 takes its values row by row.
	return QMatrix4x4(f(0, 0), f(0, 1), f(0, 2), f(0, 3), f(1, 0), f(1, 1), f(1, 2), f(1, 3), f(2, 0), f(2, 1), f(2, 2), f(2, 3),
		f(3, 0), f(3, 1), f(3, 2), f(3, 3));
}

QMatrix3x3 normalMatrix(const Eigen::Matrix4d& modelView)
{
	Eigen::Matrix3d linear = modelView.topLeftCorner<3, 3>();
	// The inverse transpose keeps normals perpendicular to surfaces under non-uniform scale; a
	// singular matrix is passed on unchanged.
	Eigen::Matrix3d n = linear.determinant() != 0.0 ? Eigen::Matrix3d(linear.inverse().transpose()) : linear;
	Eigen::Matrix3f f = n.cast<float>();
	// Values are listed row by row, as for the QMatrix4x4 above.
	const float values[] = {f(0, 0), f(0, 1), f(0, 2), f(1, 0), f(1, 1), f(1, 2), f(2, 0), f(2, 1), f(2, 2)};
	return QMatrix3x3(values);
}

QVector3D toQt(const Eigen::Vector3f& v)
{
	return QVector3D(v.x(), v.y(), v.z());
}

}  // namespace

GlMesh::GlMesh(Mesh* mesh)
	: m_mesh(mesh)
{
	prepare();
}

GlMesh::~GlMesh()
{
	// Buffers go to the ContextManager with their context id instead of being deleted here, since
	// this may run off the GUI thread.
	for (const Buffer& buffer : m_buffers)
		GL::ContextManager::get().releaseBuffer(buffer.contextId, buffer.id);
}

void GlMesh::setMesh(Mesh* mesh)
{
	if (mesh == m_mesh)
		return;
	m_mesh = mesh;
	m_vertexData.clear();
	m_vertexData.shrink_to_fit();
	// A null m_preparedMesh makes isPrepared false. The next frame's buffer then fails the mesh
	// check in uploadedBuffer and is refilled from the new mesh.
	m_preparedMesh = nullptr;
	markChanged();
}

void GlMesh::setFaceNormalsEnabled(bool enabled)
{
	if (enabled == m_faceNormalsEnabled)
		return;
	m_faceNormalsEnabled = enabled;
	markChanged();
}

void GlMesh::setVertexColorsEnabled(bool enabled)
{
	if (enabled == m_vertexColorsEnabled)
		return;
	m_vertexColorsEnabled = enabled;
	markChanged();
}

void GlMesh::setMaterialColors(
	const Eigen::Vector3f& ambient, const Eigen::Vector3f& diffuse, const Eigen::Vector3f& specular, float shininess)
{
	// It also returns early only when vertex colours are already off, because switching them off
	// is part of this call.
	if (ambient == m_ambient && diffuse == m_diffuse && specular == m_specular && shininess == m_shininess &&
		!m_vertexColorsEnabled)
		return;
	m_ambient = ambient;
	m_diffuse = diffuse;
	m_specular = specular;
	m_shininess = shininess;
	m_vertexColorsEnabled = false;
	markChanged();
}

void GlMesh::setColor(const Eigen::Vector3f& color)
{
	if (color == m_ambient && color == m_diffuse)
		return;
	m_ambient = color;
	m_diffuse = color;
	markChanged();
}

void GlMesh::setAlpha(float alpha)
{
	const float clamped = std::clamp(alpha, 0.0f, 1.0f);
	if (clamped == m_alpha)
		return;
	m_alpha = clamped;
	markChanged();
}

void GlMesh::setDepthBias(double millimetres)
{
	// Negative, NaN and infinite values all become 0.
	const double bias = std::isfinite(millimetres) && millimetres > 0.0 ? millimetres : 0.0;
	if (bias == m_depthBias)
		return;
	m_depthBias = bias;
	markChanged();
}

uint64_t GlMesh::revision() const
{
	const Mesh* mesh = m_mesh;
	const uint64_t geometry = mesh ? mesh->revision() : 0;
	const Eigen::Matrix4d pose = matrix();
	// Pointer, geometry revision and pose are compared to what the previous call saw. Several
	// changes between two calls count once, which still moves the sum.
	if (mesh != m_observedMesh || geometry != m_observedGeometry || pose != m_observedPose)
	{
		m_observedMesh = mesh;
		m_observedGeometry = geometry;
		m_observedPose = pose;
		++m_meshChanges;
	}
	// Both counts only grow: their sum moves with either.
	return GlObject::revision() + m_meshChanges;
}

bool GlMesh::isPrepared() const
{
	// The data is current only for the same mesh pointer at the same mesh revision.
	return m_mesh && m_preparedMesh == m_mesh && m_preparedRevision == m_mesh->revision();
}

void GlMesh::prepare()
{
	// After an upload the data is cleared, so a second share group passes this check and rebuilds
	// from the mesh.
	if (!m_mesh || (isPrepared() && !m_vertexData.empty()))
		return;
	const Mesh& mesh = *m_mesh;
	const auto& vertices = mesh.vertices();
	const auto& faces = mesh.faces();
	const bool hasNormals = mesh.hasNormals();
	const bool hasColors = mesh.hasColors();
	std::vector<Eigen::Vector3d> faceNormals;
	// Without vertex normals each corner takes its face's normal, which gives flat shading.
	if (!hasNormals)
		faceNormals = mesh.faceNormals();

	m_vertexData.clear();
	m_vertexData.reserve(faces.size() * 3 * floatsPerVertex);
	for (size_t f = 0; f < faces.size(); ++f)
		for (int corner = 0; corner < 3; ++corner)
		{
			const int index = faces[f][corner];
			const Eigen::Vector3d& p = vertices[static_cast<size_t>(index)];
			const Eigen::Vector3d& n = hasNormals ? mesh.normals()[static_cast<size_t>(index)] : faceNormals[f];
			// Meshes without colours get white, so the vertex-colour path has data to read.
			const Eigen::Vector3f c = hasColors ? mesh.colors()[static_cast<size_t>(index)] : Eigen::Vector3f::Ones();
			const float corner9[floatsPerVertex] = {
				float(p.x()), float(p.y()), float(p.z()), float(n.x()), float(n.y()), float(n.z()), c.x(), c.y(), c.z()};
			m_vertexData.insert(m_vertexData.end(), corner9, corner9 + floatsPerVertex);
		}
	m_localBounds = mesh.bounds();
	m_preparedMesh = m_mesh;
	m_preparedRevision = mesh.revision();
	m_preparedHasNormals = hasNormals;
	m_preparedHasColors = hasColors;
}

Eigen::Matrix4d GlMesh::matrix() const
{
	return m_mesh ? m_mesh->matrixToWorld() : GlObject::matrix();
}

void GlMesh::setMatrix(const Eigen::Matrix4d& world_T_object)
{
	if (m_mesh)
		m_mesh->setMatrixToWorld(world_T_object);
	else
		GlObject::setMatrix(world_T_object);
}

std::optional<Eigen::AlignedBox3d> GlMesh::bounds() const
{
	if (!m_mesh || m_mesh->empty())
		return std::nullopt;
	// When prepared, the cached bounds belong to the same revision and spare asking the mesh.
	Eigen::AlignedBox3d local = isPrepared() ? m_localBounds : m_mesh->bounds();
	if (local.isEmpty())
		return std::nullopt;
	const Eigen::Matrix4d world_T_mesh = matrix();
	Eigen::AlignedBox3d world;
	// All 8 corners are transformed, so the world box encloses the rotated local box.
	for (int i = 0; i < 8; ++i)
	{
		Eigen::Vector3d corner = local.corner(static_cast<Eigen::AlignedBox3d::CornerType>(i));
		world.extend((world_T_mesh * corner.homogeneous()).head<3>());
	}
	return world;
}

std::optional<double> GlMesh::pick(const GL::Ray& ray) const
{
	if (!m_mesh || !isVisible())
		return std::nullopt;
	// Intersect in the mesh's coordinates, then measure the distance in the world.
	const Eigen::Matrix4d world_T_mesh = matrix();
	// The origin is mapped with the full inverse, but the direction only with its linear part,
	// since directions ignore translation.
	const Eigen::Matrix4d mesh_T_world = world_T_mesh.inverse();
	const Eigen::Vector3d origin = (mesh_T_world * ray.origin.homogeneous()).head<3>();
	const Eigen::Vector3d direction = mesh_T_world.topLeftCorner<3, 3>() * ray.direction;
	const auto& v = m_mesh->vertices();
	double best = std::numeric_limits<double>::infinity();
	for (const Eigen::Vector3i& face : m_mesh->faces())
	{
		// Moeller-Trumbore.
		const Eigen::Vector3d& a = v[static_cast<size_t>(face[0])];
		// The ray is solved against the triangle spanned by e1 and e2 from corner a.
		const Eigen::Vector3d e1 = v[static_cast<size_t>(face[1])] - a;
		const Eigen::Vector3d e2 = v[static_cast<size_t>(face[2])] - a;
		const Eigen::Vector3d p = direction.cross(e2);
		const double det = e1.dot(p);
		// A near-zero determinant means the ray runs almost parallel to the triangle's plane, and
		// that face is skipped.
		if (std::abs(det) < 1e-12)
			continue;
		const Eigen::Vector3d s = origin - a;
		// u and w are barycentric coordinates; the hit lies inside only when u >= 0, w >= 0 and u
		// + w <= 1.
		const double u = s.dot(p) / det;
		if (u < 0.0 || u > 1.0)
			continue;
		const Eigen::Vector3d q = s.cross(e1);
		const double w = direction.dot(q) / det;
		if (w < 0.0 || u + w > 1.0)
			continue;
		const double t = e2.dot(q) / det;
		// Only hits in front of the origin count, and the nearest one is kept.
		if (t >= 0.0 && t < best)
			best = t;
	}
	if (!std::isfinite(best))
		return std::nullopt;
	// t is measured along the transformed direction, which a scaled pose stretches, so the hit is
	// mapped back to the world and measured there.
	const Eigen::Vector3d hit = (world_T_mesh * (origin + best * direction).homogeneous()).head<3>();
	return (hit - ray.origin).norm();
}

GlMesh::Buffer* GlMesh::uploadedBuffer(const GL::ViewState& viewState)
{
	// Buffers of share groups that no longer exist were freed with their context.
	m_buffers.erase(std::remove_if(m_buffers.begin(), m_buffers.end(),
						[](const Buffer& b) { return !GL::ContextManager::get().isAlive(b.contextId); }),
		m_buffers.end());
	// Dead share groups were removed above, so any match here is a live buffer for this context.
	auto it =
		std::find_if(m_buffers.begin(), m_buffers.end(), [&](const Buffer& b) { return b.contextId == viewState.contextId; });
	Buffer* buffer = it != m_buffers.end() ? &*it : nullptr;
	// The buffer is reused only when it holds the same mesh at the same revision.
	if (buffer && buffer->mesh == m_mesh && buffer->revision == m_mesh->revision())
		return buffer;

	// prepare returns at once when the data for this revision is still held.
	prepare();
	// An empty mesh has nothing to upload, and nothing is drawn.
	if (m_vertexData.empty())
		return nullptr;
	QOpenGLFunctions* gl = viewState.gl;
	if (!buffer)
	{
		// The new entry starts with id 0 and takes a GL name from glGenBuffers just below.
		m_buffers.push_back({viewState.contextId, 0, nullptr, 0, 0});
		buffer = &m_buffers.back();
		gl->glGenBuffers(1, &buffer->id);
	}
	gl->glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
	gl->glBufferData(
		GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexData.size() * sizeof(float)), m_vertexData.data(), GL_STATIC_DRAW);
	gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
	buffer->mesh = m_mesh;
	buffer->revision = m_mesh->revision();
	// E.g. 900 floats make 100 vertices, or 33 full triangles.
	buffer->vertexCount = static_cast<int>(m_vertexData.size() / floatsPerVertex);
	// The GPU holds the data now; another share group rebuilds it from the mesh.
	m_vertexData.clear();
	m_vertexData.shrink_to_fit();
	return buffer;
}

void GlMesh::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || !m_mesh || m_mesh->empty() || !viewState.gl || !viewState.programs)
		return;
	const bool transparentPass = viewState.pass == GL::ViewState::Pass::Transparent;
	// Each mesh draws in one pass only: the opaque pass at alpha 1, the transparent one below it,
	// and never at alpha 0.
	if (transparentPass != isTransparent() || m_alpha <= 0.0f)
		return;
	Buffer* buffer = uploadedBuffer(viewState);
	if (!buffer || buffer->vertexCount == 0)
		return;
	QOpenGLShaderProgram* program = viewState.programs->lit();
	if (!program || !program->bind())
		return;

	const Eigen::Matrix4d modelView = viewState.camera_T_world * matrix();
	program->setUniformValue("modelView", toQt(modelView));
	program->setUniformValue("projection", toQt(viewState.projection));
	program->setUniformValue("normalMatrix", normalMatrix(modelView));
	program->setUniformValue("ambient", toQt(m_ambient));
	program->setUniformValue("diffuse", toQt(m_diffuse));
	program->setUniformValue("specular", toQt(m_specular));
	program->setUniformValue("shininess", m_shininess);
	program->setUniformValue("alpha", m_alpha);
	program->setUniformValue("depthBias", static_cast<float>(m_depthBias));
	// Vertex colours need both the switch and colours in the prepared data; otherwise the material
	// colours apply.
	program->setUniformValue("useVertexColor", m_vertexColorsEnabled && m_preparedHasColors ? 1.0f : 0.0f);
	// A mesh without normals still carries face normals in its data, but it is lit only when they
	// are enabled.
	program->setUniformValue("lit", m_preparedHasNormals || m_faceNormalsEnabled ? 1.0f : 0.0f);

	QOpenGLFunctions* gl = viewState.gl;
	if (transparentPass)
	{
		// Depth first, colour second: only the surface nearest to the camera is
		// blended, so a ghost does not show its own inside.
		gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
		// The first draw writes depth only; the second, with GL_LEQUAL, passes only fragments at
		// that nearest depth.
		drawArrays(viewState, *buffer);
		gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		gl->glDepthFunc(GL_LEQUAL);
		gl->glDepthMask(GL_FALSE);
		gl->glEnable(GL_BLEND);
		gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		drawArrays(viewState, *buffer);
		gl->glDisable(GL_BLEND);
		gl->glDepthMask(GL_TRUE);
		// The defaults are restored for the objects drawn after this one.
		gl->glDepthFunc(GL_LESS);
	}
	else
		drawArrays(viewState, *buffer);
	program->release();
}

void GlMesh::drawArrays(const GL::ViewState& viewState, const Buffer& buffer)
{
	QOpenGLFunctions* gl = viewState.gl;
	// The stride is 9 * 4 = 36 bytes.
	const GLsizei stride = floatsPerVertex * sizeof(float);
	gl->glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
	gl->glEnableVertexAttribArray(GL::ProgramCache::positionLocation);
	gl->glEnableVertexAttribArray(GL::ProgramCache::normalLocation);
	gl->glEnableVertexAttribArray(GL::ProgramCache::colorLocation);
	gl->glVertexAttribPointer(GL::ProgramCache::positionLocation, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
	gl->glVertexAttribPointer(
		GL::ProgramCache::normalLocation, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
	gl->glVertexAttribPointer(
		GL::ProgramCache::colorLocation, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
	gl->glDrawArrays(GL_TRIANGLES, 0, buffer.vertexCount);
	// The attributes are disabled and the buffer unbound, so later draws start from a clean state.
	gl->glDisableVertexAttribArray(GL::ProgramCache::positionLocation);
	gl->glDisableVertexAttribArray(GL::ProgramCache::normalLocation);
	gl->glDisableVertexAttribArray(GL::ProgramCache::colorLocation);
	gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace Kestrova
