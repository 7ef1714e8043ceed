#include "Host/Render/GlCoordinateSystem.h"

#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

GlCoordinateSystem::GlCoordinateSystem() = default;

void GlCoordinateSystem::setScaling(double scaling)
{
	if (std::isfinite(scaling) && scaling > 0.0)
		m_scaling.store(scaling);
}

void GlCoordinateSystem::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Opaque)
		return;
	const float length = static_cast<float>(scaling());
	const Eigen::Vector3f origin = Eigen::Vector3f::Zero();
	const Eigen::Vector4f red(0.9f, 0.15f, 0.15f, 1.0f), green(0.2f, 0.8f, 0.2f, 1.0f), blue(0.2f, 0.35f, 0.95f, 1.0f);
	const std::vector<GL::FlatVertex> axes = {
		{origin, red},
		{Eigen::Vector3f(length, 0, 0), red},
		{origin, green},
		{Eigen::Vector3f(0, length, 0), green},
		{origin, blue},
		{Eigen::Vector3f(0, 0, length), blue},
	};
	GL::drawFlat(viewState, matrix(), GL_LINES, axes, 2.0f);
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
