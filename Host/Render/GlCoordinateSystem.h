#pragma once

#include <atomic>

#include "Host/Render/GlObject.h"

namespace Kestrova {

/// A coordinate-system glyph: the x, y and z axes of its matrix() drawn as red,
/// green and blue lines of length scaling() (millimetres) from its origin.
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
	std::optional<Eigen::AlignedBox3d> bounds() const override;

private:
	std::atomic<double> m_scaling{1.0};
};

}  // namespace Kestrova
