#pragma once

#include <atomic>

#include "Host/Render/GlAxisTransformerObject.h"

namespace Kestrova {

/// The arrow of a matrix transformer that moves the pose along one axis.
///
/// The shaft starts axialOffset millimetres out along the axis (so that it sits
/// beside a tool rather than inside it) and is length millimetres long, with a
/// cone at its end. The arrow that lies on the tool's own axis (onAxis) is drawn
/// thicker and also points backwards, so that it can be grabbed from either side
/// of the tool.
///
/// Threads: as GlAxisTransformerObject; the settings are atomics.
class GlTranslationTransformer : public GlAxisTransformerObject
{
public:
	explicit GlTranslationTransformer(int axis);

	void setAxialOffset(double offset);
	double axialOffset() const { return m_axialOffset.load(); }
	void setOnAxis(bool onAxis);
	bool isOnAxis() const { return m_onAxis.load(); }
	void setLength(double length);
	double length() const { return m_length.load(); }

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	std::optional<Eigen::AlignedBox3d> bounds() const override;
	/// Hits within the grab radius of the shaft (the cone included).
	std::optional<double> pick(const GL::Ray& ray) const override;

	/// Grab radius around the shaft, millimetres.
	static constexpr double grabRadius = 9.0;

private:
	std::atomic<double> m_axialOffset{0.0};
	std::atomic<bool> m_onAxis{false};
	std::atomic<double> m_length{100.0};
};

}  // namespace Kestrova
