#pragma once

#include <memory>

#include <Eigen/Core>

#include "Host/Render/DataMatrixTransformer.h"
#include "Host/Signals/Signal.h"

namespace Kestrova {
namespace Robotics {

class RobotGUIProperties;

/// The goal-pose manipulator of a robot: the host's matrix transformer on no data
/// object, reporting each move of a drag (moved) and its end (stopped) with the
/// pose the drag asks for, and sizing its handles from the robot's GUI
/// properties so that they sit around the robot's tool.
///
/// Threads: the event handlers and setGuiProperties run on the GUI thread, and
/// the signals call their slots there; setMatrix (host) may come from any thread.
class RobotMatrixTransformer : public DataMatrixTransformer
{
public:
	RobotMatrixTransformer();
	~RobotMatrixTransformer() override;

	/// The host's handling, then moved with the event's matrix.
	void onMoveEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) override;
	/// The host's handling, then stopped with the event's matrix.
	void onStopEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) override;

	/// Places and sizes the handles: offsets along the tool axis ("axis"), the
	/// arrows' axial offset and which arrow lies on the tool axis, the rings' radii.
	/// The properties must not be null.
	void setGuiProperties(const std::shared_ptr<const RobotGUIProperties>& properties);

	SignalImpl<false, const Eigen::Matrix4d&> moved;
	SignalImpl<false, const Eigen::Matrix4d&> stopped;
};

}  // namespace Robotics
}  // namespace Kestrova
