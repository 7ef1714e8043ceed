/*
 * Form that mirrors one MarkerConfiguration: a type combo box, column and row spin boxes and a
 * cell size in millimetres. init() copies a configuration's values into the controls and then
 * attaches it; from then on each change of any control writes all four controls back into that
 * object. With no configuration attached, edits stay in the controls only.
 */
#include "Host/Gui/MarkerConfigurationWidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>

#include "Host/Vision/MarkerConfiguration.h"

namespace Kestrova {

MarkerConfigurationWidget::MarkerConfigurationWidget(QWidget* parent)
	: QWidget(parent)
	, m_type(new QComboBox(this))
	, m_width(new QSpinBox(this))
	, m_height(new QSpinBox(this))
	, m_cellSize(new QDoubleSpinBox(this))
{
	// The combo index is cast to and from MarkerConfiguration::Type, so the item order must follow
	// that enum's values.
	m_type->addItems({tr("Chessboard"), tr("Circle board")});
	// Spin boxes clamp: a configuration value outside these ranges is shown clamped and written
	// back clamped on the next edit.
	m_width->setRange(2, 100);
	m_height->setRange(2, 100);
	m_cellSize->setRange(0.1, 1000.0);
	m_cellSize->setSuffix(" mm");
	auto* form = new QFormLayout(this);
	form->addRow(tr("Type"), m_type);
	form->addRow(tr("Columns"), m_width);
	form->addRow(tr("Rows"), m_height);
	form->addRow(tr("Cell size"), m_cellSize);
	connect(m_type, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { writeBack(); });
	connect(m_width, qOverload<int>(&QSpinBox::valueChanged), this, [this] { writeBack(); });
	connect(m_height, qOverload<int>(&QSpinBox::valueChanged), this, [this] { writeBack(); });
	connect(m_cellSize, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { writeBack(); });
}

void MarkerConfigurationWidget::init(MarkerConfiguration* configuration)
{
	// Detached while the controls are set, so the change signals that setValue triggers do not
	// write a half-updated state into either the old or the new configuration.
	m_configuration = nullptr;
	// A null configuration leaves the widget detached: edits go nowhere.
	if (!configuration)
		return;
	m_type->setCurrentIndex(static_cast<int>(configuration->type));
	m_width->setValue(configuration->gridWidth);
	m_height->setValue(configuration->gridHeight);
	m_cellSize->setValue(configuration->cellSizeMm);
	m_configuration = configuration;
}

void MarkerConfigurationWidget::writeBack()
{
	if (!m_configuration)
		return;
	// Writes every field, not just the changed one, so the object always matches the controls.
	m_configuration->type = static_cast<MarkerConfiguration::Type>(m_type->currentIndex());
	m_configuration->gridWidth = m_width->value();
	m_configuration->gridHeight = m_height->value();
	m_configuration->cellSizeMm = m_cellSize->value();
}

}  // namespace Kestrova
