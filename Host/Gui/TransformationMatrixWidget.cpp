/*
 * Keeps one 4 x 4 matrix, m_matrix, as the single source of truth, with three views of it: twelve
 * entry spin boxes, six translation and angle spin boxes, and a text field. Every user edit builds
 * a new matrix from m_matrix plus the one changed value. That matrix goes through
 * acceptUserMatrix, which stores it, redraws all views with showMatrix and emits matrixChanged;
 * setMatrix stores and redraws without emitting. showMatrix blocks each spin box's signals while
 * setting it, so redrawing never feeds back into the edit handlers. The angles are derived again
 * from the rotation block on every redraw, using the chosen convention.
 */
#include "Host/Gui/TransformationMatrixWidget.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Kestrova {

namespace {

// Turns radians into degrees, e.g. pi/2 × 57.2958 = 90.
constexpr double degreesPerRadian = 180.0 / M_PI;

// The range is symmetric, [-range, range]; a read-only box, or one made with arrows false, shows
// no buttons.
QDoubleSpinBox* makeSpinBox(double range, int decimals, const QString& suffix, bool editable, bool arrows, QWidget* parent)
{
	auto* box = new QDoubleSpinBox(parent);
	box->setRange(-range, range);
	box->setDecimals(decimals);
	box->setSuffix(suffix);
	box->setReadOnly(!editable);
	box->setButtonSymbols(editable && arrows ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
	// Reports once per finished edit or arrow step, not on every keystroke.
	box->setKeyboardTracking(false);
	// Wide enough for every digit the box shows.
	const QString widest = QString("-%1.%2").arg(QString(range >= 1000.0 ? 5 : 1, '0'), QString(decimals, '0')) + suffix;
	// Example: range 1e6, 3 decimals and suffix " mm" give "-00000.000 mm"; range 1.0 with 6
	// decimals gives "-0.000000". The text width gets 28 pixels more with arrows, 12 without.
	box->setMinimumWidth(box->fontMetrics().horizontalAdvance(widest) + (arrows ? 28 : 12));
	return box;
}

}  // namespace

// All three pages are built before showMatrix runs, because showMatrix writes into every editor
// and needs none of them null; the buttons go below the tabs.
TransformationMatrixWidget::TransformationMatrixWidget(const Eigen::Matrix4d& matrix, QWidget* parent, int convention,
	const QString& from, const QString& to, Types types, Options options)
	: QWidget(parent)
	, m_matrix(matrix)
	, m_convention(convention == 1 ? 1 : 0)
{
	const bool editable = options.testFlag(Option::Editable);
	auto* layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	if (options.testFlag(Option::FrameNames))
	{
		m_caption = new QLabel(QString("%1 \u2192 %2").arg(from, to), this);
		layout->addWidget(m_caption);
	}
	m_tabs = new QTabWidget(this);
	layout->addWidget(m_tabs);
	// Every page is made, so that every editor exists; the types choose the tabs shown.
	addPage(makeMatrixPage(editable), types.testFlag(Type::Matrix), tr("Matrix"));
	addPage(makeParameterPage(editable), types.testFlag(Type::Parameters), tr("Parameters"));
	addPage(makeTextPage(editable), types.testFlag(Type::Text), tr("Text"));
	addButtons(*layout, options, editable);
	showMatrix();
}

void TransformationMatrixWidget::addPage(QWidget* page, bool shown, const QString& title)
{
	if (shown)
		m_tabs->addTab(page, title);
	else
	{
		// Owned by the widget all the same, so that it goes with it.
		page->setParent(this);
		// A child left without a tab would otherwise be shown with its parent, drawn over the
		// widget's top-left corner.
		page->hide();
	}
}

// The page is made without a parent; addPage gives it one, either the tab widget or this widget.
QWidget* TransformationMatrixWidget::makeMatrixPage(bool editable)
{
	// Three editable rows and the fixed last row.
	auto* page = new QWidget;
	auto* grid = new QGridLayout(page);
	grid->setContentsMargins(2, 2, 2, 2);
	grid->setSpacing(2);
	for (int row = 0; row < 3; ++row)
		for (int column = 0; column < 4; ++column)
		{
			// Column 3 is the translation (±1e6 mm, 3 decimals); the rotation entries use [-1, 1]
			// with 6 decimals.
			const bool translation = column == 3;
			// Entries are typed rather than stepped.
			QDoubleSpinBox* box = makeSpinBox(translation ? 1e6 : 1.0, translation ? 3 : 6, QString(), editable, false, page);
			if (!translation)
				box->setSingleStep(0.01);
			// Row-major slot, e.g. row 2, column 3 goes to index 11.
			m_entries[static_cast<size_t>(row * 4 + column)] = box;
			grid->addWidget(box, row, column);
			// Row and column are captured by value, so each box reports its own cell.
			connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
				[this, row, column](double value) { onEntryEdited(row, column, value); });
		}
	// The last row is plain labels "0 0 0 1": it is never edited and has no slot in m_entries.
	for (int column = 0; column < 4; ++column)
		grid->addWidget(new QLabel(column == 3 ? "1" : "0", page), 3, column, Qt::AlignCenter);
	return page;
}

