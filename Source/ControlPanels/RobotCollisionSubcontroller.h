#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "Host/Config/Configurable.h"
#include "Host/Signals/SignalReceiver.h"
#include "Source/Runtime/RobotControlInterfaces.h"

class QComboBox;
class QPushButton;

namespace Kestrova {
namespace Robotics {

/// Lets the user pick the robot's collision-detection preset ("Off", "Careful",
/// "Compliant") and apply it with "Apply" through the stream's collision
/// interface. Choosing in the combo box alone changes nothing on the robot.
/// It declares no parameters, so its configuration is empty.
///
/// Threads: built, used and destroyed on the GUI thread only; no lock.
class RobotCollisionSubcontroller : public QWidget, public SignalReceiver, public Configurable
{
	Q_OBJECT

public:
	/// The presets and their texts, in lookup order.
	static const std::vector<std::pair<CollisionDetectionPreset, std::string>> collisionModeNames;

	/// collisionInterface may be null (the stream offers none); it is not owned
	/// and must outlive the panel.
	RobotCollisionSubcontroller(CollisionDetectionPresetInterface* collisionInterface, QWidget* parent = nullptr);
	~RobotCollisionSubcontroller() override;

	/// The text of the first entry with that preset; "Careful" when none has it.
	static QString collisionMode2String(CollisionDetectionPreset preset);
	/// The preset of the first entry whose text equals the text exactly; Careful
	/// for any other text.
	static CollisionDetectionPreset string2CollisionMode(const QString& text);

	/// Shows the preset in the combo box and applies it, as if the user had
	/// chosen it and pressed "Apply".
	void setCollisionMode(CollisionDetectionPreset preset);

	QComboBox* comboBox() const { return m_comboBox; }
	QPushButton* applyButton() const { return m_applyButton; }

public Q_SLOTS:
	/// Activates the preset named by the text on the robot; on success it
	/// becomes the interface's active preset. Failures are logged.
	void onChooseCollisionSetting(const QString& text);

private:
	CollisionDetectionPresetInterface* m_interface;
	QComboBox* m_comboBox = nullptr;
	QPushButton* m_applyButton = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
