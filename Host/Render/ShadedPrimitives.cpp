/*
 * Builds arrow glyphs as plain triangle lists of ShadedVertex and draws such lists with the
 * context's lit program. appendArrow makes a capped cylinder and cone along +z in arrowSegments
 * slices, then rotates every position and normal onto the direction. drawShaded uploads the whole
 * list into the shared streaming buffer on each call, points the fixed attribute locations into it
 * and issues one glDrawArrays.
 */
#include "Host/Render/ShadedPrimitives.h"

#include <cmath>
#include <cstddef>

#include <Eigen/Geometry>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include "Host/Render/ProgramCache.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {
namespace GL {

namespace {

constexpr int arrowSegments = 20;
constexpr float twoPi = 6.28318530717958647692f;

QMatrix4x4 toQt(const Eigen::Matrix4d& m)
{
	Eigen::Matrix4f f = m.cast<float>();
	return QMatrix4x4(f.data()).transposed();  // Eigen is column-major; QMatrix4x4(const float*) reads rows.
}

QMatrix3x3 normalMatrix(const Eigen::Matrix4d& modelView)
{
	const Eigen::Matrix3d linear = modelView.topLeftCorner<3, 3>();
	// The inverse transpose keeps normals perpendicular to surfaces under non-uniform scale. A
	// matrix with determinant exactly 0 has no inverse, so its linear part is used as it is.
	const Eigen::Matrix3d n = linear.determinant() != 0.0 ? Eigen::Matrix3d(linear.inverse().transpose()) : linear;
	const Eigen::Matrix3f f = n.cast<float>();
	const float values[] = {f(0, 0), f(0, 1), f(0, 2), f(1, 0), f(1, 1), f(1, 2), f(2, 0), f(2, 1), f(2, 2)};
	return QMatrix3x3(values);
}

}  // namespace

void appendArrow(std::vector<ShadedVertex>& triangles, const Eigen::Vector3f& direction, float length, float shaftRadius,
	float headLength, float headRadius, const Eigen::Vector3f& color)
{
	// Built along +z, then turned onto the direction.
	const Eigen::Matrix3f rotation = Eigen::Quaternionf::FromTwoVectors(Eigen::Vector3f::UnitZ(), direction).toRotationMatrix();
	auto add = [&](const Eigen::Vector3f& p, const Eigen::Vector3f& n) {
		// Normals are normalized before rotating, because cone normals such as (cos a, sin a,
		// slope) are not unit length.
		triangles.push_back({rotation * p, rotation * n.normalized(), color});
	};
	const float neck = length - headLength;
	const Eigen::Vector3f down(0.0f, 0.0f, -1.0f);
	for (int i = 0; i < arrowSegments; ++i)
	{
		// Each slice spans 360/20 = 18 degrees; the tip normal at the slice's middle angle blends
		// its two side normals.
		const float a0 = twoPi * i / arrowSegments, a1 = twoPi * (i + 1) / arrowSegments, mid = 0.5f * (a0 + a1);
		const Eigen::Vector3f r0(std::cos(a0), std::sin(a0), 0.0f), r1(std::cos(a1), std::sin(a1), 0.0f);
		// Shaft side, two triangles, and its bottom disk.
		const Eigen::Vector3f s00 = shaftRadius * r0, s10 = shaftRadius * r1;
		const Eigen::Vector3f s01 = s00 + Eigen::Vector3f(0, 0, neck), s11 = s10 + Eigen::Vector3f(0, 0, neck);
		add(s00, r0), add(s10, r1), add(s11, r1);
		add(s00, r0), add(s11, r1), add(s01, r0);
		// Wound (centre, s10, s00), which runs counter-clockwise when seen from below along -z, so
		// the cap faces outward.
		add(Eigen::Vector3f::Zero(), down), add(s10, down), add(s00, down);
		// Cone side up to the tip, and the disk under the cone.
		const Eigen::Vector3f c0 = headRadius * r0 + Eigen::Vector3f(0, 0, neck);
		const Eigen::Vector3f c1 = headRadius * r1 + Eigen::Vector3f(0, 0, neck);
		// The outward normal of a cone side is (1, slope) in radial and z terms; a head of radius
		// 4 and length 10 gives (cos a, sin a, 0.4) before normalizing.
		const float slope = headRadius / headLength;
		const Eigen::Vector3f tipNormal(std::cos(mid), std::sin(mid), slope);
		add(c0, Eigen::Vector3f(r0.x(), r0.y(), slope)), add(c1, Eigen::Vector3f(r1.x(), r1.y(), slope));
		add(Eigen::Vector3f(0, 0, length), tipNormal);
		add(Eigen::Vector3f(0, 0, neck), down), add(c1, down), add(c0, down);
	}
}

void drawShaded(
	const ViewState& viewState, const Eigen::Matrix4d& world_T_object, const std::vector<ShadedVertex>& triangles, float alpha)
{
	// An empty list, a missing function table or cache, or a program that fails to build or bind
	// all return without drawing.
	if (triangles.empty() || !viewState.gl || !viewState.programs)
		return;
	QOpenGLShaderProgram* program = viewState.programs->lit();
	if (!program || !program->bind())
		return;
	const Eigen::Matrix4d modelView = viewState.camera_T_world * world_T_object;
	program->setUniformValue("modelView", toQt(modelView));
	program->setUniformValue("projection", toQt(viewState.projection));
	program->setUniformValue("normalMatrix", normalMatrix(modelView));
	program->setUniformValue("specular", QVector3D(0.3f, 0.3f, 0.3f));
	program->setUniformValue("shininess", 30.0f);
	program->setUniformValue("alpha", alpha);
	// With useVertexColor 1, mix picks the vertex colour for both base and ambient, so the ambient
	// and diffuse uniforms are left unset.
	program->setUniformValue("useVertexColor", 1.0f);
	program->setUniformValue("lit", 1.0f);
	program->setUniformValue("depthBias", 0.0f);

	QOpenGLFunctions* gl = viewState.gl;
	const GLsizei stride = sizeof(ShadedVertex);
	// The buffer is refilled on every call, and every draw through it shares this one buffer.
	gl->glBindBuffer(GL_ARRAY_BUFFER, viewState.programs->streamingBuffer(gl));
	gl->glBufferData(
		GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(ShadedVertex)), triangles.data(), GL_STREAM_DRAW);
	gl->glEnableVertexAttribArray(ProgramCache::positionLocation);
	gl->glEnableVertexAttribArray(ProgramCache::normalLocation);
	gl->glEnableVertexAttribArray(ProgramCache::colorLocation);
	gl->glVertexAttribPointer(ProgramCache::positionLocation, 3, GL_FLOAT, GL_FALSE, stride,
		reinterpret_cast<const void*>(offsetof(ShadedVertex, position)));
	gl->glVertexAttribPointer(ProgramCache::normalLocation, 3, GL_FLOAT, GL_FALSE, stride,
		reinterpret_cast<const void*>(offsetof(ShadedVertex, normal)));
	gl->glVertexAttribPointer(
		ProgramCache::colorLocation, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ShadedVertex, color)));
	gl->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
	// Arrays and binding are reset so later draws in the frame do not read this buffer through
	// stale pointers.
	gl->glDisableVertexAttribArray(ProgramCache::positionLocation);
	gl->glDisableVertexAttribArray(ProgramCache::normalLocation);
	gl->glDisableVertexAttribArray(ProgramCache::colorLocation);
	gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
	program->release();
}

}  // namespace GL
}  // namespace Kestrova
