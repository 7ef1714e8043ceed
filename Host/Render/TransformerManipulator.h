#pragma once

#include <optional>

#include <Eigen/Core>

#include "Host/Render/Manipulator.h"

namespace Kestrova {

class TransformerManipulator;

/// What a transformer handle reports while the user works it with the mouse.
struct TransformerManipulatorEvent
{
	enum Type
	{
		Hover,  ///< the mouse entered or left the handle
		Start,  ///< a drag began (matrix: the pose at the press)
		Move,  ///< the drag moved (matrix: the pose the drag asks for)
		Stop,  ///< the drag ended (matrix: the last pose asked for)
	};

	Type type = Move;
	/// The transformer's pose that the drag leads to (world, millimetres).
	Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
	/// The transformer's pose when the drag began.
	Eigen::Matrix4d startMatrix = Eigen::Matrix4d::Identity();
	/// Hover only: whether the mouse is over the handle.
	bool inside = false;
	/// The mouse event behind it; null for events made by code.
	const GL::PointerEvent* pointer = nullptr;
};

/// The receiver of the events of a transformer's handles (DataMatrixTransformer).
class TransformerManipulatorListener
{
public:
	virtual ~TransformerManipulatorListener() = default;

	/// Receives every event of every handle.
	virtual void onManipulatorEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) = 0;
	/// The pose the handles are placed at now (world, millimetres).
	virtual Eigen::Matrix4d manipulatedMatrix() const = 0;
};

/// The mouse behaviour of one transformer handle: it turns the view's pointer
/// events into poses of the whole transformer and reports them to its listener.
/// The handle's GL object decides the motion: an arrow (GlTranslationTransformer)
/// moves the pose along its axis, a ring (GlRotationTransformer) turns it about
/// its axis through the pose's origin, the in-plane ball (GlInPlaneTransformer)
/// moves it in the plane of the screen. Every move is computed from the pose at
/// the press, so rounding does not accumulate over a drag.
///
/// Threads: GUI thread (the view's mouse events).
class TransformerManipulator : public Manipulator
{
public:
	explicit TransformerManipulator(TransformerManipulatorListener* listener);

	bool onPress(InteractiveObject& object, const GL::PointerEvent& event) override;
	void onMove(InteractiveObject& object, const GL::PointerEvent& event) override;
	void onRelease(InteractiveObject& object, const GL::PointerEvent& event) override;
	bool onHover(InteractiveObject& object, const GL::PointerEvent& event, bool inside) override;

	bool isDragging() const { return m_dragging; }

private:
	/// The transformer's pose asked for by the pointer, from the drag's start.
	std::optional<Eigen::Matrix4d> dragMatrix(InteractiveObject& object, const GL::PointerEvent& event) const;
	void report(TransformerManipulatorEvent::Type type, const Eigen::Matrix4d& matrix, const GL::PointerEvent* pointer,
		bool inside = false);

	TransformerManipulatorListener* m_listener;
	bool m_dragging = false;
	Eigen::Matrix4d m_startMatrix = Eigen::Matrix4d::Identity();
	Eigen::Matrix4d m_lastMatrix = Eigen::Matrix4d::Identity();
	/// Where the press grabbed the handle (on the arrow's line, the ring's plane
	/// or the screen plane through the ball), world coordinates.
	Eigen::Vector3d m_grabPoint = Eigen::Vector3d::Zero();
	/// Axis (arrow, ring) or screen normal (ball) at the press, world coordinates.
	Eigen::Vector3d m_dragAxis = Eigen::Vector3d::UnitZ();
	/// Ring only: the ring's centre at the press.
	Eigen::Vector3d m_ringCentre = Eigen::Vector3d::Zero();
};

}  // namespace Kestrova
