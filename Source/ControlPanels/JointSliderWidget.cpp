#include "Source/ControlPanels/JointSliderWidget.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "Host/Gui/QtHelpers.h"
#include "Source/ControlPanels/Ui_JointSliderWidget.h"
#include "Source/Model/RobotJoint.h"

namespace Kestrova {
namespace Robotics {

namespace {

const double pi = 3.141592653589793;

bool isRevolute(const RobotJoint& joint)
{
	return joint.type() == RobotJoint::Type::Revolute;
}

}  // namespace

double JointSliderWidget::toDisplay(const RobotJoint& joint, double value)
{
	return isRevolute(joint) ? value * 180.0 / pi : value;
}

double JointSliderWidget::toModel(const RobotJoint& joint, double displayValue)
{
	return isRevolute(joint) ? displayValue * pi / 180.0 : displayValue;
}

JointSliderWidget::JointSliderWidget(const std::shared_ptr<const RobotJoint>& joint, int jointID, QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_JointSliderWidget>())
	, m_joint(joint)
	, m_jointID(jointID)
{
	m_ui->setupUi(this);
	// The rows stand in a scrolled page: a wheel turned while scrolling past them must not move the goal.
	QtHelpers::takeWheelOnlyWhenFocused(m_ui->horizontalSlider);
	QtHelpers::takeWheelOnlyWhenFocused(m_ui->doubleSpinBox);
	if (!m_joint)
	{
		// Nothing to edit: a row without a joint stays disabled and silent.
		setEnabled(false);
		return;
	}

	const bool revolute = isRevolute(*m_joint);
	m_ui->label_jointName->setText(QString::fromStdString(m_joint->name() + (revolute ? " (deg)" : " (mm)")));

	auto [lower, upper] = m_joint->limits();
	lower = toDisplay(*m_joint, lower);
	upper = toDisplay(*m_joint, upper);
	// The slider covers the limits; the spin box keeps them at whole units.
	m_ui->horizontalSlider->setRange(static_cast<int>(std::floor(lower)), static_cast<int>(std::ceil(upper)));
	m_ui->doubleSpinBox->setRange(lower, upper);

	if (m_joint->mimics())
		return;
	connect(m_ui->horizontalSlider, &QSlider::valueChanged, this, [this](int value) { onValueChanged(value); });
	connect(m_ui->doubleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &JointSliderWidget::onValueChanged);
}

JointSliderWidget::~JointSliderWidget()
{
	m_ui.reset();
}

std::shared_ptr<const RobotJoint> JointSliderWidget::joint() const
{
	return m_joint;
}

double JointSliderWidget::value() const
{
	const double shown = m_ui->doubleSpinBox->value();
	return m_joint ? toModel(*m_joint, shown) : shown;
}

void JointSliderWidget::setValue(double valueRad)
{
	const double shown = m_joint ? toDisplay(*m_joint, valueRad) : valueRad;
	QtHelpers::setSilent(m_ui->doubleSpinBox, shown);
	if (!std::isfinite(shown))
		return;
	// The slider clamps to its range anyway; clamping first keeps the rounding in
	// range of an int. std::lround rounds halves away from zero.
	auto* slider = m_ui->horizontalSlider;
	const double inRange = std::clamp(shown, double(slider->minimum()), double(slider->maximum()));
	QtHelpers::setSilent(slider, static_cast<int>(std::lround(inRange)));
}

void JointSliderWidget::onValueChanged(double value)
{
	const double valueRad = toModel(*m_joint, value);
	setValue(valueRad);
	Q_EMIT valueChanged(m_jointID, valueRad);
}

}  // namespace Robotics
}  // namespace Kestrova
