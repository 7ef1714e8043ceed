/*
 * Builds, draws and hit-tests one translation arrow along an axis of the transformer's frame.
 * draw3D emits a line shaft and a 12-segment cone in axis-frame coordinates, adding a mirrored
 * arrow when on the axis, and hands both to drawOnTop with world_T_axisFrame. bounds and pick map
 * the shaft's end points through the same frame, so framing and picking follow what is drawn. The
 * setters store into atomics and announce a change only when the value actually differs.
 */
#include "Host/Render/GlTranslationTransformer.h"

#include <algorithm>
#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

namespace {

/// Distance along the ray to the point nearest to the segment [a, b], when the
/// ray passes within radius of it.
std::optional<double> pickSegment(const GL::Ray& ray, const Eigen::Vector3d& a, const Eigen::Vector3d& b, double radius)
{
	// Closest points between the ray line (origin + t u) and the segment line (a + s v); these dot
	// products give s below without normalising either direction.
	const Eigen::Vector3d u = ray.direction, v = b - a, w = ray.origin - a;
	const double uu = u.dot(u), uv = u.dot(v), vv = v.dot(v), uw = u.dot(w), vw = v.dot(w);
	// Near zero when the ray and segment are parallel; s then falls back to projecting the ray
	// origin onto the segment (vw / vv).
	const double denominator = uu * vv - uv * uv;
	double s = 0.0;  // along the segment, 0..1
	// vv is zero for a degenerate segment (a == b); s stays 0 and the test becomes the distance
	// from the ray to a.
	if (vv > 0.0)
		s = denominator > 1e-12 ? (uu * vw - uv * uw) / denominator : vw / vv;
	// Clamping keeps the point on the segment, so a raw s of 1.4 becomes the end b.
	s = std::clamp(s, 0.0, 1.0);
	const Eigen::Vector3d onSegment = a + s * v;
	// t is recomputed from the clamped point and held at zero or more, so a point behind the ray
	// is measured against the ray origin.
	const double t = std::max(0.0, (onSegment - ray.origin).dot(u) / uu);
	// With radius 9, a segment point 8 mm off the ray at t = 250 returns 250; one 10 mm off
	// returns nothing.
	if ((ray.at(t) - onSegment).norm() > radius)
		return std::nullopt;
	return t;
}

}  // namespace

GlTranslationTransformer::GlTranslationTransformer(int axis)
	: GlAxisTransformerObject(axis)
{}

void GlTranslationTransformer::setAxialOffset(double offset)
{
	// exchange stores and returns the old value in one step, so setting the same offset twice
	// announces only once.
	if (m_axialOffset.exchange(offset) != offset)
		announceChange();
}

void GlTranslationTransformer::setOnAxis(bool onAxis)
{
	if (m_onAxis.exchange(onAxis) != onAxis)
		announceChange();
}

void GlTranslationTransformer::setLength(double length)
{
	// NaN, infinities, zero and negative lengths are ignored and the previous length stays (100 at
	// start).
	if (!std::isfinite(length) || length <= 0.0)
		return;
	if (m_length.exchange(length) != length)
		announceChange();
}

void GlTranslationTransformer::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	// Drawn only in the transparent pass, which GlView::render runs after all opaque objects.
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Transparent)
		return;
	const Eigen::Vector4f color = displayColor(axisColor());
	const Eigen::Vector3f e = Eigen::Vector3f::Unit(axis());
	// p and q are the two other unit axes and span the cone's base circle; for axis 2, p is x and
	// q is y.
	const Eigen::Vector3f p = Eigen::Vector3f::Unit((axis() + 1) % 3), q = Eigen::Vector3f::Unit((axis() + 2) % 3);
	const float start = static_cast<float>(axialOffset()), length = static_cast<float>(this->length());
	// The head scales with the length: length 100 gives a cone 22 mm long with radius 8.
	const float headLength = 0.22f * length, headRadius = 0.08f * length;

	std::vector<GL::FlatVertex> shaft;
	std::vector<GL::FlatVertex> cones;
	auto addArrow = [&](float from, float sign) {
		// sign mirrors the whole arrow through the frame origin; with from 30, length 100 and sign
		// -1, the base is at -108 and the tip at -130.
		const Eigen::Vector3f base = e * (sign * (from + length - headLength));
		const Eigen::Vector3f tip = e * (sign * (from + length));
		shaft.push_back({e * (sign * from), color});
		shaft.push_back({base, color});
		const int segments = 12;
		for (int i = 0; i < segments; ++i)
		{
			const float a0 = 2.0f * float(M_PI) * i / segments, a1 = 2.0f * float(M_PI) * (i + 1) / segments;
			const Eigen::Vector3f r0 = headRadius * (std::cos(a0) * p + std::sin(a0) * q);
			const Eigen::Vector3f r1 = headRadius * (std::cos(a1) * p + std::sin(a1) * q);
			Eigen::Vector4f side = color;
			// Shading by angle scales the side colour from 100 % (cos 1) down to 50 % (cos -1),
			// giving depth without lighting.
			side.head<3>() *= 0.75f + 0.25f * std::cos(a0);
			// Each segment adds a side triangle to the tip and a base-cap triangle with its
			// vertices in reverse order, so the cone is closed.
			cones.push_back({tip, color});
			cones.push_back({base + r0, side});
			cones.push_back({base + r1, side});
			cones.push_back({base, side});
			cones.push_back({base + r1, side});
			cones.push_back({base + r0, side});
		}
	};
	addArrow(start, 1.0f);
	if (isOnAxis())
		addArrow(start, -1.0f);
	const Eigen::Matrix4d frame = world_T_axisFrame();
	// Line width 5 marks the on-axis arrow as thicker than the others (3).
	drawOnTop(viewState, frame, GL_LINES, shaft, isOnAxis() ? 5.0f : 3.0f);
	drawOnTop(viewState, frame, GL_TRIANGLES, cones, 1.0f);
}

std::optional<Eigen::AlignedBox3d> GlTranslationTransformer::bounds() const
{
	const Eigen::Matrix4d frame = world_T_axisFrame();
	const Eigen::Vector3d e = Eigen::Vector3d::Unit(axis());
	const double start = axialOffset(), end = start + length();
	Eigen::AlignedBox3d box;
	// The four end points cover both arrows; the mirrored ones count only when the backward arrow
	// is drawn.
	for (double s : {start, end, -start, -end})
	{
		if (s < 0.0 && !isOnAxis())
			continue;
		box.extend((frame * (s * e).homogeneous()).head<3>());
	}
	return box;
}

std::optional<double> GlTranslationTransformer::pick(const GL::Ray& ray) const
{
	const Eigen::Matrix4d frame = world_T_axisFrame();
	const Eigen::Vector3d e = Eigen::Vector3d::Unit(axis());
	auto world = [&](double s) -> Eigen::Vector3d { return (frame * (s * e).homogeneous()).head<3>(); };
	const double start = axialOffset(), end = start + length();
	// Only the shaft line is tested; the 9 mm grab radius reaches past the cone's radius. When on
	// the axis, the nearer of the two arrows wins.
	std::optional<double> hit = pickSegment(ray, world(start), world(end), grabRadius);
	if (isOnAxis())
		if (auto back = pickSegment(ray, world(-start), world(-end), grabRadius); back && (!hit || *back < *hit))
			hit = back;
	return hit;
}

}  // namespace Kestrova
