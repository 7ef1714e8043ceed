#pragma once

#include <memory>

#include <QWidget>

namespace Kestrova {
namespace Robotics {

class RobotGUIProperties;
class Ui_RobotGuiPropsSubcontroller;

/// Edits the six sizes of the goal robot's interactive manipulators (axis,
/// offsets, ring radius and width) in a collapsible box, collapsed at first.
/// Shows a given set silently, reports each user edit through guiPropsChanged,
/// and builds a new properties object from what it shows. No link to a stream
/// or model of its own.
///
/// Threads: GUI thread only.
class RobotGuiPropsSubcontroller : public QWidget
{
	Q_OBJECT

public:
	explicit RobotGuiPropsSubcontroller(QWidget* parent = nullptr);
	~RobotGuiPropsSubcontroller() override;

	/// Shows the six values without any signal; values outside a spin box's range
	/// are clamped by it. Null is ignored.
	void setGuiProperties(const std::shared_ptr<const RobotGUIProperties>& properties);
	/// A new object holding the six values shown.
	std::shared_ptr<RobotGUIProperties> guiProperties() const;

Q_SIGNALS:
	/// Once for every user edit of a value.
	void guiPropsChanged();

private:
	std::unique_ptr<Ui_RobotGuiPropsSubcontroller> m_ui;
};

}  // namespace Robotics
}  // namespace Kestrova
