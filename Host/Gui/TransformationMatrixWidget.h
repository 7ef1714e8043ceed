#pragma once

#include <array>

#include <Eigen/Core>
#include <QWidget>

#include "Host/Core/Flags.h"

class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace Kestrova {

/// An editor of one rigid 4 x 4 transform (millimetres), the pose of the frame
/// "to" in the frame "from". It offers the matrix entries, translation and
/// rotation angles (degrees), and the matrix as text, on tabs chosen by the type
/// flags; the option flags add editing and the buttons. Only the user's edits are
/// reported (matrixChanged); setMatrix shows a value silently.
///
/// Rotation angles: convention 0 composes R = Rz(c) * Ry(b) * Rx(a) (turns about
/// the fixed X, Y and Z axes, in that order); convention 1 composes
/// R = Rx(a) * Ry(b) * Rz(c). Other values count as 0.
///
/// Threads: GUI thread.
class TransformationMatrixWidget : public QWidget
{
	Q_OBJECT

public:
	enum class Type : int
	{
		Matrix = 0x1,  ///< the twelve upper entries
		Parameters = 0x2,  ///< translation and rotation angles
		Text = 0x4,  ///< sixteen numbers, row by row
	};
	using Types = Flags<Type>;

	enum class Option : int
	{
		Reset = 0x01,  ///< button: back to the identity
		Editable = 0x02,
		Invert = 0x04,  ///< button: the inverse transform
		Copy = 0x08,  ///< button: the matrix as text to the clipboard
		Paste = 0x10,  ///< button: a matrix from the clipboard's text
		FrameNames = 0x20,  ///< a caption "from -> to"
	};
	using Options = Flags<Option>;

	TransformationMatrixWidget(const Eigen::Matrix4d& matrix = Eigen::Matrix4d::Identity(), QWidget* parent = nullptr,
		int convention = 0, const QString& from = QString("World"), const QString& to = QString("Data"), Types types = Types(7),
		Options options = Options(255));
	~TransformationMatrixWidget() override;

	/// Shows the matrix; no matrixChanged.
	void setMatrix(const Eigen::Matrix4d& matrix);
	Eigen::Matrix4d matrix() const { return m_matrix; }

	/// The matrix as text (four rows of four numbers) and back; parsing returns
	/// false and changes nothing unless the text holds exactly sixteen numbers.
	static QString toText(const Eigen::Matrix4d& matrix);
	static bool fromText(const QString& text, Eigen::Matrix4d& matrix);

	/// The editors, for tests and for owners that style them: entry (row, column)
	/// of the upper three rows, and the six parameters (tx, ty, tz, a, b, c).
	QDoubleSpinBox* entryEditor(int row, int column) const;
	QDoubleSpinBox* parameterEditor(int index) const;

Q_SIGNALS:
	/// The user changed the transform (an entry, a parameter, the text, a button).
	void matrixChanged(const Eigen::Matrix4d& matrix);

private:
	QWidget* makeMatrixPage(bool editable);
	QWidget* makeParameterPage(bool editable);
	QWidget* makeTextPage(bool editable);
	/// A tab when shown; else the page stays hidden, its editors kept in step all the same.
	void addPage(QWidget* page, bool shown, const QString& title);
	/// The buttons the options ask for; those that change the matrix only when editable.
	void addButtons(QVBoxLayout& layout, Options options, bool editable);
	void onEntryEdited(int row, int column, double value);
	void onParameterEdited(int index, double value);
	void onTextApplied();
	void onReset();
	void onInvert();
	void onCopy();
	void onPaste();
	/// Takes a matrix edited by the user: shows it and reports it.
	void acceptUserMatrix(const Eigen::Matrix4d& matrix);
	void showMatrix();
	Eigen::Matrix3d rotationFromAngles(const Eigen::Vector3d& anglesRad) const;
	Eigen::Vector3d anglesFromRotation(const Eigen::Matrix3d& rotation) const;

	Eigen::Matrix4d m_matrix;
	int m_convention;
	QTabWidget* m_tabs = nullptr;
	std::array<QDoubleSpinBox*, 12> m_entries{};
	std::array<QDoubleSpinBox*, 6> m_parameters{};
	QPlainTextEdit* m_text = nullptr;
	QLabel* m_caption = nullptr;
};

}  // namespace Kestrova
