#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <Eigen/Geometry>
#include <QWidget>

#include "Host/Render/GlCoordinateSystem.h"
#include "Host/Render/GlPointBasedAnnotation.h"
#include "Host/Render/Interactive.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"

class QCheckBox;
class QVBoxLayout;

namespace Kestrova {

class ImageView3D;
class Progress;
class StreamData;

namespace Robotics {

class RobotState;
class RobotStateStream;
class RobotVisualization;

/// The live robot of a robot stream in a 3D view, with a small panel: the robot
/// at the states the stream publishes, a coordinate-system glyph at the robot
/// base ("Base Coordinate System") and a point at the tool centre point ("Tool
/// Center Point (TCP)"), the latter two switched by the panel's check boxes.
///
/// The stream publishes up to 1000 states a second; the panel takes at most one
/// per 10 ms (strictly more than 10 ms after the last one taken, steady clock)
/// and drops the others, so the view never lags behind the robot.
///
/// Threads: built, toggled, shown, hidden and destroyed on the GUI thread.
/// onStreamData runs on the stream's publishing thread, inside the stream's
/// last-data lock: it only applies the throttle (m_lastUpdate is touched there
/// alone), queues the accepted state in m_pendingStates (guarded by
/// m_pendingStatesMutex) and hands their showing to the GUI thread through
/// m_handOver; the GUI thread holds the lock only to take one state, never while
/// it calls Qt or the stream. The robot and the TCP point are changed on the GUI
/// thread only. The destructor first closes the hand-over and ends the stream
/// connection (after which no handler runs), drops the states not shown yet,
/// then removes the glyphs.
class RobotVisualizationSubcontroller : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	using Clock = std::function<std::chrono::steady_clock::time_point()>;

	RobotVisualizationSubcontroller(
		RobotStateStream* stream, ImageView3D* view, QWidget* parent = nullptr, Progress* progress = nullptr);
	~RobotVisualizationSubcontroller() override;

	/// Shows the robot, then the panel; the glyph and the point keep their state.
	void showAll();
	/// Hides the robot, then the panel.
	void hideAll();

	/// The throttle of the stream handler; the stream's thread calls it.
	void onStreamData(std::shared_ptr<const StreamData> data);
	/// Places the TCP point from the stream's last state and the transform.
	void onFlange_T_EffectorChanged(const std::optional<Eigen::Isometry3d>& flange_T_effector);

	/// Replaces the throttle's clock (the steady clock by default), e.g. to replay
	/// recorded state times. Set it before the stream publishes.
	void setClock(Clock clock);

	/// The parts, for owners and tests; null in a panel without stream.
	RobotVisualization* robotVisualization() const { return m_robotVisualization.get(); }
	Interactive<GlCoordinateSystem, Manipulator>* baseCoordinateSystem() const { return m_baseCoordinateSystem.get(); }
	Interactive<GlPoint, Manipulator>* tcpPoint() const { return m_tcpPoint.get(); }
	QCheckBox* coordSystemCheckBox() const { return m_checkBoxCoordSystem; }
	QCheckBox* tcpCheckBox() const { return m_checkBoxTcp; }

Q_SIGNALS:
	/// The glyph was switched; the owner redraws the display.
	void changed();

public Q_SLOTS:
	void onStateChanged(int state);

private:
	/// GUI thread: shows the queued states in the order they were accepted.
	void applyPendingStates();
	void buildForm();
	/// GUI thread: shows an accepted state and puts the TCP point there.
	void applyState(const RobotState& state);
	void placeTcpPoint(const RobotState& state, const std::optional<Eigen::Isometry3d>& flange_T_effector);

	RobotStateStream* m_stream;
	ImageView3D* m_view;
	std::shared_ptr<RobotVisualization> m_robotVisualization;
	std::unique_ptr<Interactive<GlCoordinateSystem, Manipulator>> m_baseCoordinateSystem;
	std::unique_ptr<Interactive<GlPoint, Manipulator>> m_tcpPoint;
	QVBoxLayout* m_verticalLayout = nullptr;
	QCheckBox* m_checkBoxCoordSystem = nullptr;
	QCheckBox* m_checkBoxTcp = nullptr;
	std::chrono::steady_clock::time_point m_lastUpdate{};
	std::mutex m_pendingStatesMutex;
	std::deque<std::shared_ptr<const RobotState>> m_pendingStates;  // guarded by m_pendingStatesMutex
	Clock m_clock;
	bool m_glyphsAdded = false;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
