#pragma once

class QWidget;

namespace Kestrova {

class ImageView3D;

namespace Robotics {

class RobotStateStream;

/// The robot-specific control widget of the UR blueprint: a URRobotStreamWidget
/// for a simulated UR stream, nothing for the UR state and control streams or
/// for a stream that only carries a UR type name. The caller owns the widget.
///
/// The UR support itself has no widgets; the plug-in installs this function in
/// the UR blueprints when it registers them. GUI thread.
QWidget* createURCustomControlWidget(RobotStateStream& stream, ImageView3D* view);

}  // namespace Robotics
}  // namespace Kestrova
