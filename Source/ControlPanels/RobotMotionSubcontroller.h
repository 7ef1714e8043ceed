#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalConnection.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"
#include "Source/Runtime/RobotControlInterfaces.h"

class QTimer;

namespace Kestrova {
namespace Robotics {

class RobotCollisionSubcontroller;
class RobotGoalSubcontroller;
class RobotStateStream;
class Ui_RobotMotionSubcontroller;

/// The "Control" panel of one robot stream: speeds and accelerations, the
/// controller configuration, "Go!" to move to the goal panel's goal, "STOP",
/// "Clear Errors", and on a simulated robot "Set Joint Position" and the lock of
/// the current position to the goal. It shows the robot's status (Ready,
/// Moving, Error, Not Enabled) every 500 ms and at each motion start and end.
/// Everything it does to the robot goes through the stream's control
/// interfaces, looked up by name each time they are needed.
///
/// Threads: built, used and destroyed on the GUI thread, which also runs the
/// goal panel's goalChanged and the goal robot's active-group signal. The status
/// interface's motion signals arrive on the driver's motion thread: the panel
/// re-emits motionStarted and motionFinished there and hands its refresh to the
/// GUI thread, both through m_handOver, which the destructor closes first (it
/// waits for a relay in flight), so no callback and no refresh reaches a
/// destroyed panel.
class RobotMotionSubcontroller : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	/// stream, goalPanel and collisionPanel are not owned and outlive the panel;
	/// collisionPanel may be null.
	RobotMotionSubcontroller(RobotStateStream* stream, RobotGoalSubcontroller* goalPanel,
		RobotCollisionSubcontroller* collisionPanel, QWidget* parent = nullptr);
	~RobotMotionSubcontroller() override;

	/// Refreshes the buttons and the status label from the status interface.
	void updateGUI();
	/// One "Control Mode" tab per offered controller configuration.
	void populateControllerWidgets();

	/// What the last start of a motion by "Go!" returned (empty when it was
	/// refused or nothing was started yet); the panel itself never waits on it.
	const MotionResult& lastMotionResult() const { return m_lastMotionResult; }

	/// Re-emitted from the status interface on the driver's motion thread.
	Signal<> motionStarted;
	Signal<> motionFinished;

public Q_SLOTS:
	/// Simulated streams: the robot jumps to the goal's joint positions.
	void onSetJointPositions();
	/// While checked, every goal change moves the simulated robot to the goal.
	void onToggleLockCurrentToGoal(bool checked);
	void onClearError();
	void onStop();
	/// "Go!": starts a motion to the goal panel's current goal.
	void onExecute();

private:
	/// The speeds and accelerations of one interpolation tab, angles in radians.
	RateLimits cartesianLimits() const;
	RateLimits jointLimits() const;
	void activateChosenController();
	/// False, with an error logged, when a limit the motion needs is not positive.
	bool limitsUsable(const RateLimits& limits, bool jointTab, const std::string& tabName) const;

	RobotStateStream* m_stream;
	RobotGoalSubcontroller* m_goalPanel;
	RobotCollisionSubcontroller* m_collisionPanel;
	std::unique_ptr<Ui_RobotMotionSubcontroller> m_ui;
	/// Empty while the current position is not locked to the goal.
	std::shared_ptr<SignalConnection> m_lockConnection;
	std::shared_ptr<SignalConnection> m_activeGroupConnection;
	QTimer* m_timer = nullptr;
	MotionResult m_lastMotionResult;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
