/*
 * Streams small unlit vertex arrays through the shared flat shader. draw binds the program and
 * sets its matrices and point size. It then uploads the vertices into the cache's streaming buffer
 * on every call, draws them and restores the GL state it changed. drawFlat combines the camera and
 * object matrices. drawFlatScreen passes identity matrices and turns depth testing off while
 * drawing.
 */
#include "Host/Render/FlatPrimitives.h"

#include <algorithm>

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include "Host/Render/ProgramCache.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {
namespace GL {

namespace {

QMatrix4x4 toQt(const Eigen::Matrix4d& m)
{
	Eigen::Matrix4f f = m.cast<float>();
	return QMatrix4x4(f.data()).transposed();  // Eigen is column-major; QMatrix4x4(const float*) reads rows.
}

void draw(const ViewState& viewState, const Eigen::Matrix4d& modelView, const Eigen::Matrix4d& projection, unsigned int mode,
	const std::vector<FlatVertex>& vertices, float size)
{
	// Draws nothing when there are no vertices, GL functions or program cache, or when the program
	// does not bind.
	if (vertices.empty() || !viewState.gl || !viewState.programs)
		return;
	QOpenGLShaderProgram* program = viewState.programs->flat();
	if (!program || !program->bind())
		return;
	QOpenGLFunctions* gl = viewState.gl;
	// Logical pixels are scaled to device pixels: size 2 at ratio 2 gives 4.
	const float pixels = static_cast<float>(size * viewState.devicePixelRatio);
	program->setUniformValue("modelView", toQt(modelView));
	program->setUniformValue("projection", toQt(projection));
	program->setUniformValue("pointSize", pixels);
	// Blending is switched on only when some vertex has alpha below 1; the check scans every
	// vertex on each draw.
	const bool blend = std::any_of(vertices.begin(), vertices.end(), [](const FlatVertex& v) { return v.rgba.w() < 1.0f; });
	if (blend)
	{
		gl->glEnable(GL_BLEND);
		gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	}
	// Line width is kept at least 1.
	gl->glLineWidth(std::max(pixels, 1.0f));
	gl->glBindBuffer(GL_ARRAY_BUFFER, viewState.programs->streamingBuffer(gl));
	// The buffer is re-specified with fresh data on every call, which suits geometry that changes
	// each frame.
	gl->glBufferData(
		GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(FlatVertex)), vertices.data(), GL_STREAM_DRAW);
	gl->glEnableVertexAttribArray(ProgramCache::positionLocation);
	gl->glEnableVertexAttribArray(ProgramCache::rgbaLocation);
	// Position and colour are interleaved in one buffer, with a stride of one FlatVertex and
	// offsets taken from the struct layout.
	gl->glVertexAttribPointer(ProgramCache::positionLocation, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
		reinterpret_cast<const void*>(offsetof(FlatVertex, position)));
	gl->glVertexAttribPointer(ProgramCache::rgbaLocation, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
		reinterpret_cast<const void*>(offsetof(FlatVertex, rgba)));
	gl->glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
	gl->glDisableVertexAttribArray(ProgramCache::positionLocation);
	gl->glDisableVertexAttribArray(ProgramCache::rgbaLocation);
	gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
	// Line width, blending, attribute arrays and the buffer binding are reset, so later drawing in
	// the frame does not inherit them.
	gl->glLineWidth(1.0f);
	if (blend)
		gl->glDisable(GL_BLEND);
	program->release();
}

}  // namespace

void drawFlat(const ViewState& viewState, const Eigen::Matrix4d& world_T_object, unsigned int mode,
	const std::vector<FlatVertex>& vertices, float size)
{
	draw(viewState, viewState.camera_T_world * world_T_object, viewState.projection, mode, vertices, size);
}

void drawFlatScreen(const ViewState& viewState, unsigned int mode, const std::vector<FlatVertex>& vertices)
{
	if (!viewState.gl)
		return;
	// Depth testing is saved first so it is turned back on only if it was on before.
	GLboolean depthTest = viewState.gl->glIsEnabled(GL_DEPTH_TEST);
	viewState.gl->glDisable(GL_DEPTH_TEST);
	// With identity matrices the vertices are taken as clip coordinates; points and lines are one
	// logical pixel.
	draw(viewState, Eigen::Matrix4d::Identity(), Eigen::Matrix4d::Identity(), mode, vertices, 1.0f);
	if (depthTest)
		viewState.gl->glEnable(GL_DEPTH_TEST);
}

}  // namespace GL
}  // namespace Kestrova
