/*
 * Draws one rotation ring as a band of quads split into triangles, plus inner and outer edge
 * circles. The ring lies in the plane of the two axes other than axis(), is placed by
 * world_T_axisFrame, and is drawn over the scene in the transparent pass. A radius set to a new
 * value is announced through announceChange. pick intersects the ray with the ring plane through
 * planeHit, then accepts the hit when its distance from the centre lies in the band widened by
 * grabMargin.
 */
#include "Host/Render/GlRotationTransformer.h"

#include <algorithm>
#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

namespace {

/// Extra grab width on both sides of the band, millimetres.
constexpr double grabMargin = 4.0;
constexpr int ringSegments = 64;

}  // namespace

GlRotationTransformer::GlRotationTransformer(int axis)
	: GlAxisTransformerObject(axis)
{}

void GlRotationTransformer::setInnerRadius(double radius)
{
	if (m_innerRadius.exchange(radius) != radius)
		announceChange();
}

void GlRotationTransformer::setOuterRadius(double radius)
{
	if (m_outerRadius.exchange(radius) != radius)
		announceChange();
}

void GlRotationTransformer::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Transparent)
		return;
	// Radii are normalised: inner is the smaller one clamped at 0 and outer the larger, so inner
	// 50 with outer 45 draws a band from 45 to 50, and inner -5 draws from 0.
	const float inner = static_cast<float>(std::max(0.0, std::min(innerRadius(), outerRadius())));
	const float outer = static_cast<float>(std::max({0.0, innerRadius(), outerRadius()}));
	// For axis 0 the ring spans y and z; for axis 2 it spans x and y.
	const Eigen::Vector3f p = Eigen::Vector3f::Unit((axis() + 1) % 3), q = Eigen::Vector3f::Unit((axis() + 2) % 3);
	Eigen::Vector4f band = displayColor(axisColor());
	// Alpha is set after displayColor, so the band stays translucent even when highlighted.
	band[3] = isHighlighted() ? 0.8f : 0.45f;
	const Eigen::Vector4f edge = displayColor(axisColor());
	std::vector<GL::FlatVertex> triangles, edges;
	for (int i = 0; i < ringSegments; ++i)
	{
		const float a0 = 2.0f * float(M_PI) * i / ringSegments, a1 = 2.0f * float(M_PI) * (i + 1) / ringSegments;
		const Eigen::Vector3f d0 = std::cos(a0) * p + std::sin(a0) * q, d1 = std::cos(a1) * p + std::sin(a1) * q;
		triangles.push_back({inner * d0, band});
		triangles.push_back({outer * d0, band});
		triangles.push_back({outer * d1, band});
		triangles.push_back({inner * d0, band});
		triangles.push_back({outer * d1, band});
		triangles.push_back({inner * d1, band});
		for (float r : {inner, outer})
		{
			edges.push_back({r * d0, edge});
			edges.push_back({r * d1, edge});
		}
	}
	const Eigen::Matrix4d frame = world_T_axisFrame();
	drawOnTop(viewState, frame, GL_TRIANGLES, triangles, 1.0f);
	drawOnTop(viewState, frame, GL_LINES, edges, 1.5f);
}

std::optional<Eigen::AlignedBox3d> GlRotationTransformer::bounds() const
{
	const Eigen::Matrix4d frame = world_T_axisFrame();
	const double outer = std::max({0.0, innerRadius(), outerRadius()});
	Eigen::AlignedBox3d box;
	for (int i = 0; i < 3; ++i)
	{
		// Only the two in-plane axes extend the box, so the box is flat along the axis.
		if (i == axis())
			continue;
		for (double sign : {-1.0, 1.0})
			box.extend((frame * (sign * outer * Eigen::Vector3d::Unit(i)).homogeneous()).head<3>());
	}
	return box;
}

std::optional<Eigen::Vector3d> GlRotationTransformer::planeHit(const GL::Ray& ray) const
{
	const Eigen::Matrix4d frame = world_T_axisFrame();
	const Eigen::Vector3d centre = frame.topRightCorner<3, 1>();
	const Eigen::Vector3d normal = worldAxis();
	const double along = ray.direction.dot(normal);
	if (std::abs(along) < 1e-6)
		return std::nullopt;
	// Ray parameter where the ray meets the plane through the centre; a negative value means the
	// plane lies behind the ray origin.
	const double t = (centre - ray.origin).dot(normal) / along;
	if (t < 0.0)
		return std::nullopt;
	return ray.at(t);
}

std::optional<double> GlRotationTransformer::pick(const GL::Ray& ray) const
{
	const auto hit = planeHit(ray);
	if (!hit)
		return std::nullopt;
	const Eigen::Vector3d centre = world_T_axisFrame().topRightCorner<3, 1>();
	const double r = (*hit - centre).norm();
	const double inner = std::max(0.0, std::min(innerRadius(), outerRadius()));
	const double outer = std::max({0.0, innerRadius(), outerRadius()});
	// With the default radii of 30 and 45, a hit counts between 26 and 49 millimetres from the
	// centre.
	if (r < inner - grabMargin || r > outer + grabMargin)
		return std::nullopt;
	return (*hit - ray.origin).norm();
}

}  // namespace Kestrova