QWidget* TransformationMatrixWidget::makeParameterPage(bool editable)
{
	// Translation (mm) and angles (degrees).
	auto* page = new QWidget;
	auto* grid = new QGridLayout(page);
	grid->setContentsMargins(2, 2, 2, 2);
	const char* names[] = {"X", "Y", "Z"};
	for (int i = 0; i < 3; ++i)
	{
		grid->addWidget(new QLabel(QString("T%1").arg(names[i]), page), i, 0);
		// Slots 0 to 2 hold the translations and slots 3 to 5 the angles, so RY sits at index 4.
		m_parameters[static_cast<size_t>(i)] = makeSpinBox(1e6, 3, " mm", editable, true, page);
		grid->addWidget(m_parameters[static_cast<size_t>(i)], i, 1);
		grid->addWidget(new QLabel(QString("R%1").arg(names[i]), page), i, 2);
		m_parameters[static_cast<size_t>(i + 3)] = makeSpinBox(360.0, 3, QString::fromUtf8(" \u00b0"), editable, true, page);
		grid->addWidget(m_parameters[static_cast<size_t>(i + 3)], i, 3);
	}
	// Connected once all six boxes exist; index picks the parameter that onParameterEdited
	// changes.
	for (int index = 0; index < 6; ++index)
		connect(m_parameters[static_cast<size_t>(index)], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
			[this, index](double value) { onParameterEdited(index, value); });
	return page;
}

QWidget* TransformationMatrixWidget::makeTextPage(bool editable)
{
	// Sixteen numbers, applied with a button.
	auto* page = new QWidget;
	auto* layout = new QVBoxLayout(page);
	layout->setContentsMargins(2, 2, 2, 2);
	m_text = new QPlainTextEdit(page);
	m_text->setReadOnly(!editable);
	layout->addWidget(m_text);
	if (editable)
	{
		// Only an editable widget gets Apply; read-only text cannot be applied.
		auto* apply = new QPushButton(tr("Apply"), page);
		layout->addWidget(apply);
		connect(apply, &QPushButton::clicked, this, [this] { onTextApplied(); });
	}
	return page;
}

