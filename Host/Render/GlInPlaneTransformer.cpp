/*
 * Shows the centre handle as a disc of radius() around world_T_handle(), turned each frame to face
 * the camera. bounds is a cube of that radius around the handle origin, and pick intersects a ray
 * with a sphere of the same radius. setRadius ignores values that are not finite or not positive,
 * and announces only real changes.
 */
#include "Host/Render/GlInPlaneTransformer.h"

#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

GlInPlaneTransformer::GlInPlaneTransformer() = default;

void GlInPlaneTransformer::setRadius(double radius)
{
	if (!std::isfinite(radius) || radius <= 0.0)
		return;
	// exchange returns the old value, so an equal radius stores nothing new and announces nothing.
	if (m_radius.exchange(radius) != radius)
		announceChange();
}

void GlInPlaneTransformer::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Transparent)
		return;
	// A ball drawn as a disc facing the camera: its plane is spanned by the
	// camera's right and up axes (rows of camera_T_world).
	const Eigen::Matrix4d handle = world_T_handle();
	const Eigen::Matrix3d world_R_handle = handle.topLeftCorner<3, 3>();
	// The rows of camera_T_world are the camera's right and up axes in world coordinates. The
	// transpose of world_R_handle turns them into handle coordinates, because the vertices are
	// drawn through the handle matrix.
	const Eigen::Vector3f right =
		(world_R_handle.transpose() * viewState.camera_T_world.block<1, 3>(0, 0).transpose()).cast<float>();
	const Eigen::Vector3f up =
		(world_R_handle.transpose() * viewState.camera_T_world.block<1, 3>(1, 0).transpose()).cast<float>();
	const float r = static_cast<float>(radius());
	const Eigen::Vector4f color = displayColor(Eigen::Vector4f(0.95f, 0.85f, 0.2f, 1.0f));
	const Eigen::Vector4f rim(0.35f, 0.3f, 0.05f, 1.0f);
	std::vector<GL::FlatVertex> disc, outline;
	const int segments = 24;
	for (int i = 0; i < segments; ++i)
	{
		// With 24 segments each slice spans 15 degrees.
		const float a0 = 2.0f * float(M_PI) * i / segments, a1 = 2.0f * float(M_PI) * (i + 1) / segments;
		const Eigen::Vector3f d0 = r * (std::cos(a0) * right + std::sin(a0) * up);
		const Eigen::Vector3f d1 = r * (std::cos(a1) * right + std::sin(a1) * up);
		// Each slice is a separate triangle from the centre; the rim is drawn as line pairs on the
		// same edge points.
		disc.push_back({Eigen::Vector3f::Zero(), color});
		disc.push_back({d0, color});
		disc.push_back({d1, color});
		outline.push_back({d0, rim});
		outline.push_back({d1, rim});
	}
	drawOnTop(viewState, handle, GL_TRIANGLES, disc, 1.0f);
	drawOnTop(viewState, handle, GL_LINES, outline, 1.5f);
}

std::optional<Eigen::AlignedBox3d> GlInPlaneTransformer::bounds() const
{
	const Eigen::Vector3d centre = world_T_handle().topRightCorner<3, 1>();
	const Eigen::Vector3d extent = Eigen::Vector3d::Constant(radius());
	return Eigen::AlignedBox3d(centre - extent, centre + extent);
}

std::optional<double> GlInPlaneTransformer::pick(const GL::Ray& ray) const
{
	const Eigen::Vector3d centre = world_T_handle().topRightCorner<3, 1>();
	// The front of the ball, so that it wins over handles that pass through its centre.
	const double t = std::max(0.0, (centre - ray.origin).dot(ray.direction));
	// miss is the distance from the centre to the ray point at t. t is the closest approach for a
	// unit direction, and it is clamped to 0 so a ball behind the origin is measured from the
	// origin.
	const double miss = (ray.at(t) - centre).norm(), r = radius();
	if (miss > r)
		return std::nullopt;
	// Subtracting the half chord gives the entry point. E.g. r = 8, miss = 0 and t = 100 give 92;
	// an origin inside the ball gives 0.
	return std::max(0.0, t - std::sqrt(r * r - miss * miss));
}

}  // namespace Kestrova
