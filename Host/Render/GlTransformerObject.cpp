/*
 * Holds the handle offset under a mutex and the highlight as an atomic. Offset changes go through
 * announceChange, which bumps the revision and emits changed. Highlight changes only bump the
 * revision, without the signal.
 */
#include "Host/Render/GlTransformerObject.h"

#include <QOpenGLFunctions>

#include "Host/Render/ViewState.h"

namespace Kestrova {

GlTransformerObject::GlTransformerObject() = default;

GlTransformerObject::~GlTransformerObject() = default;

void GlTransformerObject::setOffset(const Eigen::Isometry3d& offset)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_offset.matrix() == offset.matrix())
			return;
		m_offset = offset;
	}
	announceChange();
}

Eigen::Isometry3d GlTransformerObject::offset() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_offset;
}

void GlTransformerObject::setHighlighted(bool highlighted)
{
	if (m_highlighted.exchange(highlighted) != highlighted)
		markChanged();
}

void GlTransformerObject::announceChange()
{
	markChanged();
	changed();
}

Eigen::Matrix4d GlTransformerObject::world_T_handle() const
{
	// The offset is applied after the placement matrix, so it is expressed in the handle frame.
	return matrix() * offset().matrix();
}

Eigen::Vector4f GlTransformerObject::displayColor(const Eigen::Vector4f& base) const
{
	if (!isHighlighted())
		return base;
	Eigen::Vector4f light = base;
	// Moves each channel 60% of the way to white and makes the colour opaque: red 0.5 becomes 0.8.
	light.head<3>() = base.head<3>() + 0.6f * (Eigen::Vector3f::Ones() - base.head<3>());
	light[3] = 1.0f;
	return light;
}

void GlTransformerObject::drawOnTop(const GL::ViewState& viewState, const Eigen::Matrix4d& world_T_frame, unsigned int mode,
	const std::vector<GL::FlatVertex>& vertices, float size)
{
	if (!viewState.gl || vertices.empty())
		return;
	const GLboolean depthTest = viewState.gl->glIsEnabled(GL_DEPTH_TEST);
	viewState.gl->glDisable(GL_DEPTH_TEST);
	GL::drawFlat(viewState, world_T_frame, mode, vertices, size);
	// Depth testing is restored only when it was enabled before.
	if (depthTest)
		viewState.gl->glEnable(GL_DEPTH_TEST);
}

}  // namespace Kestrova
