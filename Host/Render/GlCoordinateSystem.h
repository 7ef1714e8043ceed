#pragma once

#include <atomic>

#include "Host/Render/GlObject.h"

namespace Kestrova {

/// A coordinate-system glyph: the x, y and z axes of its matrix() drawn as red,
/// green and blue arrows of length scaling() (millimetres) from its origin.
///
/// The arrows are solid, lit bodies, so that they read from every side; where
/// the scene hides them (a frame at a robot's base lies inside the base plate)
/// they show through faintly. That is why the glyph is drawn in the transparent
/// pass, after every opaque object.
///
/// Threads: as GlObject; the scaling may also be set from any thread.
class GlCoordinateSystem : public GlObject
{
public:
	GlCoordinateSystem();

	/// Axis length in millimetres (1 by default); values that are not positive
	/// and finite are ignored.
	void setScaling(double scaling);
	double scaling() const { return m_scaling.load(); }

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	bool isTransparent() const override { return true; }
	std::optional<Eigen::AlignedBox3d> bounds() const override;

private:
	std::atomic<double> m_scaling{1.0};
};

}  // namespace Kestrova
