#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include <Eigen/Core>

#include "Host/Render/GlObject.h"

namespace Kestrova {

/// Marks points in the scene, given in the coordinates of matrix(): as round
/// dots of a size in pixels, or as crosses whose arms are as long as that size
/// in millimetres (setShowPointsAsCrosses), in one colour, always on top of the
/// scene so that a mark inside a mesh stays visible.
///
/// Threads: as GlObject; the points, the colour and the settings may be set from
/// any thread (m_mutex guards the points and the colour).
class GlPointBasedAnnotation : public GlObject
{
public:
	GlPointBasedAnnotation();

	void setPoints(std::vector<Eigen::Vector3d> points);
	std::vector<Eigen::Vector3d> points() const;

	void setShowPointsAsCrosses(bool crosses);
	bool showPointsAsCrosses() const { return m_crosses.load(); }

	/// Dot diameter in pixels, or cross arm length in millimetres (8 by default).
	void setPointSize(double size);
	double pointSize() const { return m_pointSize.load(); }

	void setColor(const Eigen::Vector3d& color);
	Eigen::Vector3d color() const;

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	std::optional<Eigen::AlignedBox3d> bounds() const override;

private:
	mutable std::mutex m_mutex;
	std::vector<Eigen::Vector3d> m_points;
	Eigen::Vector3d m_color{1.0, 0.85, 0.1};
	std::atomic<bool> m_crosses{false};
	std::atomic<double> m_pointSize{8.0};
};

/// One marked point (e.g. a tool centre point).
class GlPoint : public GlPointBasedAnnotation
{
public:
	GlPoint();

	void setPoint(const Eigen::Vector3d& point) { setPoints({point}); }
	/// The point (the origin until set).
	Eigen::Vector3d point() const;
};

}  // namespace Kestrova
