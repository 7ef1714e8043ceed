/*
 * Connects a simulated UR stream's two tool analog inputs to two ToolAnalogInputWidgets and a
 * two-bar overlay in the 3D view. Edits go from the input widgets into the stream, which is
 * published at once. Published states come back through onStreamData and, after the shared
 * throttle, reach updateState either directly or through m_handOver, with m_refreshPending
 * allowing one queued refresh at a time.
 */
#include "Source/Panels/UniversalRobots/URRobotStreamWidget.h"

#include <QThread>
#include <QVBoxLayout>

#include "Host/Render/GlScalarBarOverlay.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Render/InteractiveOverlay.h"
#include "Source/Panels/RedrawThrottle.h"
#include "Source/Panels/UniversalRobots/ToolAnalogInputWidget.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Source/UniversalRobots/FakeURControlStream.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Type = URRobotState::AnalogIoState::Type;

// "N/A" covers a type outside the enum's two cases.
const char* unitText(Type type)
{
	switch (type)
	{
		case Type::Current: return "mA";
		case Type::Voltage: return "V";
	}
	return "N/A";
}

// The enum value is the index into the stream's two-entry array and the bar index, so
// ToolAnalogInput1 gives 1.
int indexOf(URRobotStreamWidget::Field field)
{
	return static_cast<int>(field);
}

bool isKnown(URRobotStreamWidget::Field field)
{
	return field == URRobotStreamWidget::Field::ToolAnalogInput0 || field == URRobotStreamWidget::Field::ToolAnalogInput1;
}

}  // namespace

// The std::map orders by Field, so widgets and bars appear with input 0 first.
const std::map<URRobotStreamWidget::Field, std::string> URRobotStreamWidget::fields = {
	{Field::ToolAnalogInput0, "Tool Analog Input 0"},
	{Field::ToolAnalogInput1, "Tool Analog Input 1"},
};

URRobotStreamWidget::URRobotStreamWidget(FakeURControlStream* stream, ImageView3D* view, QWidget* parent)
	: QWidget(parent)
	, m_stream(stream)
	, m_hasStream(stream != nullptr)
	, m_view(view)
{
	setupUi();
	// The view takes the overlay and returns a raw pointer, kept in m_overlay so the destructor
	// can take it back.
	if (m_view)
	{
		auto bars = std::make_unique<GlScalarBarOverlay>();
		bars->setNumBars(static_cast<int>(fields.size()));
		auto overlay = std::make_unique<InteractiveOverlay>(std::move(bars), InteractiveOverlay::TopLeft);
		overlay->setMargin(5, 5);
		overlay->setMovable(true);
		m_overlay = m_view->addOverlay(std::move(overlay));
	}
	if (m_hasStream)
	{
		m_stream->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) {
			if (data)
				onStreamData(*data);
		});
		// Shows the stream's current inputs right away instead of waiting for the first published
		// state.
		updateState();
	}
}

URRobotStreamWidget::~URRobotStreamWidget()
{
	// The hand-over is closed first so a queued refresh cannot run on a half-destroyed widget; the
	// bars are then taken back from the view and dropped when taken goes out of scope.
	m_handOver.close();
	disconnectAll();
	if (m_view && m_overlay)
	{
		std::unique_ptr<InteractiveOverlay> taken = m_view->takeOverlay(m_overlay);
		m_view->requestUpdate();
	}
	m_overlay = nullptr;
	m_inputWidgets.clear();
}

void URRobotStreamWidget::setupUi()
{
	if (!m_hasStream)
		return;
	auto* layout = new QVBoxLayout(this);
	for (const auto& [field, title] : fields)
	{
		auto input = std::make_shared<ToolAnalogInputWidget>(title, nullptr);
		layout->addWidget(input.get());
		const Field inputField = field;
		// The input widget is the context and the connection is direct, so the lambda runs inside
		// the emit and ends with that widget; inputField is copied into each lambda.
		connect(
			input.get(), &ToolAnalogInputWidget::valueChanged, input.get(),
			[this, inputField](double value) { onValueChanged(inputField, value); }, Qt::DirectConnection);
		connect(
			input.get(), &ToolAnalogInputWidget::typeChanged, input.get(),
			[this, inputField](const Type& type) { onTypeChanged(inputField, type); }, Qt::DirectConnection);
		m_inputWidgets.emplace(field, std::move(input));
	}
}

ToolAnalogInputWidget* URRobotStreamWidget::inputWidget(Field field) const
{
	auto found = m_inputWidgets.find(field);
	return found == m_inputWidgets.end() ? nullptr : found->second.get();
}

void URRobotStreamWidget::updateState()
{
	if (!m_stream)
		return;
	const std::array<URRobotState::AnalogIoState::Entry, 2> entries = m_stream->toolAnalogInputs();
	auto* bars = m_overlay ? dynamic_cast<GlScalarBarOverlay*>(m_overlay->overlay()) : nullptr;
	for (const auto& [field, title] : fields)
	{
		const URRobotState::AnalogIoState::Entry& entry = entries[static_cast<size_t>(indexOf(field))];
		// setState does not report back, so showing the stream's state causes no new edit.
		if (ToolAnalogInputWidget* input = inputWidget(field))
			input->setState(entry);
		if (bars)
		{
			const std::pair<double, double> range = ToolAnalogInputWidget::range(entry.type);
			// Example: input 0 as Current 12 gives bar 0 "Tool Analog Input 0 (mA)" at 12 in (4,
			// 20).
			bars->setBarValue(indexOf(field), title + " (" + unitText(entry.type) + ")", entry.value,
				Eigen::Vector2d(range.first, range.second), true);
		}
	}
	if (bars && m_view)
		m_view->requestUpdate();
}

void URRobotStreamWidget::onStreamData(const StreamData& data)
{
	// The throttle comes first, so most calls return before any cast.
	if (!RedrawThrottle::urStreamWidgets().accept())
		return;
	const auto* stateData = dynamic_cast<const RobotStateStreamData*>(&data);
	if (!stateData || !dynamic_cast<const URRobotState*>(stateData->robotState.get()))
		return;
	if (QThread::currentThread() == thread())
	{
		updateState();
		return;
	}
	// exchange yields the previous flag; if true, a queued refresh will read the latest state
	// anyway. The flag is cleared before updateState so a state arriving during the refresh can
	// queue another.
	if (m_refreshPending.exchange(true))
		return;
	m_handOver.post([this] {
		m_refreshPending.store(false);
		updateState();
	});
}

void URRobotStreamWidget::onValueChanged(Field field, double value)
{
	if (!m_stream)
		return;
	if (isKnown(field))
		m_stream->setToolAnalogInputValue(indexOf(field), value);
	// Publishing runs even for an unknown field; the resulting state returns through onStreamData.
	m_stream->publishRobotState();
}

void URRobotStreamWidget::onTypeChanged(Field field, const Type& type)
{
	if (!m_stream)
		return;
	if (isKnown(field))
		m_stream->setToolAnalogInput(indexOf(field), {type, type == Type::Current ? 4.0 : 0.0});
	m_stream->publishRobotState();
}

}  // namespace Robotics
}  // namespace Kestrova
