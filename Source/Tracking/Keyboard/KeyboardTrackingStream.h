#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Config/Parameter.h"
#include "Host/Config/Properties.h"
#include "Host/Data/TrackingStream.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"

namespace Kestrova {
namespace Robotics {

class KeyboardEventsReceiver;

/// A tracking stream whose one instrument ("absolute", id "keyboard-absolute")
/// is a pose moved with the keyboard: twelve bindings translate it along and
/// rotate it about X, Y and Z; every 10 ms each active binding moves it by
/// period × speed / 1000 (0.1 mm or 0.1 degree at the defaults). A binding is
/// a chord: every key of it must be held. Rotations add to the host's Euler
/// angles (degrees, see Pose::eulerToMat).
///
/// A new stream has a default layout (defaultBindings: D/A, W/S, R/F translate
/// along X, Y, Z; I/K, L/J, O/U rotate about them). A configuration that names
/// none of the twelve actions (one that sets only the speeds, or none at all)
/// leaves the bindings as they are; one that names any of them sets the whole
/// layout, an action it leaves out becoming unbound.
///
/// Threads: the key handlers run on the GUI thread inside the receiver's event
/// filter and write the key states (atomic). doWork runs on the stream worker.
/// The key-state and binding tables change structure only in configure while
/// the stream is not running. The speeds are mirrored into atomics for the
/// worker. m_instrumentMutex guards the last instrument; the output signal is
/// emitted after it is released, on the worker. The event filter is installed
/// and removed on the application's thread, handed there through m_handOver,
/// which the destructor closes before it removes the filter itself.
class KeyboardTrackingStream : public TrackingStream, public SignalReceiver
{
public:
	inline static const std::string T_XPlus = "TranslationXPlus";
	inline static const std::string T_XMinus = "TranslationXMinus";
	inline static const std::string T_YPlus = "TranslationYPlus";
	inline static const std::string T_YMinus = "TranslationYMinus";
	inline static const std::string T_ZPlus = "TranslationZPlus";
	inline static const std::string T_ZMinus = "TranslationZMinus";
	inline static const std::string R_XPlus = "RotationXPlus";
	inline static const std::string R_XMinus = "RotationXMinus";
	inline static const std::string R_YPlus = "RotationYPlus";
	inline static const std::string R_YMinus = "RotationYMinus";
	inline static const std::string R_ZPlus = "RotationZPlus";
	inline static const std::string R_ZMinus = "RotationZMinus";

	explicit KeyboardTrackingStream(const std::string& name);
	~KeyboardTrackingStream() override;

	/// Speeds always; bindings only while not running (else kept for the next start).
	void configure(const Properties* properties) override;
	/// The layout of a new stream, one text per action.
	static Properties defaultBindings();
	/// Speeds, then one text per action: its keys in portable text, a chord
	/// written as "W, S" so that it reads back as the same chord.
	void configuration(Properties* properties) const override;

	/// True when every key of a non-empty list is known and held.
	virtual bool isActive(const std::vector<int>& keys) const;

	std::vector<TrackingInstrument> devices() const override;
	std::vector<TrackerID> instruments() const override;
	std::string uuid() const override { return ""; }

	/// The receiver whose key signals drive the stream.
	KeyboardEventsReceiver* receiver() const { return m_receiver.get(); }

	/// mm/s
	Parameter<double> translationalSpeed{this, "translationalSpeed", 10.0};
	/// degrees/s
	Parameter<double> rotationalSpeed{this, "rotationalSpeed", 10.0};

protected:
	bool openImpl() override;
	bool closeImpl() override;
	bool startImpl() override;
	bool stopImpl() override;
	WorkResult doWork() override;

private:
	void applyBindings(const Properties& properties);
	void setKey(int key, bool held);

	std::unique_ptr<KeyboardEventsReceiver> m_receiver;
	std::map<int, std::atomic<bool>> m_keyStates;
	std::map<std::string, std::vector<int>> m_bindings;
	std::optional<Properties> m_pendingConfiguration;
	const std::vector<std::string> m_actions;
	const int m_period = 10;
	Eigen::Vector3d m_translation = Eigen::Vector3d::Zero();
	Eigen::Vector3d m_rotation = Eigen::Vector3d::Zero();
	std::atomic<double> m_translationalSpeed{10.0};
	std::atomic<double> m_rotationalSpeed{10.0};
	mutable std::mutex m_instrumentMutex;
	TrackingInstrument m_lastInstrument;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
