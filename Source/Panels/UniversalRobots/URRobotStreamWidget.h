#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <QPointer>
#include <QWidget>

#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"
#include "Source/UniversalRobots/URRobotState.h"

namespace Kestrova {

class ImageView3D;
class InteractiveOverlay;
class StreamData;

namespace Robotics {

class FakeURControlStream;
class ToolAnalogInputWidget;

/// The control widget of a simulated UR arm: the user sets the two tool analog
/// inputs the stream reports, in two ToolAnalogInputWidgets, and sees them as two
/// bars in the 3D view. Every edit is written into the stream and published at
/// once; the stream's states refresh the widget at most once per 10 ms over all
/// such widgets of the process.
///
/// Threads: built, edited and refreshed on the GUI thread. onStreamData runs on
/// every thread that publishes the stream's states; it only passes the shared
/// throttle (atomic) and, off the GUI thread, hands the GUI thread one refresh
/// through m_handOver, unless one is pending already (m_refreshPending, which the
/// refresh clears). On the GUI thread (the widget's own edits publish there) it
/// refreshes at once. The stream's inputs are read and written through its own
/// lock. The destructor first closes the hand-over (a refresh still queued is
/// dropped) and ends the connection to the stream, so no call reaches a dead
/// widget.
class URRobotStreamWidget : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	enum class Field
	{
		ToolAnalogInput0 = 0,
		ToolAnalogInput1 = 1
	};
	/// The inputs' titles, which also label the bars.
	static const std::map<Field, std::string> fields;

	/// The stream and the view are not owned and may be null; without a stream
	/// the widget is empty, without a view it draws no bars.
	URRobotStreamWidget(FakeURControlStream* stream, ImageView3D* view, QWidget* parent = nullptr);
	~URRobotStreamWidget() override;

	void setupUi();
	/// Shows the stream's inputs in the input widgets and the bars. GUI thread.
	void updateState();
	/// Listener of the stream's output. Any thread.
	void onStreamData(const StreamData& data);

	ToolAnalogInputWidget* inputWidget(Field field) const;
	InteractiveOverlay* overlay() const { return m_overlay; }

private Q_SLOTS:
	void onValueChanged(Kestrova::Robotics::URRobotStreamWidget::Field field, double value);
	void onTypeChanged(
		Kestrova::Robotics::URRobotStreamWidget::Field field, const Kestrova::Robotics::URRobotState::AnalogIoState::Type& type);

private:
	FakeURControlStream* m_stream;
	const bool m_hasStream;
	QPointer<ImageView3D> m_view;
	InteractiveOverlay* m_overlay = nullptr;
	std::unordered_map<Field, std::shared_ptr<ToolAnalogInputWidget>> m_inputWidgets;
	std::atomic<bool> m_refreshPending{false};
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
