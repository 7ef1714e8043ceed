#pragma once

#include <QGroupBox>
#include <QPointer>

namespace Kestrova {

/// A titled section whose content the user folds away and back with the check
/// box in its title (checked = expanded). It holds one content widget, which it
/// owns (setContent).
///
/// Threads: GUI thread.
class ExpandableGroupBox : public QGroupBox
{
	Q_OBJECT

public:
	explicit ExpandableGroupBox(const QString& title = QString(), QWidget* parent = nullptr);
	~ExpandableGroupBox() override;

	/// Replaces the content (the previous one is deleted); null leaves it empty.
	void setContent(QWidget* content);
	QWidget* content() const { return m_content; }

	void setExpanded(bool expanded);
	bool isExpanded() const;

Q_SIGNALS:
	void expandedChanged(bool expanded);

private:
	void applyExpanded(bool expanded);

	QPointer<QWidget> m_content;
};

}  // namespace Kestrova
