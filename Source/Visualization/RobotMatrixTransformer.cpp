/*
 * Adapts the host's matrix transformer to a robot goal pose: drag events are forwarded to the
 * moved and stopped signals after the host's own handling, and setGuiProperties places each handle
 * part according to its kind.
 */
#include "Source/Visualization/RobotMatrixTransformer.h"

#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/InteractiveObject.h"
#include "Source/Model/RobotGUIProperties.h"

namespace Kestrova {
namespace Robotics {

namespace {

/// A shift by value along the axis (0 X, 1 Y, 2 Z); no shift for another axis.
Eigen::Isometry3d axisOffset(int axis, double value)
{
	// Example: axis 2 and value 30 give a pure translation of (0, 0, 30); axis 3 gives the
	// identity.
	Eigen::Isometry3d offset = Eigen::Isometry3d::Identity();
	if (axis >= 0 && axis <= 2)
		offset.translation()[axis] = value;
	return offset;
}

}  // namespace

RobotMatrixTransformer::RobotMatrixTransformer()
	: DataMatrixTransformer(nullptr)
{}

RobotMatrixTransformer::~RobotMatrixTransformer()
{
	moved.disconnectAll();
	stopped.disconnectAll();
}

void RobotMatrixTransformer::onMoveEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event)
{
	DataMatrixTransformer::onMoveEvent(manipulator, event);
	// A null event still reaches the host's handler but emits nothing.
	if (event)
		moved(event->matrix);
}

void RobotMatrixTransformer::onStopEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event)
{
	DataMatrixTransformer::onStopEvent(manipulator, event);
	if (event)
		stopped(event->matrix);
}

void RobotMatrixTransformer::setGuiProperties(const std::shared_ptr<const RobotGUIProperties>& properties)
{
	if (!properties)
		return;
	const int axis = properties->axis.value();
	const double transOffset = properties->transOffset.value();
	const double transAxialOffset = properties->transAxialOffset.value();
	const double rotOffset = properties->rotOffset.value();
	const double radius = properties->radius.value();
	const double radiusDelta = properties->radiusDelta.value();
	for (const auto& part : parts())
	{
		GlObject* object = part->glObject();
		if (!object)
			continue;
		if (auto* inPlane = dynamic_cast<GlInPlaneTransformer*>(object))
			inPlane->setOffset(axisOffset(axis, transOffset));
		if (auto* arrow = dynamic_cast<GlTranslationTransformer*>(object))
		{
			arrow->setOffset(axisOffset(axis, transOffset));
			arrow->setAxialOffset(transAxialOffset);
			// Only the arrow along the tool axis is marked as on the axis.
			arrow->setOnAxis(arrow->axis() == axis);
		}
		if (auto* ring = dynamic_cast<GlRotationTransformer*>(object))
		{
			ring->setOffset(axisOffset(axis, rotOffset));
			// Example: radius 50 and radiusDelta 5 give the tool-axis ring 50 to 55 and the other
			// rings 45 to 50, so the rings sit side by side without overlapping.
			if (ring->axis() == axis)
			{
				ring->setInnerRadius(radius);
				ring->setOuterRadius(radius + radiusDelta);
			}
			else
			{
				ring->setInnerRadius(radius - radiusDelta);
				ring->setOuterRadius(radius);
			}
		}
	}
}

}  // namespace Robotics
}  // namespace Kestrova
