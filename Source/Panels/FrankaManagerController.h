#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Threading/MainThreadHandOver.h"

class QLineEdit;
class QPushButton;

namespace Kestrova {
namespace Threading {
class StoppableThread;
}

namespace Robotics {

class FrankaManagerAlgorithm;

/// Sets the button's checked state without emitting its signals, so that no
/// action runs; a togglable button of this panel also shows the label of its
/// new state. Nothing for null.
void setCheckedSilent(QPushButton* button, bool checked);

/// The panel of "Manage Franka": the robot address, user name and a masked
/// password field, and the buttons "Connect", "Unlock", "Activate FCI", "Home
/// Gripper", "Shutdown" and "Create Stream". A poll thread asks the algorithm
/// for the robot's state every 200 ms and shows it on the buttons.
///
/// Threads: built, clicked and destroyed on the GUI thread; the button actions
/// run there (blocking HTTPS requests). The poll thread calls only the
/// algorithm's state queries and hands each result to the GUI thread through
/// m_handOver, which the destructor closes first, so an update never runs on a
/// destroyed panel; then it stops and joins the poll thread.
class FrankaManagerController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	static constexpr std::chrono::milliseconds pollPeriod{200};

	explicit FrankaManagerController(FrankaManagerAlgorithm* algorithm);
	~FrankaManagerController() override;

	void init() override;

	/// A plain button that runs action when clicked.
	void registerAction(const std::string& label, const std::function<void()>& action);
	/// A checkable button that runs onChecked when checked and onUnchecked when
	/// unchecked by the user; it shows checkedLabel while checked.
	void registerTogglableAction(const std::string& label, const std::string& checkedLabel,
		const std::function<void()>& onChecked, const std::function<void()>& onUnchecked);

	/// The button registered under its first label, or null.
	QPushButton* button(const std::string& label) const;
	QLineEdit* passwordField() const { return m_passwordField; }

	/// Shows one poll result: checked states set silently, the buttons that
	/// need a connection or FCI enabled accordingly.
	void updateStatus(bool connected, bool locked, bool fciActive);
	/// Opens "Create Robot Stream" in the main window, preset for a controllable
	/// stream of this robot.
	void createStream();

private:
	void addPasswordField();
	void insertWidget(QWidget* widget);

	std::unique_ptr<Threading::StoppableThread> m_pollThread;
	std::unordered_map<std::string, QPushButton*> m_buttons;
	FrankaManagerAlgorithm* m_algorithm;
	QLineEdit* m_passwordField = nullptr;
	/// Where the next widget goes in the panel's layout (before the hidden compute button).
	int m_insertAt = -1;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
