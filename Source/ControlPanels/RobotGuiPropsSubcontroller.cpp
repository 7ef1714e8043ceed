#include "Source/ControlPanels/RobotGuiPropsSubcontroller.h"

#include <QGroupBox>
#include <QSpinBox>

#include "Host/Gui/QtHelpers.h"
#include "Source/ControlPanels/Ui_RobotGuiPropsSubcontroller.h"
#include "Source/Model/RobotGUIProperties.h"

namespace Kestrova {
namespace Robotics {

RobotGuiPropsSubcontroller::RobotGuiPropsSubcontroller(QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_RobotGuiPropsSubcontroller>())
{
	m_ui->setupUi(this);
	QtHelpers::makeExpandable(m_ui->groupBox_guiProps);
	m_ui->groupBox_guiProps->setChecked(false);
	for (QSpinBox* spinBox : {m_ui->spinBox_axis, m_ui->spinBox_transOffset, m_ui->spinBox_transAxialOffset,
			 m_ui->spinBox_rotOffset, m_ui->spinBox_radius, m_ui->spinBox_radiusDelta})
		connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &RobotGuiPropsSubcontroller::guiPropsChanged);
}

RobotGuiPropsSubcontroller::~RobotGuiPropsSubcontroller() = default;

void RobotGuiPropsSubcontroller::setGuiProperties(const std::shared_ptr<const RobotGUIProperties>& properties)
{
	if (!properties)
		return;
	QtHelpers::setSilent(m_ui->spinBox_axis, properties->axis.value());
	QtHelpers::setSilent(m_ui->spinBox_transOffset, properties->transOffset.value());
	QtHelpers::setSilent(m_ui->spinBox_transAxialOffset, properties->transAxialOffset.value());
	QtHelpers::setSilent(m_ui->spinBox_rotOffset, properties->rotOffset.value());
	QtHelpers::setSilent(m_ui->spinBox_radius, properties->radius.value());
	QtHelpers::setSilent(m_ui->spinBox_radiusDelta, properties->radiusDelta.value());
}

std::shared_ptr<RobotGUIProperties> RobotGuiPropsSubcontroller::guiProperties() const
{
	auto properties = std::make_shared<RobotGUIProperties>();
	properties->axis = m_ui->spinBox_axis->value();
	properties->transOffset = m_ui->spinBox_transOffset->value();
	properties->transAxialOffset = m_ui->spinBox_transAxialOffset->value();
	properties->rotOffset = m_ui->spinBox_rotOffset->value();
	properties->radius = m_ui->spinBox_radius->value();
	properties->radiusDelta = m_ui->spinBox_radiusDelta->value();
	return properties;
}

}  // namespace Robotics
}  // namespace Kestrova
