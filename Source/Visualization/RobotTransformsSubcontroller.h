#pragma once

#include <Eigen/Core>
#include <QWidget>

#include "Host/Signals/SignalReceiver.h"

class QGroupBox;

namespace Kestrova {

class TransformationMatrixWidget;

namespace Robotics {

class RobotStateStream;

/// The "Transforms" section of a robot stream's panel: two transform editors,
/// "Registration" for the robot base in the world (the instance's world_T_base
/// and the stream's data matrix, kept equal) and "TCP" for the flange-to-effector
/// transform (through the stream's "PlanningFrameInterface"), both millimetres.
/// The values are read when the panel is built and again by updateTransforms.
///
/// The stream must outlive the panel. A stream without robot instance gives a
/// panel whose editors show the identity and change nothing.
///
/// Threads: GUI thread only. The edits emit the instance's change signals
/// synchronously, so their listeners run inside the edit handlers.
class RobotTransformsSubcontroller : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	explicit RobotTransformsSubcontroller(RobotStateStream* stream, QWidget* parent = nullptr);
	~RobotTransformsSubcontroller() override;

	/// Reads both transforms from the stream again and shows them.
	void updateTransforms();

	TransformationMatrixWidget* registrationEditor() const { return m_registration; }
	TransformationMatrixWidget* tcpEditor() const { return m_tcp; }

private:
	void onRegistrationEdited(const Eigen::Matrix4d& world_T_base);
	void onTcpEdited(const Eigen::Matrix4d& flange_T_effector);

	RobotStateStream* m_stream;
	TransformationMatrixWidget* m_registration = nullptr;
	TransformationMatrixWidget* m_tcp = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
