#pragma once

#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Render/Ray.h"

namespace Kestrova {
namespace GL {

/// A perspective camera that turns about a target point with the world's z
/// axis kept up (a turntable), as users of robot scenes expect: dragging orbits,
/// panning moves the target in the image plane, zooming changes the distance.
///
/// Pixels are logical pixels with the origin at the top left of the viewport.
/// A plain value: no threads, no GL.
class Camera
{
public:
	Camera();

	const Eigen::Vector3d& target() const { return m_target; }
	double distance() const { return m_distance; }
	/// Angle of the camera about the world z axis, from +x towards +y (radians).
	double azimuth() const { return m_azimuth; }
	/// Angle of the camera above the xy plane (radians), kept inside +-89 degrees.
	double elevation() const { return m_elevation; }
	/// Vertical field of view (radians).
	double fieldOfView() const { return m_fieldOfView; }

	void setTarget(const Eigen::Vector3d& target) { m_target = target; }
	/// Distances are kept at 1 micrometre or more.
	void setDistance(double distance);
	void setAzimuth(double azimuth) { m_azimuth = azimuth; }
	void setElevation(double elevation);
	void setFieldOfView(double fieldOfView) { m_fieldOfView = fieldOfView; }

	Eigen::Vector3d position() const;

	/// Turns the camera by a mouse drag of (dx, dy) pixels: right turns the scene
	/// to the right, down tilts the camera up.
	void orbit(double dx, double dy);
	/// Moves the target so that the point under the mouse follows a drag of
	/// (dx, dy) pixels at the target's depth.
	void pan(double dx, double dy, int viewportHeight);
	/// Divides the distance by factor (> 1 comes closer); other factors are ignored.
	void zoom(double factor);
	/// Aims at the box's centre from a distance at which the whole box is seen in
	/// a viewport of that aspect ratio (width / height); an empty box changes nothing.
	void fit(const Eigen::AlignedBox3d& box, double aspect);

	/// World to camera coordinates (camera looks along -z, y up).
	Eigen::Matrix4d camera_T_world() const;
	/// Camera to clip coordinates for a viewport of that aspect ratio; the depth
	/// range holds a scene with the given world bounds (or the target's
	/// neighbourhood without bounds).
	Eigen::Matrix4d projection(double aspect, const std::optional<Eigen::AlignedBox3d>& sceneBounds = {}) const;

	/// The ray from the camera through a pixel of a viewport of that size.
	Ray ray(const Eigen::Vector2d& pixel, int viewportWidth, int viewportHeight) const;
	/// The pixel where a world point appears (empty behind the camera).
	std::optional<Eigen::Vector2d> project(const Eigen::Vector3d& point, int viewportWidth, int viewportHeight) const;

private:
	Eigen::Vector3d m_target = Eigen::Vector3d(0.0, 0.0, 400.0);
	double m_distance = 2500.0;
	double m_azimuth;
	double m_elevation;
	double m_fieldOfView;
};

}  // namespace GL
}  // namespace Kestrova
