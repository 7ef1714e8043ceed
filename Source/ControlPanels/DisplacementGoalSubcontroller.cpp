/*
 * Turns the displacement page's frame and axis combo boxes and its two spin boxes into a
 * Displacement record. Any change of a control rebuilds the record from every control and emits
 * it, so each emitted record is complete.
 */
#include "Source/ControlPanels/DisplacementGoalSubcontroller.h"

#include <QComboBox>
#include <QDoubleSpinBox>

#include "Source/ControlPanels/Ui_DisplacementGoalSubcontroller.h"

namespace Kestrova {
namespace Robotics {

namespace {

const double pi = 3.141592653589793;

Eigen::Vector3d unitAxis(int index)
{
	Eigen::Vector3d axis = Eigen::Vector3d::Zero();
	// An index outside 0..2, such as -1 from an empty combo box, falls back to the x axis.
	axis[index >= 0 && index < 3 ? index : 0] = 1.0;
	return axis;
}

}  // namespace

DisplacementGoalSubcontroller::DisplacementGoalSubcontroller(QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_DisplacementGoalSubcontroller>())
{
	m_ui->setupUi(this);
	auto changed = [this] { onDisplacementChanged(); };
	for (QComboBox* combo :
		{m_ui->comboBox_transl_frame, m_ui->comboBox_transl_axis, m_ui->comboBox_rot_frame, m_ui->comboBox_rot_axis})
		connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, changed);
	for (QDoubleSpinBox* spinBox : {m_ui->doubleSpinBox_transl_mm, m_ui->doubleSpinBox_rot_deg})
		connect(spinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, changed);
}

DisplacementGoalSubcontroller::~DisplacementGoalSubcontroller() = default;

void DisplacementGoalSubcontroller::onDisplacementChanged() const
{
	const double amountMm = m_ui->doubleSpinBox_transl_mm->value();
	// Degrees to radians: 90 becomes about 1.5708.
	const double angleRad = m_ui->doubleSpinBox_rot_deg->value() * pi / 180.0;

	Displacement displacement;
	displacement.transform.linear() = Eigen::AngleAxisd(angleRad, unitAxis(m_ui->comboBox_rot_axis->currentIndex())).matrix();
	displacement.transform.translation() = amountMm * unitAxis(m_ui->comboBox_transl_axis->currentIndex());
	// Combo indices are cast straight to ReferenceFrame, so the combo entries must follow the
	// enum's order.
	displacement.translationFrame = static_cast<ReferenceFrame>(m_ui->comboBox_transl_frame->currentIndex());
	displacement.rotationFrame = static_cast<ReferenceFrame>(m_ui->comboBox_rot_frame->currentIndex());
	displacementChanged.emitSignal(displacement);
}

}  // namespace Robotics
}  // namespace Kestrova
