#pragma once

#include <atomic>

#include "Host/Render/GlAxisTransformerObject.h"

namespace Kestrova {

/// The ring of a matrix transformer that turns the pose about one axis: a flat
/// band between the inner and the outer radius (millimetres) in the plane normal
/// to the axis. A negative inner radius is kept as given and drawn as 0.
///
/// Threads: as GlAxisTransformerObject; the radii are atomics.
class GlRotationTransformer : public GlAxisTransformerObject
{
public:
	explicit GlRotationTransformer(int axis);

	void setInnerRadius(double radius);
	double innerRadius() const { return m_innerRadius.load(); }
	void setOuterRadius(double radius);
	double outerRadius() const { return m_outerRadius.load(); }

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	bool isTransparent() const override { return true; }
	std::optional<Eigen::AlignedBox3d> bounds() const override;
	/// Hits where the ray crosses the ring's plane inside the band (with a small margin).
	std::optional<double> pick(const GL::Ray& ray) const override;

	/// Where the ray crosses the ring's plane, in world coordinates; empty when the
	/// ray runs (almost) parallel to the plane or points away from it.
	std::optional<Eigen::Vector3d> planeHit(const GL::Ray& ray) const;

private:
	std::atomic<double> m_innerRadius{30.0};
	std::atomic<double> m_outerRadius{45.0};
};

}  // namespace Kestrova
