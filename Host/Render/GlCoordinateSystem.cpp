#include "Host/Render/GlCoordinateSystem.h"

#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/ShadedPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

namespace {

/// Opacity of the parts of the arrows that the scene hides.
constexpr float hiddenAlpha = 0.35f;

}  // namespace

GlCoordinateSystem::GlCoordinateSystem() = default;

void GlCoordinateSystem::setScaling(double scaling)
{
	if (std::isfinite(scaling) && scaling > 0.0 && m_scaling.exchange(scaling) != scaling)
		markChanged();
}

void GlCoordinateSystem::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Transparent || !viewState.gl)
		return;
	const float length = static_cast<float>(scaling());
	const Eigen::Vector3f red(0.9f, 0.15f, 0.15f), green(0.2f, 0.8f, 0.2f), blue(0.2f, 0.35f, 0.95f);
	std::vector<GL::ShadedVertex> arrows;
	const float shaft = 0.03f * length, headLength = 0.22f * length, head = 0.075f * length;
	GL::appendArrow(arrows, Eigen::Vector3f::UnitX(), length, shaft, headLength, head, red);
	GL::appendArrow(arrows, Eigen::Vector3f::UnitY(), length, shaft, headLength, head, green);
	GL::appendArrow(arrows, Eigen::Vector3f::UnitZ(), length, shaft, headLength, head, blue);
	const Eigen::Matrix4d world_T_glyph = matrix();

	QOpenGLFunctions* gl = viewState.gl;
	// The visible parts, solid.
	GL::drawShaded(viewState, world_T_glyph, arrows);
	// The hidden parts, faintly: only the front faces that lie behind what is
	// drawn already (the front faces of the solid pass hold their own depth). A
	// mirroring placement turns the winding round.
	const Eigen::Matrix3d linear = (viewState.camera_T_world * world_T_glyph).topLeftCorner<3, 3>();
	gl->glEnable(GL_CULL_FACE);
	gl->glCullFace(GL_BACK);
	gl->glFrontFace(linear.determinant() < 0.0 ? GL_CW : GL_CCW);
	gl->glDepthFunc(GL_GREATER);
	gl->glDepthMask(GL_FALSE);
	gl->glEnable(GL_BLEND);
	gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	GL::drawShaded(viewState, world_T_glyph, arrows, hiddenAlpha);
	gl->glDisable(GL_BLEND);
	gl->glDepthMask(GL_TRUE);
	gl->glDepthFunc(GL_LESS);
	gl->glFrontFace(GL_CCW);
	gl->glDisable(GL_CULL_FACE);
}

std::optional<Eigen::AlignedBox3d> GlCoordinateSystem::bounds() const
{
	const Eigen::Matrix4d world_T_object = matrix();
	Eigen::AlignedBox3d box;
	box.extend(world_T_object.topRightCorner<3, 1>());
	for (int axis = 0; axis < 3; ++axis)
		box.extend((world_T_object * (scaling() * Eigen::Vector3d::Unit(axis)).homogeneous()).head<3>());
	return box;
}

}  // namespace Kestrova
