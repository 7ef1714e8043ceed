/*
 * Builds the Cartesian goal editor: an editable transform widget placed in the form's holder.
 * Matrix edits are forwarded as isometries and the sample button as a bare request, while
 * setMatrix only writes into the widget.
 */
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "Host/Gui/TransformationMatrixWidget.h"
#include "Source/ControlPanels/Ui_CartesianGoalSubcontroller.h"

namespace Kestrova {
namespace Robotics {

CartesianGoalSubcontroller::CartesianGoalSubcontroller(QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_CartesianGoalSubcontroller>())
{
	m_ui->setupUi(this);
	using Type = TransformationMatrixWidget::Type;
	using Option = TransformationMatrixWidget::Option;
	// Entries and parameters, editable, without buttons.
	m_matrixWidget = std::make_unique<TransformationMatrixWidget>(Eigen::Matrix4d::Identity(), this, 0, QStringLiteral("Current"),
		QStringLiteral("Goal"), TransformationMatrixWidget::Types(Type::Matrix) | Type::Parameters,
		TransformationMatrixWidget::Options(Option::Editable));
	m_ui->widgetHolder_transformation->addWidget(m_matrixWidget.get());

	connect(m_matrixWidget.get(), &TransformationMatrixWidget::matrixChanged, this,
		[this](const Eigen::Matrix4d& matrix) { goalMatrixChanged.emitSignal(Eigen::Isometry3d(matrix)); });
	// The click carries no pose; the receiver supplies what "current" means.
	connect(m_ui->pushButton_sampleTargetPose, &QPushButton::clicked, this, [this] { setToCurrentRequested.emitSignal(); });
	// The teaching buttons are placeholders: no teaching mode exists yet.
}

CartesianGoalSubcontroller::~CartesianGoalSubcontroller()
{
	disconnectAll();
	// The widget is also a Qt child, so deleting it here, before the QWidget base destructor runs,
	// removes it from the child list and it is deleted only once.
	m_matrixWidget.reset();
	m_ui.reset();
}

void CartesianGoalSubcontroller::setMatrix(const Eigen::Isometry3d& ref_T_endpoint)
{
	m_matrixWidget->setMatrix(ref_T_endpoint.matrix());
}

}  // namespace Robotics
}  // namespace Kestrova
