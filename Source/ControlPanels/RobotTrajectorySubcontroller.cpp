#include "Source/ControlPanels/RobotTrajectorySubcontroller.h"

#include "Host/Render/GlObject.h"
#include "Host/Render/ImageView3D.h"
#include "Source/ControlPanels/Ui_RobotTrajectorySubcontroller.h"

namespace Kestrova {
namespace Robotics {

RobotTrajectorySubcontroller::RobotTrajectorySubcontroller(QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_RobotTrajectorySubcontroller>())
{
	m_ui->setupUi(this);
}

RobotTrajectorySubcontroller::~RobotTrajectorySubcontroller()
{
	disconnectAll();
	for (auto& object : m_glObjects)
		if (m_view)
			m_view->removeObject(object.get());
	m_glObjects.clear();
}

// The section is a placeholder in the goal panel: what it will compute is not
// decided yet, so its operations keep everything as it is.

void RobotTrajectorySubcontroller::init(RobotStateStream*, ImageView3D*) {}

void RobotTrajectorySubcontroller::onNewData(const StreamData&) {}

void RobotTrajectorySubcontroller::onItemSelected(QListWidgetItem*) {}

void RobotTrajectorySubcontroller::onItemAdded(QListWidgetItem*) {}

void RobotTrajectorySubcontroller::onItemRemoved(int index, std::string name)
{
	if (!m_itemList)
		return;
	m_itemList->removeItem(index, name);
	updateGui();
}

void RobotTrajectorySubcontroller::updateGui() {}

void RobotTrajectorySubcontroller::updateTrajectory() {}

void RobotTrajectorySubcontroller::configure(const Properties*) {}

void RobotTrajectorySubcontroller::configuration(Properties*) const {}

void RobotTrajectorySubcontroller::setJointGoal(const Eigen::VectorXd&) {}

}  // namespace Robotics
}  // namespace Kestrova
