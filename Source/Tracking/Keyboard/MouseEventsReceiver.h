#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <Eigen/Core>

#include "Host/Signals/Signal.h"

namespace Kestrova {
namespace Robotics {

/// An event filter that reports mouse buttons and wheel steps as host signals,
/// and the cursor position (x right, y up) at a fixed frame rate whether it is
/// installed or not. Buttons follow the same per-event-type minimum interval
/// as KeyboardEventsReceiver; wheel events do not. The frame rate must be
/// positive.
///
/// Threads: filtering and the position timer run on the receiver's thread
/// (the GUI thread) and emit there; the blocking flag is atomic.
class MouseEventsReceiver : public QObject
{
	Q_OBJECT

public:
	MouseEventsReceiver(QObject* parent, int frameRate, bool blockEventPropagation, unsigned long minIntervalMs);
	~MouseEventsReceiver() override;

	void blockEventPropagation(bool block) { m_block.store(block); }
	int frameRate() const { return m_frameRate; }
	/// The position timer's interval for a frame rate: trunc(1000 / rate) ms.
	static int timerInterval(int frameRate);

	bool eventFilter(QObject* watched, QEvent* event) override;

	SignalImpl<false, Eigen::Vector2i> mousePosition;
	SignalImpl<false, Eigen::Vector2d> wheelMoved;
	SignalImpl<false, Qt::MouseButton> buttonPressed;
	SignalImpl<false, Qt::MouseButton> buttonReleased;

public Q_SLOTS:
	void trackMousePosition() const;

private:
	QTimer m_timer;
	int m_frameRate;
	std::atomic<bool> m_block;
	std::map<QEvent::Type, uint64_t> m_lastReported;
	uint64_t m_minInterval;
};

}  // namespace Robotics
}  // namespace Kestrova
