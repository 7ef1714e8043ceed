/*
 * Turns pointer drags on transformer handles into poses of the whole transformer. onPress chooses
 * the motion from the handle's GL object type, then records the listener's pose, a grab point and
 * an axis, and reports Start. onMove and onRelease recompute the pose from those press values
 * through dragMatrix and report Move and Stop. onHover toggles highlighting outside drags, and
 * report drops every event when there is no listener.
 */
#include "Host/Render/TransformerManipulator.h"

#include <cmath>

#include <Eigen/Geometry>

#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/InteractiveObject.h"

namespace Kestrova {

namespace {

/// The parameter along the line (point, unit axis) of the point nearest to the
/// ray; empty when they run (almost) parallel.
std::optional<double> lineParameterNearestToRay(const Eigen::Vector3d& point, const Eigen::Vector3d& axis, const GL::Ray& ray)
{
	// Minimising the distance between point + s*axis and the ray, with both directions unit
	// length, gives the formula below. Example: axis x through the origin and a ray from (5,0,10)
	// along -z give b = 0, and s = -(axis·w) = 5.
	const Eigen::Vector3d w = point - ray.origin;
	const double b = axis.dot(ray.direction);
	const double denominator = 1.0 - b * b;
	// 1 - b² is the squared sine of the angle between axis and ray; below 1e-9 they lie within
	// about 0.002 degrees.
	if (denominator < 1e-9)
		return std::nullopt;
	return (b * ray.direction.dot(w) - axis.dot(w)) / denominator;
}

/// Where the ray crosses the plane through point with that normal; empty when
/// it runs (almost) parallel to it or points away.
std::optional<Eigen::Vector3d> planeHit(const Eigen::Vector3d& point, const Eigen::Vector3d& normal, const GL::Ray& ray)
{
	const double along = ray.direction.dot(normal);
	if (std::abs(along) < 1e-9)
		return std::nullopt;
	const double t = (point - ray.origin).dot(normal) / along;
	if (t < 0.0)
		return std::nullopt;
	return ray.at(t);
}

}  // namespace

TransformerManipulator::TransformerManipulator(TransformerManipulatorListener* listener)
	: m_listener(listener)
{}

bool TransformerManipulator::onPress(InteractiveObject& object, const GL::PointerEvent& event)
{
	// Only left presses are taken, and only with a listener, because the start pose comes from it;
	// other presses go to the camera.
	if (!m_listener || event.button != GL::PointerEvent::LeftButton)
		return false;
	GlObject* gl = object.glObject();
	m_startMatrix = m_listener->manipulatedMatrix();
	if (auto* arrow = dynamic_cast<GlTranslationTransformer*>(gl))
	{
		m_dragAxis = arrow->worldAxis();
		m_grabPoint = arrow->world_T_axisFrame().topRightCorner<3, 1>();
		const auto s = lineParameterNearestToRay(m_grabPoint, m_dragAxis, event.ray);
		if (!s)
			return false;
		// Shifts the grab point from the arrow's frame origin to where the press ray passes the
		// axis, so later moves measure from that spot.
		m_grabPoint += *s * m_dragAxis;
	}
	else if (auto* ring = dynamic_cast<GlRotationTransformer*>(gl))
	{
		m_dragAxis = ring->worldAxis();
		m_ringCentre = ring->world_T_axisFrame().topRightCorner<3, 1>();
		const auto hit = ring->planeHit(event.ray);
		if (!hit)
			return false;
		m_grabPoint = *hit;
	}
	else if (auto* ball = dynamic_cast<GlInPlaneTransformer*>(gl))
	{
		// The ball drags in a plane through the handle facing back along the press ray, and that
		// plane stays fixed for the whole drag.
		m_dragAxis = -event.ray.direction;
		m_grabPoint = ball->world_T_handle().topRightCorner<3, 1>();
	}
	else
		return false;
	m_dragging = true;
	// Starting from the press pose means a release whose ray fails still reports a valid pose, the
	// last one from Move.
	m_lastMatrix = m_startMatrix;
	if (auto* part = dynamic_cast<GlTransformerObject*>(gl))
		part->setHighlighted(true);
	report(TransformerManipulatorEvent::Start, m_startMatrix, &event);
	return true;
}

void TransformerManipulator::onMove(InteractiveObject& object, const GL::PointerEvent& event)
{
	if (!m_dragging)
		return;
	if (const auto matrix = dragMatrix(object, event))
	{
		m_lastMatrix = *matrix;
		report(TransformerManipulatorEvent::Move, *matrix, &event);
	}
}

void TransformerManipulator::onRelease(InteractiveObject& object, const GL::PointerEvent& event)
{
	if (!m_dragging)
		return;
	if (const auto matrix = dragMatrix(object, event))
		m_lastMatrix = *matrix;
	m_dragging = false;
	if (auto* part = dynamic_cast<GlTransformerObject*>(object.glObject()))
		part->setHighlighted(false);
	report(TransformerManipulatorEvent::Stop, m_lastMatrix, &event);
}

bool TransformerManipulator::onHover(InteractiveObject& object, const GL::PointerEvent& event, bool inside)
{
	auto* part = dynamic_cast<GlTransformerObject*>(object.glObject());
	// Ignored during a drag, or when the highlight already matches, so Hover is reported and a
	// frame asked for only on a change.
	if (!part || m_dragging || part->isHighlighted() == inside)
		return false;
	part->setHighlighted(inside);
	report(TransformerManipulatorEvent::Hover, m_listener ? m_listener->manipulatedMatrix() : Eigen::Matrix4d::Identity(), &event,
		inside);
	return true;
}

std::optional<Eigen::Matrix4d> TransformerManipulator::dragMatrix(InteractiveObject& object, const GL::PointerEvent& event) const
{
	GlObject* gl = object.glObject();
	Eigen::Matrix4d moved = m_startMatrix;
	if (dynamic_cast<GlTranslationTransformer*>(gl))
	{
		const auto s = lineParameterNearestToRay(m_grabPoint, m_dragAxis, event.ray);
		if (!s)
			return std::nullopt;
		// s is the signed distance along the axis from the grab point to the current ray; s = 12
		// shifts the start translation 12 mm along the axis.
		moved.topRightCorner<3, 1>() += *s * m_dragAxis;
	}
	else if (dynamic_cast<GlRotationTransformer*>(gl))
	{
		const auto hit = planeHit(m_ringCentre, m_dragAxis, event.ray);
		if (!hit)
			return std::nullopt;
		const Eigen::Vector3d from = m_grabPoint - m_ringCentre, to = *hit - m_ringCentre;
		if (from.norm() < 1e-9 || to.norm() < 1e-9)
			return std::nullopt;
		// atan2 of the axis component of from×to and of from·to gives the signed angle from grab
		// to hit; a quarter turn counter-clockwise about the axis gives +π/2.
		const double angle = std::atan2(m_dragAxis.dot(from.cross(to)), from.dot(to));
		// Turns about the axis through the pose's own origin, so that the goal
		// point stays where it is.
		const Eigen::Matrix3d rotation = Eigen::AngleAxisd(angle, m_dragAxis).toRotationMatrix();
		moved.topLeftCorner<3, 3>() = rotation * m_startMatrix.topLeftCorner<3, 3>();
	}
	else if (dynamic_cast<GlInPlaneTransformer*>(gl))
	{
		const auto hit = planeHit(m_grabPoint, m_dragAxis, event.ray);
		if (!hit)
			return std::nullopt;
		// The ball adds the offset from grab point to hit, both in the fixed plane, to the start
		// translation.
		moved.topRightCorner<3, 1>() += *hit - m_grabPoint;
	}
	else
		return std::nullopt;
	return moved;
}

void TransformerManipulator::report(
	TransformerManipulatorEvent::Type type, const Eigen::Matrix4d& matrix, const GL::PointerEvent* pointer, bool inside)
{
	if (!m_listener)
		return;
	TransformerManipulatorEvent event;
	event.type = type;
	event.matrix = matrix;
	// Every event, Hover included, carries the pose of the latest press, or identity before any
	// press.
	event.startMatrix = m_startMatrix;
	event.inside = inside;
	event.pointer = pointer;
	m_listener->onManipulatorEvent(this, &event);
}

}  // namespace Kestrova
