/*
 * Makes a pose from held keys. The receiver, installed as an application-wide event filter while
 * running, reports presses and releases that setKey stores per key. Each doWork turns the twelve
 * bound actions into a growing translation and rotation and publishes them as one
 * "keyboard-absolute" instrument. The steps run open (connect key signals), then start (apply
 * pending bindings, install the filter through m_handOver), then stop (remove it), then close
 * (drop connections). Bindings set while running wait in m_pendingConfiguration until the next
 * start.
 */
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QKeySequence>

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Host/Data/TrackingStreamData.h"
#include "Host/Geometry/Pose.h"
#include "Source/Tracking/Keyboard/KeyboardEventsReceiver.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "KeyboardTrackingStream";

}  // namespace

KeyboardTrackingStream::KeyboardTrackingStream(const std::string& name)
	: TrackingStream(name)
	, m_receiver(std::make_unique<KeyboardEventsReceiver>(nullptr, false, 100))
	, m_actions{T_XPlus, T_XMinus, T_YPlus, T_YMinus, T_ZPlus, T_ZMinus, R_XPlus, R_XMinus, R_YPlus, R_YMinus, R_ZPlus, R_ZMinus}
{
	// The mirrors copy a changed parameter into an atomic, so the stream worker reads the speeds
	// without touching the parameter.
	translationalSpeed.signalValueChanged.connect(this, [this] { m_translationalSpeed.store(translationalSpeed.value()); });
	rotationalSpeed.signalValueChanged.connect(this, [this] { m_rotationalSpeed.store(rotationalSpeed.value()); });
	applyBindings(defaultBindings());
}

Properties KeyboardTrackingStream::defaultBindings()
{
	Properties layout;
	const std::pair<const std::string&, const char*> keys[] = {{T_XPlus, "D"}, {T_XMinus, "A"}, {T_YPlus, "W"}, {T_YMinus, "S"},
		{T_ZPlus, "R"}, {T_ZMinus, "F"}, {R_XPlus, "I"}, {R_XMinus, "K"}, {R_YPlus, "L"}, {R_YMinus, "J"}, {R_ZPlus, "O"},
		{R_ZMinus, "U"}};
	for (const auto& [action, key] : keys)
		layout.setParam(action, std::string(key));
	return layout;
}

KeyboardTrackingStream::~KeyboardTrackingStream()
{
	// The filter's installation or removal still queued is dropped: it is removed here.
	m_handOver.close();
	try
	{
		closeAsync().wait();
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, std::string("Closing the stream failed: ") + e.what());
	}
	// Drops this object's connections, the speed mirrors included, before the filter is removed
	// directly.
	disconnectAll();
	if (QCoreApplication* app = QCoreApplication::instance())
		app->removeEventFilter(m_receiver.get());
}

void KeyboardTrackingStream::configure(const Properties* properties)
{
	if (!properties)
		return;
	TrackingStream::configure(properties);
	if (isRunning())
	{
		Log::log(Log::Error, logCategory,
			"Trying to configure stream while the stream is running. Restart the stream to apply the new configuration");
		// The whole set is kept, replacing any earlier pending one, and startImpl applies it.
		m_pendingConfiguration = *properties;
		return;
	}
	applyBindings(*properties);
}

void KeyboardTrackingStream::applyBindings(const Properties& properties)
{
	// A configuration that says nothing about keys (the speeds alone, or the
	// empty form of a stream not yet made) keeps the layout instead of unbinding
	// every action with a complaint each.
	if (std::none_of(m_actions.begin(), m_actions.end(), [&](const std::string& action) { return properties.hasParam(action); }))
	{
		m_pendingConfiguration.reset();
		return;
	}
	// An action absent from a set that names others skips the silent-unbind branch and goes
	// through parsing; whatever fails to parse is logged and left with no keys.
	for (const std::string& action : m_actions)
	{
		std::string text;
		const bool present = properties.hasParam(action);
		properties.param(action, text);
		if (present && text.empty())
		{
			m_bindings[action] = {};
			continue;
		}
		const QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(text.c_str()), QKeySequence::PortableText);
		if (sequence.isEmpty())
			Log::log(Log::Error, "", "Failed to parse key combination: " + text);
		// Each element becomes one key that must be held, so "A, B" binds an action that is active
		// only while both A and B are down. try_emplace adds a state only for a new key and never
		// resets a held one; entries are never removed.
		std::vector<int> keys;
		for (int i = 0; i < sequence.count(); ++i)
		{
			keys.push_back(sequence[static_cast<uint>(i)]);
			m_keyStates.try_emplace(sequence[static_cast<uint>(i)], false);
		}
		m_bindings[action] = keys;
	}
	m_pendingConfiguration.reset();
}

void KeyboardTrackingStream::configuration(Properties* properties) const
{
	if (!properties)
		return;
	TrackingStream::configuration(properties);
	for (const std::string& action : m_actions)
	{
		const auto binding = m_bindings.find(action);
		std::string text;
		if (binding != m_bindings.end() && !binding->second.empty())
		{
			const std::vector<int>& k = binding->second;
			// QKeySequence holds at most four keys, so a longer binding is written out with its
			// first four. An unbound action is written as empty text, which applyBindings reads
			// back as unbound.
			const QKeySequence sequence(k[0], k.size() > 1 ? k[1] : 0, k.size() > 2 ? k[2] : 0, k.size() > 3 ? k[3] : 0);
			text = sequence.toString(QKeySequence::PortableText).toStdString();
		}
		properties->setParam(action, text);
	}
}

