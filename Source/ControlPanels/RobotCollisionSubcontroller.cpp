/*
 * Builds a label, a combo box and an "Apply" button in a vertical layout and maps presets to their
 * texts through the collisionModeNames table. Pressing "Apply" reads the combo box text, turns it
 * into a preset and hands it to the collision interface; setCollisionMode takes the same path from
 * code. Texts and presets that the table lacks fall back to Careful in both directions.
 */
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace Robotics {

const std::vector<std::pair<CollisionDetectionPreset, std::string>> RobotCollisionSubcontroller::collisionModeNames = {
	{CollisionDetectionPreset::Careful, "Careful"},
	{CollisionDetectionPreset::Compliant, "Compliant"},
	{CollisionDetectionPreset::Off, "Off"},
};

RobotCollisionSubcontroller::RobotCollisionSubcontroller(CollisionDetectionPresetInterface* collisionInterface, QWidget* parent)
	: QWidget(parent)
	, m_interface(collisionInterface)
{
	auto* layout = new QVBoxLayout(this);
	layout->addWidget(new QLabel(QStringLiteral("Collision Detection Preset"), this));
	m_comboBox = new QComboBox(this);
	// These texts must equal the table's strings exactly; string2CollisionMode turns any other
	// text into Careful.
	m_comboBox->addItems({QStringLiteral("Off"), QStringLiteral("Careful"), QStringLiteral("Compliant")});
	layout->addWidget(m_comboBox);
	m_applyButton = new QPushButton(QStringLiteral("Apply"), this);
	layout->addWidget(m_applyButton);

	// Without an interface the combo box stays on its first item, "Off".
	if (m_interface)
		m_comboBox->setCurrentText(collisionMode2String(m_interface->activeCollisionSetting()));

	// The preset is read when the button is pressed, not when the combo box changes.
	connect(
		m_applyButton, &QPushButton::clicked, m_applyButton, [this] { onChooseCollisionSetting(m_comboBox->currentText()); },
		Qt::DirectConnection);
}

RobotCollisionSubcontroller::~RobotCollisionSubcontroller()
{
	disconnectAll();
}

QString RobotCollisionSubcontroller::collisionMode2String(CollisionDetectionPreset preset)
{
	for (const auto& [entry, text] : collisionModeNames)
		if (entry == preset)
			return QString::fromStdString(text);
	// Reached only for a preset that has no entry in collisionModeNames.
	return QStringLiteral("Careful");
}

CollisionDetectionPreset RobotCollisionSubcontroller::string2CollisionMode(const QString& text)
{
	// The comparison is exact and case-sensitive: "off" does not match "Off" and yields Careful.
	const std::string name = text.toStdString();
	for (const auto& [preset, entry] : collisionModeNames)
		if (entry == name)
			return preset;
	return CollisionDetectionPreset::Careful;
}

void RobotCollisionSubcontroller::setCollisionMode(CollisionDetectionPreset preset)
{
	// The text comes from the table, so it is always one of the combo box items and setCurrentText
	// selects it.
	const QString text = collisionMode2String(preset);
	m_comboBox->setCurrentText(text);
	// The preset is applied directly; the "Apply" button is not involved.
	onChooseCollisionSetting(text);
}

void RobotCollisionSubcontroller::onChooseCollisionSetting(const QString& text)
{
	// Without an interface nothing reaches the robot, whether the request came from the button or
	// from setCollisionMode.
	if (!m_interface)
	{
		Log::log(Log::Error, "", "No collision interface provided");
		return;
	}
	// activateCollisionPreset remembers the preset only when the robot took it.
	if (!m_interface->activateCollisionPreset(string2CollisionMode(text)))
		Log::log(Log::Error, "", "Could not set chosen collision preset " + text.toStdString());
}

}  // namespace Robotics
}  // namespace Kestrova
