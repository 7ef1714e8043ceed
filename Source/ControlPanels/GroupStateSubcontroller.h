#pragma once

#include <memory>

#include <Eigen/Core>
#include <QWidget>

#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalReceiver.h"

namespace Kestrova {
namespace Robotics {

class GoalStateVisualization;
class Ui_GroupStateSubcontroller;

/// The "Group State" page of the goal panel: lists the named joint configurations
/// (SRDF group states) of the goal robot's active group and, on "Set as Goal",
/// turns the chosen one into a full joint goal: the current goal with the joints
/// the state names set to its values, converted to model units (a prismatic
/// joint's metres become millimetres).
///
/// Threads: GUI thread only (the button, init, and the goal instance's
/// active-group signal, which the panels emit there). No lock.
class GroupStateSubcontroller : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	explicit GroupStateSubcontroller(QWidget* parent = nullptr);
	~GroupStateSubcontroller() override;

	/// Binds the page to the visualization once. False, with an error logged, when
	/// called again or without a visualization or robot.
	bool init(GoalStateVisualization* visualization);

	/// One value per active joint of the model, model order and units.
	Signal<Eigen::VectorXd> jointGoalSelected;

public Q_SLOTS:
	/// "Set as Goal": emits the goal of the chosen state.
	void goToGroupState();
	/// Lists the active group's states; a group without states leaves the list as it is.
	void onGroupChanged();

private:
	std::unique_ptr<Ui_GroupStateSubcontroller> m_ui;
	GoalStateVisualization* m_visualization = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