bool KeyboardTrackingStream::isActive(const std::vector<int>& keys) const
{
	if (keys.empty())
		return false;
	for (int key : keys)
	{
		const auto state = m_keyStates.find(key);
		if (state == m_keyStates.end() || !state->second.load())
			return false;
	}
	return true;
}

void KeyboardTrackingStream::setKey(int key, bool held)
{
	// A key that is in no binding has no entry and is ignored, so the key signals never change the
	// table's shape.
	const auto state = m_keyStates.find(key);
	if (state != m_keyStates.end())
		state->second.store(held);
}

bool KeyboardTrackingStream::openImpl()
{
	// Connected with this as the receiver, so disconnectAll in closeImpl removes them.
	m_receiver->keyPressed.connect(this, [this](int key) { setKey(key, true); });
	m_receiver->keyReleased.connect(this, [this](int key) { setKey(key, false); });
	return true;
}

bool KeyboardTrackingStream::closeImpl()
{
	disconnectAll();
	// The speed mirrors are connections of this receiver too.
	translationalSpeed.signalValueChanged.connect(this, [this] { m_translationalSpeed.store(translationalSpeed.value()); });
	rotationalSpeed.signalValueChanged.connect(this, [this] { m_rotationalSpeed.store(rotationalSpeed.value()); });
	return true;
}

bool KeyboardTrackingStream::startImpl()
{
	// A configuration that arrived while running applies now, at the start.
	if (m_pendingConfiguration)
	{
		// Copied first, because applyBindings resets m_pendingConfiguration, which would otherwise
		// destroy the object it is reading.
		const Properties pending = *m_pendingConfiguration;
		applyBindings(pending);
	}
	// The filter is installed when m_handOver runs the task, not by the time start returns.
	m_handOver.post([this] {
		if (QCoreApplication* app = QCoreApplication::instance())
			app->installEventFilter(m_receiver.get());
	});
	signalParametersChanged.emitSignal();
	return true;
}

bool KeyboardTrackingStream::stopImpl()
{
	m_handOver.post([this] {
		if (QCoreApplication* app = QCoreApplication::instance())
			app->removeEventFilter(m_receiver.get());
	});
	signalParametersChanged.emitSignal();
	return true;
}

Stream::WorkResult KeyboardTrackingStream::doWork()
{
	if (currentState() != Running)
		return WorkResult::noFurtherCall();

	// Each call adds a fixed step of speed × m_period / 1000, for example 0.005 for a speed of 5
	// at a 1 ms period.
	const double translationStep = m_period * m_translationalSpeed.load() / 1000.0;
	const double rotationStep = m_period * m_rotationalSpeed.load() / 1000.0;
	for (size_t i = 0; i < m_actions.size(); ++i)
	{
		const auto binding = m_bindings.find(m_actions[i]);
		if (binding == m_bindings.end() || !isActive(binding->second))
			continue;
		// Actions come in Plus/Minus pairs, X then Y then Z, translations first.
		const int axis = static_cast<int>(i / 2) % 3;
		// For example, i = 7 (R_XMinus) gives axis 3 % 3 = 0 and sign -1, a rotation about x; when
		// both actions of a pair are held, they cancel.
		const double sign = i % 2 == 0 ? 1.0 : -1.0;
		if (i < 6)
			m_translation[axis] += sign * translationStep;
		else
			m_rotation[axis] += sign * rotationStep;
	}

	const uint64_t now = DateTime::currentMillisecondsSinceEpochUtc();
	TrackingInstrument instrument;
	instrument.id = TrackerID("keyboard-absolute", "", "absolute");
	instrument.matrix = Pose::eulerToMat(m_translation, m_rotation);
	instrument.quality = 1.0;
	instrument.timestamp = now;
	auto data = std::make_shared<TrackingStreamData>(this, std::vector<TrackingInstrument>{instrument});
	data->setTimestampDevice(now);
	data->setTimestampArrival(now);
	{
		std::lock_guard<std::mutex> lock(m_instrumentMutex);
		m_lastInstrument = instrument;
	}
	emitData(std::move(data));
	// Timed from the end of the work, so each period is m_period plus the time this call took,
	// while the step stays the same size.
	return WorkResult::callAt(Clock::now() + std::chrono::milliseconds(m_period));
}

std::vector<TrackingInstrument> KeyboardTrackingStream::devices() const
{
	std::lock_guard<std::mutex> lock(m_instrumentMutex);
	// Before the first published pose, this is a default-constructed instrument.
	return {m_lastInstrument};
}

std::vector<TrackerID> KeyboardTrackingStream::instruments() const
{
	return {TrackerID("keyboard-absolute", "", "absolute")};
}

}  // namespace Robotics
}  // namespace Kestrova
