#pragma once

#include <atomic>

#include "Host/Render/GlTransformerObject.h"

namespace Kestrova {

/// The centre handle of a matrix transformer: a small ball that moves the pose
/// in the plane of the screen.
///
/// Threads: as GlTransformerObject; the size is atomic.
class GlInPlaneTransformer : public GlTransformerObject
{
public:
	GlInPlaneTransformer();

	/// Radius of the ball in millimetres.
	void setRadius(double radius);
	double radius() const { return m_radius.load(); }

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	std::optional<Eigen::AlignedBox3d> bounds() const override;
	std::optional<double> pick(const GL::Ray& ray) const override;

private:
	std::atomic<double> m_radius{8.0};
};

}  // namespace Kestrova
