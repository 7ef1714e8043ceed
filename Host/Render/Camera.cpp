/*
 * Implements a turntable camera. Azimuth and elevation place the eye on a sphere whose radius is
 * the distance and whose centre is the target. camera_T_world builds a look-at matrix with world z
 * as up, and projection builds a perspective matrix whose near and far planes follow the scene
 * bounds. ray and project map between pixels and world points. orbit, pan, zoom and fit change
 * only the target, distance and angles, and every matrix is rebuilt from these on each call.
 */
#include "Host/Render/Camera.h"

#include <algorithm>
#include <cmath>

namespace Kestrova {
namespace GL {

namespace {

constexpr double pi = 3.14159265358979323846;
// Keeps the view direction from reaching world z, where camera_T_world would need its fallback
// right vector.
constexpr double maxElevation = 89.0 * pi / 180.0;
// One pixel of drag turns the camera by 0.01 rad, so a 100-pixel drag turns it about 57 degrees.
constexpr double radiansPerPixel = 0.01;

}  // namespace

Camera::Camera()
	: m_azimuth(35.0 * pi / 180.0)
	, m_elevation(20.0 * pi / 180.0)
	, m_fieldOfView(30.0 * pi / 180.0)
{}

void Camera::setDistance(double distance)
{
	// A zero or negative distance becomes 1e-3, which keeps the eye off the target and the near
	// plane in projection positive.
	m_distance = std::max(distance, 1e-3);
}

void Camera::setElevation(double elevation)
{
	m_elevation = std::clamp(elevation, -maxElevation, maxElevation);
}

Eigen::Vector3d Camera::position() const
{
	// Unit vector from the target to the eye: azimuth 0 and elevation 0 give +x, and raising the
	// elevation tilts it towards +z.
	const Eigen::Vector3d direction(
		std::cos(m_elevation) * std::cos(m_azimuth), std::cos(m_elevation) * std::sin(m_azimuth), std::sin(m_elevation));
	return m_target + m_distance * direction;
}

void Camera::orbit(double dx, double dy)
{
	// The azimuth is not wrapped; it only enters through cos and sin.
	m_azimuth -= dx * radiansPerPixel;
	// Goes through setElevation so the clamp applies.
	setElevation(m_elevation + dy * radiansPerPixel);
}

void Camera::pan(double dx, double dy, int viewportHeight)
{
	if (viewportHeight <= 0)
		return;
	// Frustum height at the target's depth divided by pixel rows: distance 2500 and a 30-degree
	// field of view give 2*2500*tan(15°) ≈ 1340, which is about 1.34 world units per pixel on a
	// 1000-pixel viewport.
	const double worldPerPixel = 2.0 * m_distance * std::tan(m_fieldOfView / 2.0) / viewportHeight;
	// The rows of the view rotation are the camera axes in world coordinates, so after the
	// transpose the columns are right and up.
	const Eigen::Matrix3d world_R_camera = camera_T_world().topLeftCorner<3, 3>().transpose();
	const Eigen::Vector3d right = world_R_camera.col(0);
	const Eigen::Vector3d up = world_R_camera.col(1);
	// Pixel y grows downward, so dragging down (dy > 0) moves the target up and the scene follows
	// the mouse.
	m_target += (-dx * right + dy * up) * worldPerPixel;
}

void Camera::zoom(double factor)
{
	// Zero, negative, infinite and NaN factors are ignored; a factor of 2 halves the distance.
	if (factor > 0.0 && std::isfinite(factor))
		setDistance(m_distance / factor);
}

void Camera::fit(const Eigen::AlignedBox3d& box, double aspect)
{
	if (box.isEmpty())
		return;
	m_target = box.center();
	// Half the diagonal is the radius of the box's bounding sphere; the floor of 1 still gives a
	// distance for a box of one point.
	const double radius = std::max(0.5 * box.diagonal().norm(), 1.0);
	const double vertical = m_fieldOfView / 2.0;
	// tan(horizontal) = tan(vertical) * aspect; with a 30-degree field of view and aspect 0.5 this
	// is about 7.6 degrees.
	const double horizontal = std::atan(std::tan(vertical) * std::max(aspect, 1e-3));
	// Taking the narrower half-angle, r / sin(angle) puts the sphere tangent to the frustum:
	// radius 500 at 15 degrees gives about 1932.
	setDistance(radius / std::sin(std::min(vertical, horizontal)));
}

Eigen::Matrix4d Camera::camera_T_world() const
{
	const Eigen::Vector3d eye = position();
	const Eigen::Vector3d back = (eye - m_target).normalized();
	// z × back gives a horizontal right vector; when back is parallel to z it vanishes and +x is
	// used instead.
	Eigen::Vector3d right = Eigen::Vector3d::UnitZ().cross(back);
	if (right.norm() < 1e-9)
		right = Eigen::Vector3d::UnitX();
	right.normalize();
	// Both inputs are unit and orthogonal, so up needs no normalising and the basis stays
	// right-handed.
	const Eigen::Vector3d up = back.cross(right);
	Eigen::Matrix4d view = Eigen::Matrix4d::Identity();
	view.block<1, 3>(0, 0) = right.transpose();
	view.block<1, 3>(1, 0) = up.transpose();
	view.block<1, 3>(2, 0) = back.transpose();
	// The translation is -R·eye, which moves the eye to the origin.
	view(0, 3) = -right.dot(eye);
	view(1, 3) = -up.dot(eye);
	view(2, 3) = -back.dot(eye);
	return view;
}

Eigen::Matrix4d Camera::projection(double aspect, const std::optional<Eigen::AlignedBox3d>& sceneBounds) const
{
	// The depth range holds the scene's bounds and at least half the distance
	// around the target, so that glyphs that reach beyond their bounds (or a
	// scene of one point) are not cut off by the clipping planes.
	double radius = m_distance;
	if (sceneBounds && !sceneBounds->isEmpty())
		radius = std::max(0.5 * sceneBounds->diagonal().norm() + (sceneBounds->center() - m_target).norm(), 0.5 * m_distance);
	const double farPlane = m_distance + 2.0 * radius;
	// Without bounds, distance 2500 gives far 7500 and near max(-2500, 25, 0.001) = 25; the 1%
	// floor bounds far/near and keeps near positive.
	const double nearPlane = std::max({m_distance - 2.0 * radius, m_distance * 0.01, 1e-3});
	const double f = 1.0 / std::tan(m_fieldOfView / 2.0);
	Eigen::Matrix4d p = Eigen::Matrix4d::Zero();
	p(0, 0) = f / std::max(aspect, 1e-6);
	p(1, 1) = f;
	// Perspective terms mapping camera depth -near to -1 and -far to +1; p(3,2) = -1 stores -z in
	// w.
	p(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
	p(2, 3) = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
	p(3, 2) = -1.0;
	return p;
}

Ray Camera::ray(const Eigen::Vector2d& pixel, int viewportWidth, int viewportHeight) const
{
	Ray ray;
	ray.origin = position();
	if (viewportWidth <= 0 || viewportHeight <= 0)
	{
		// Without a viewport, the ray points at the target.
		ray.direction = (m_target - ray.origin).normalized();
		return ray;
	}
	const double aspect = double(viewportWidth) / viewportHeight;
	const double x = 2.0 * pixel.x() / viewportWidth - 1.0;
	// Pixel to normalised coordinates with y flipped: on an 800×600 viewport, pixel (400, 300)
	// gives (0, 0), a ray straight along -z towards the target.
	const double y = 1.0 - 2.0 * pixel.y() / viewportHeight;
	const double t = std::tan(m_fieldOfView / 2.0);
	const Eigen::Vector3d inCamera(x * t * aspect, y * t, -1.0);
	const Eigen::Matrix3d world_R_camera = camera_T_world().topLeftCorner<3, 3>().transpose();
	ray.direction = (world_R_camera * inCamera).normalized();
	return ray;
}

std::optional<Eigen::Vector2d> Camera::project(const Eigen::Vector3d& point, int viewportWidth, int viewportHeight) const
{
	if (viewportWidth <= 0 || viewportHeight <= 0)
		return std::nullopt;
	// Only x and y are used, so the default depth range is enough.
	const Eigen::Vector4d clip = projection(double(viewportWidth) / viewportHeight) * camera_T_world() * point.homogeneous();
	// w is the camera-space -z, so w <= 0 means the point is at or behind the eye plane.
	if (clip.w() <= 0.0)
		return std::nullopt;
	const Eigen::Vector2d ndc = clip.head<2>() / clip.w();
	return Eigen::Vector2d((ndc.x() + 1.0) * 0.5 * viewportWidth, (1.0 - ndc.y()) * 0.5 * viewportHeight);
}

}  // namespace GL
}  // namespace Kestrova
