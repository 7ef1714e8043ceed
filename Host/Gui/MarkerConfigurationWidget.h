#pragma once

#include <QWidget>

class QSpinBox;
class QDoubleSpinBox;
class QComboBox;

namespace Kestrova {

class MarkerConfiguration;

/// Edits a marker configuration in place: every change is written to the object
/// given to init(), which must outlive the widget.
class MarkerConfigurationWidget : public QWidget
{
	Q_OBJECT

public:
	explicit MarkerConfigurationWidget(QWidget* parent = nullptr);
	void init(MarkerConfiguration* configuration);
	MarkerConfiguration* configuration() const { return m_configuration; }

private:
	void writeBack();

	MarkerConfiguration* m_configuration = nullptr;
	QComboBox* m_type;
	QSpinBox* m_width;
	QSpinBox* m_height;
	QDoubleSpinBox* m_cellSize;
};

}  // namespace Kestrova
