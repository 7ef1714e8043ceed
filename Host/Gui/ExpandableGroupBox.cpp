/*
 * Keeps expansion in the group box's checked state. The toggled signal shows or hides the content
 * and is passed on as expandedChanged.
 */
#include "Host/Gui/ExpandableGroupBox.h"

#include <QVBoxLayout>

namespace Kestrova {

ExpandableGroupBox::ExpandableGroupBox(const QString& title, QWidget* parent)
	: QGroupBox(title, parent)
{
	auto* layout = new QVBoxLayout(this);
	layout->setContentsMargins(3, 3, 3, 3);
	setCheckable(true);
	// Starts expanded.
	setChecked(true);
	connect(this, &QGroupBox::toggled, this, [this](bool expanded) {
		applyExpanded(expanded);
		Q_EMIT expandedChanged(expanded);
	});
}

ExpandableGroupBox::~ExpandableGroupBox() = default;

void ExpandableGroupBox::setContent(QWidget* content)
{
	// Setting the same widget again must not delete it.
	if (content == m_content)
		return;
	// The QPointer is null if the old content was already deleted elsewhere, so this delete is
	// then a no-op.
	delete m_content;
	m_content = content;
	if (m_content)
	{
		layout()->addWidget(m_content);
		// New content takes the box's current state.
		m_content->setVisible(isExpanded());
	}
}

void ExpandableGroupBox::setExpanded(bool expanded)
{
	// toggled fires only on a real change, so setting the current state again emits no
	// expandedChanged.
	setChecked(expanded);
}

bool ExpandableGroupBox::isExpanded() const
{
	return isChecked();
}

void ExpandableGroupBox::applyExpanded(bool expanded)
{
	if (m_content)
		m_content->setVisible(expanded);
}

}  // namespace Kestrova
