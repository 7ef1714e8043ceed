#pragma once

#include <memory>

#include <QWidget>

namespace Kestrova {
namespace Robotics {

class RobotJoint;
class Ui_JointSliderWidget;

/// One row of the joint goal page: the joint's name and unit, a slider and a spin
/// box that follow each other. Values outside the widget are in model units
/// (radians for revolute joints, millimetres for prismatic ones); on screen a
/// revolute joint is shown in whole degrees. Every user change of either control
/// is reported once through valueChanged with the row's index; values given
/// through setValue are shown without any signal. A row of a joint that mimics
/// another never reports.
///
/// Threads: GUI thread only.
class JointSliderWidget : public QWidget
{
	Q_OBJECT

public:
	/// The owner calls setValue right after construction; the controls start at no particular value.
	JointSliderWidget(const std::shared_ptr<const RobotJoint>& joint, int jointID, QWidget* parent = nullptr);
	~JointSliderWidget() override;

	std::shared_ptr<const RobotJoint> joint() const;
	int jointID() const { return m_jointID; }
	/// The spin box's value in model units: whole degrees (in radians) or whole millimetres.
	double value() const;
	/// Shows a model-unit value; neither control nor the row emits anything.
	void setValue(double valueRad);

	/// Model value to display value and back (degrees for revolute joints).
	static double toDisplay(const RobotJoint& joint, double value);
	static double toModel(const RobotJoint& joint, double displayValue);

Q_SIGNALS:
	void valueChanged(int jointID, double valueRad);

private Q_SLOTS:
	/// A control's new value in the display unit.
	void onValueChanged(double value);

private:
	std::unique_ptr<Ui_JointSliderWidget> m_ui;
	std::shared_ptr<const RobotJoint> m_joint;
	int m_jointID;
};

}  // namespace Robotics
}  // namespace Kestrova