void TransformationMatrixWidget::addButtons(QVBoxLayout& layout, Options options, bool editable)
{
	auto* buttons = new QHBoxLayout;
	auto addButton = [&](Option option, const QString& text, void (TransformationMatrixWidget::*slot)()) {
		// Copy never changes the matrix, so it appears on read-only widgets too; Reset, Invert and
		// Paste also need Editable.
		const bool changes = option != Option::Copy;
		if (!options.testFlag(option) || (changes && !editable))
			return;
		auto* button = new QPushButton(text, this);
		// The name comes from the shown text, e.g. "Reset" gives "pushButton_reset".
		button->setObjectName(QString("pushButton_%1").arg(text.toLower()));
		buttons->addWidget(button);
		connect(button, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
	};
	addButton(Option::Reset, tr("Reset"), &TransformationMatrixWidget::onReset);
	addButton(Option::Invert, tr("Invert"), &TransformationMatrixWidget::onInvert);
	addButton(Option::Copy, tr("Copy"), &TransformationMatrixWidget::onCopy);
	addButton(Option::Paste, tr("Paste"), &TransformationMatrixWidget::onPaste);
	// With no buttons the row is deleted; it was never given a parent, so nothing else would free
	// it.
	if (buttons->count() > 0)
		layout.addLayout(buttons);
	else
		delete buttons;
}

TransformationMatrixWidget::~TransformationMatrixWidget() = default;

void TransformationMatrixWidget::setMatrix(const Eigen::Matrix4d& matrix)
{
	m_matrix = matrix;
	showMatrix();
}

// Only the three editable rows have editors; any other row or column returns null.
QDoubleSpinBox* TransformationMatrixWidget::entryEditor(int row, int column) const
{
	if (row < 0 || row > 2 || column < 0 || column > 3)
		return nullptr;
	return m_entries[static_cast<size_t>(row * 4 + column)];
}

QDoubleSpinBox* TransformationMatrixWidget::parameterEditor(int index) const
{
	return index >= 0 && index < 6 ? m_parameters[static_cast<size_t>(index)] : nullptr;
}

// 17 significant digits let each double come back unchanged through fromText.
QString TransformationMatrixWidget::toText(const Eigen::Matrix4d& matrix)
{
	QStringList rows;
	for (int row = 0; row < 4; ++row)
	{
		QStringList values;
		for (int column = 0; column < 4; ++column)
			values << QString::number(matrix(row, column), 'g', 17);
		rows << values.join(' ');
	}
	return rows.join('\n');
}

bool TransformationMatrixWidget::fromText(const QString& text, Eigen::Matrix4d& matrix)
{
	// Any run of whitespace, commas or semicolons separates the numbers, e.g. "1,0;0 0" gives four
	// words; empty parts are skipped.
	const QStringList words = text.split(QRegularExpression("[\\s,;]+"), Qt::SkipEmptyParts);
	if (words.size() != 16)
		return false;
	Eigen::Matrix4d parsed;
	for (int i = 0; i < 16; ++i)
	{
		bool ok = false;
		// Row-major: word i goes to (i / 4, i % 4), e.g. i = 7 goes to (1, 3).
		parsed(i / 4, i % 4) = words[i].toDouble(&ok);
		// Non-numbers and non-finite values are refused; `matrix` is written only after all
		// sixteen numbers pass.
		if (!ok || !std::isfinite(parsed(i / 4, i % 4)))
			return false;
	}
	matrix = parsed;
	return true;
}

void TransformationMatrixWidget::onEntryEdited(int row, int column, double value)
{
	// Only the edited entry changes: the others keep their full precision.
	Eigen::Matrix4d edited = m_matrix;
	edited(row, column) = value;
	acceptUserMatrix(edited);
}

void TransformationMatrixWidget::onParameterEdited(int index, double value)
{
	// The other five parameters come from the matrix itself, not from the
	// rounded numbers on screen.
	Eigen::Matrix4d edited = m_matrix;
	// Translation parameters 0 to 2 map to rows 0 to 2 of column 3; the rotation block stays as it
	// is.
	if (index < 3)
		edited(index, 3) = value;
	else
	{
		// The angles are rebuilt from the stored rotation, one is replaced and the block is
		// rebuilt, e.g. setting RZ (index 5) to 90 puts pi/2 in angles[2].
		Eigen::Vector3d angles = anglesFromRotation(m_matrix.topLeftCorner<3, 3>());
		angles[index - 3] = value / degreesPerRadian;
		edited.topLeftCorner<3, 3>() = rotationFromAngles(angles);
	}
	acceptUserMatrix(edited);
}

void TransformationMatrixWidget::onTextApplied()
{
	Eigen::Matrix4d edited;
	// Text that does not parse is overwritten with the current matrix, undoing the typing, and
	// nothing is emitted.
	if (fromText(m_text->toPlainText(), edited))
		acceptUserMatrix(edited);
	else
		showMatrix();
}

void TransformationMatrixWidget::onReset()
{
	acceptUserMatrix(Eigen::Matrix4d::Identity());
}

void TransformationMatrixWidget::onInvert()
{
	Eigen::Isometry3d transform(m_matrix);
	// The inverse assumes a rigid transform: the rotation is transposed and the translation
	// becomes -R^T t, e.g. pure translation (10, 0, 0) gives (-10, 0, 0).
	acceptUserMatrix(transform.inverse(Eigen::Isometry).matrix());
}

void TransformationMatrixWidget::onCopy()
{
	if (QClipboard* clipboard = QApplication::clipboard())
		clipboard->setText(toText(m_matrix));
}

void TransformationMatrixWidget::onPaste()
{
	Eigen::Matrix4d pasted;
	// Clipboard text that does not parse changes nothing and emits nothing.
	if (QClipboard* clipboard = QApplication::clipboard(); clipboard && fromText(clipboard->text(), pasted))
		acceptUserMatrix(pasted);
}

void TransformationMatrixWidget::acceptUserMatrix(const Eigen::Matrix4d& matrix)
{
	m_matrix = matrix;
	showMatrix();
	// Emitted after the redraw, so receivers that read matrix() or the editors see the new value.
	Q_EMIT matrixChanged(m_matrix);
}

void TransformationMatrixWidget::showMatrix()
{
	for (int row = 0; row < 3; ++row)
		for (int column = 0; column < 4; ++column)
		{
			QDoubleSpinBox* box = m_entries[static_cast<size_t>(row * 4 + column)];
			const QSignalBlocker blocker(box);
			box->setValue(m_matrix(row, column));
		}
	// Computed once per redraw; the spin boxes round to their decimals, while m_matrix keeps full
	// precision.
	const Eigen::Vector3d angles = anglesFromRotation(m_matrix.topLeftCorner<3, 3>()) * degreesPerRadian;
	for (int i = 0; i < 3; ++i)
	{
		const QSignalBlocker translation(m_parameters[static_cast<size_t>(i)]);
		m_parameters[static_cast<size_t>(i)]->setValue(m_matrix(i, 3));
		const QSignalBlocker angle(m_parameters[static_cast<size_t>(i + 3)]);
		m_parameters[static_cast<size_t>(i + 3)]->setValue(angles[i]);
	}
	// The text has no signal connected, so setting it triggers no handler; only Apply reads it.
	m_text->setPlainText(toText(m_matrix));
}

// Convention 1 multiplies Rx * Ry * Rz, every other value Rz * Ry * Rx; angles (0, 0, pi/2) give
// the same turn about Z in both.
Eigen::Matrix3d TransformationMatrixWidget::rotationFromAngles(const Eigen::Vector3d& a) const
{
	const Eigen::Matrix3d rx = Eigen::AngleAxisd(a[0], Eigen::Vector3d::UnitX()).toRotationMatrix();
	const Eigen::Matrix3d ry = Eigen::AngleAxisd(a[1], Eigen::Vector3d::UnitY()).toRotationMatrix();
	const Eigen::Matrix3d rz = Eigen::AngleAxisd(a[2], Eigen::Vector3d::UnitZ()).toRotationMatrix();
	return m_convention == 1 ? Eigen::Matrix3d(rx * ry * rz) : Eigen::Matrix3d(rz * ry * rx);
}

// Closed-form extraction; the clamp keeps asin defined when rounding pushes an entry just past ±1.
// Example, convention 0 with Rz(90°) alone: r(1,0) = 1 and r(0,0) = 0 give c = 90°, r(2,0) = 0
// gives b = 0, and a = atan2(0, 1) = 0.
Eigen::Vector3d TransformationMatrixWidget::anglesFromRotation(const Eigen::Matrix3d& r) const
{
	// The middle angle in [-90, 90] degrees, the outer ones in (-180, 180].
	if (m_convention == 1)  // R = Rx(a) Ry(b) Rz(c)
		return Eigen::Vector3d(
			std::atan2(-r(1, 2), r(2, 2)), std::asin(std::clamp(r(0, 2), -1.0, 1.0)), std::atan2(-r(0, 1), r(0, 0)));
	// R = Rz(c) Ry(b) Rx(a)
	return Eigen::Vector3d(
		std::atan2(r(2, 1), r(2, 2)), std::asin(std::clamp(-r(2, 0), -1.0, 1.0)), std::atan2(r(1, 0), r(0, 0)));
}

}  // namespace Kestrova
