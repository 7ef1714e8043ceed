#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QWidget>

#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalReceiver.h"

namespace Kestrova {
namespace Robotics {

class GoalStateVisualization;
class JointSliderWidget;

/// A joint vector in model units: radians for revolute, millimetres for prismatic joints.
using JointPosition = Eigen::VectorXd;

/// The "Joint Position" page of the goal panel: one JointSliderWidget per active
/// joint of the goal robot's model, in the model's joint order. After every user
/// change of a row it publishes the whole joint goal through jointGoalChanged
/// (a mimic joint takes the value of the joint it mimics); goals from elsewhere
/// are shown through setJointGoal without any signal. Rows of joints outside the
/// goal robot's active group, and rows of mimic joints, are disabled.
///
/// Threads: GUI thread only (the rows' signals, the slots, setJointGoal, and the
/// goal instance's active-group signal, which the panels emit there).
class JointGoalSubcontroller : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	explicit JointGoalSubcontroller(QWidget* parent = nullptr);
	~JointGoalSubcontroller() override;

	/// Builds the rows once from the visualization's robot and goal state. False,
	/// with an error logged, when called again or without a visualization or robot.
	bool init(GoalStateVisualization* visualization);

	/// The rows, row i for joint i of the model's joint vector.
	const std::vector<std::shared_ptr<JointSliderWidget>>& rows() const { return m_rows; }

	/// The whole joint goal after a user change.
	Signal<JointPosition> jointGoalChanged;

public Q_SLOTS:
	/// Row i shows goal[i]; entries beyond the rows are ignored, rows beyond the
	/// goal keep their values. No signal.
	void setJointGoal(const Eigen::VectorXd& goal);

private Q_SLOTS:
	void onValueChanged(int jointPosition, double valueRad);
	/// Enables the rows of the goal robot's active group, except mimic joints.
	void onGroupChanged();

private:
	void buildRows();

	std::vector<std::shared_ptr<JointSliderWidget>> m_rows;
	GoalStateVisualization* m_visualization = nullptr;
	std::map<std::string, int> m_nameToRow;
};

}  // namespace Robotics
}  // namespace Kestrova
