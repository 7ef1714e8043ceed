/*
 * Turns game-pad input read through SDL into tracking data. Impl owns the SDL joystick subsystem
 * and the open pad, and openImpl sets both up. Each doWork poll reconnects a lost pad, asks Impl
 * for one rigid step and passes it to handleCartesianInput. That step is post-multiplied onto
 * m_absolute, and the pose and the step are published together and also kept under
 * m_instrumentsMutex for devices. closeImpl and Impl's destructor release the pad and the
 * subsystem.
 */
#include "Source/Tracking/JoystickTrackingStream.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Host/Data/TrackingStreamData.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "JoystickTrackingStream";

// Without a matrix the instrument is the identity with quality 0; with one, it carries that matrix
// at quality 1.
TrackingInstrument instrument(const std::string& name, const std::optional<Eigen::Matrix4d>& matrix, uint64_t timestamp)
{
	TrackingInstrument result;
	result.id = TrackerID("joystick-" + name, "", name);
	result.matrix = matrix ? *matrix : Eigen::Matrix4d::Identity();
	result.quality = matrix ? 1.0 : 0.0;
	result.timestamp = timestamp;
	return result;
}

}  // namespace

/// The SDL side: the joystick subsystem (reference-counted by SDL) and the open pad.
class JoystickTrackingStream::Impl
{
public:
	explicit Impl(JoystickTrackingStream* owner)
		: owner(owner)
	{}
	~Impl() { close(); }

	bool open()
	{
		if (!subsystem)
		{
			// The hint lets SDL deliver pad events while the application's window is not focused;
			// the subsystem flag makes each Impl hold at most one SDL reference, which close gives
			// back.
			SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
			if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
				return false;
			subsystem = true;
		}
		return true;
	}

	/// Opens the first pad when none is open; true when a pad is attached.
	bool connectPad()
	{
		// SDL_JoystickUpdate refreshes the attached state first, so a pad unplugged since the last
		// poll is closed here, and device 0 is opened again once one is present.
		SDL_JoystickUpdate();
		if (pad && !SDL_JoystickGetAttached(pad))
		{
			SDL_JoystickClose(pad);
			pad = nullptr;
		}
		if (!pad && SDL_NumJoysticks() > 0)
			pad = SDL_JoystickOpen(0);
		return pad && SDL_JoystickGetAttached(pad);
	}

	void close()
	{
		if (pad)
			SDL_JoystickClose(pad);
		pad = nullptr;
		if (subsystem)
			SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
		subsystem = false;
	}

	float axis(int id) const
	{
		// Raw values run from -32768 to 32767; dividing by 32767 gives about -1.00003 for the
		// lowest, which the clamp turns into -1.
		const float value = std::clamp(SDL_JoystickGetAxis(pad, id) / 32767.0f, -1.0f, 1.0f);
		return value;
	}

	static float dead(float value) { return std::abs(value) < deadZone ? 0.0f : value; }

	Eigen::Isometry3d getCombinedCartesianOutput()
	{
		const uint64_t now = DateTime::currentMillisecondsSinceEpochUtc();
		// A clock that stepped backwards gives no step rather than an enormous one.
		const double dt = lastPoll == 0 || now < lastPoll ? 0.0 : static_cast<double>(now - lastPoll);
		lastPoll = now;
		const double k = owner->m_rotationSpeed * M_PI / 180.0 * dt / 1000.0;
		const double s = owner->m_translationSpeed * dt / 1000.0;

		const bool rotateOnly = SDL_JoystickGetButton(pad, modeButton) != 0;
		const double a0 = dead(axis(0)), a1 = dead(axis(1)), a2 = dead(axis(2)), a3 = dead(axis(3));
		// The triggers are combined so that equal values cancel: right trigger at 1 with left at
		// -1 gives (1 - (-1)) × 0.5 = 1, full positive z.
		const double z = dead((axis(5) - axis(4)) * 0.5f);

		auto about = [](const Eigen::Vector3d& unit, double angle) { return Eigen::AngleAxisd(angle, unit).toRotationMatrix(); };
		Eigen::Isometry3d step = Eigen::Isometry3d::Identity();
		if (rotateOnly)
			step.linear() = about(Eigen::Vector3d::UnitX(), a1 * k) * about(Eigen::Vector3d::UnitY(), a0 * k) *
				about(Eigen::Vector3d::UnitZ(), z * k);
		else
		{
			// Without the mode button, the right stick turns (axis 3 about x, axis 2 about y) and
			// the left stick with the triggers translates.
			step.linear() = about(Eigen::Vector3d::UnitX(), a3 * k) * about(Eigen::Vector3d::UnitY(), a2 * k);
			step.translation() = s * Eigen::Vector3d(a0, a1, z);
		}
		return step;
	}

	JoystickTrackingStream* owner;
	uint64_t lastPoll = 0;
	bool subsystem = false;
	SDL_Joystick* pad = nullptr;
	bool lostReported = false;
};

JoystickTrackingStream::JoystickTrackingStream(const std::string& name)
	: TrackingStream(name)
	, m_impl(std::make_unique<Impl>(this))
{}

JoystickTrackingStream::~JoystickTrackingStream()
{
	try
	{
		// closeAsync is waited on so that the pad and the subsystem are released while the stream
		// still exists; an exception from it is logged and never leaves the destructor.
		closeAsync().wait();
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, std::string("Closing the stream failed: ") + e.what());
	}
}

bool JoystickTrackingStream::openImpl()
{
	if (!m_impl->open())
	{
		Log::log(Log::Error, logCategory, "Can't open the device manager");
		return false;
	}
	if (!m_impl->connectPad())
	{
		Log::log(Log::Error, logCategory, "Controller is not connected");
		return false;
	}
	return true;
}

bool JoystickTrackingStream::closeImpl()
{
	m_impl->close();
	return true;
}

Stream::WorkResult JoystickTrackingStream::doWork()
{
	const Clock::time_point t0 = Clock::now();
	if (!m_impl->subsystem)
		Log::log(Log::Error, "", "Joystick not connected");
	else if (m_impl->connectPad())
	{
		if (m_impl->lostReported)
			Log::log(Log::Info, logCategory, "Controller connected again");
		m_impl->lostReported = false;
		handleCartesianInput(m_impl->getCombinedCartesianOutput());
	}
	else if (!m_impl->lostReported)
	{
		// Said once: the polls go on silently until the pad is back.
		Log::log(Log::Warning, logCategory, "Controller lost; waiting for it to be plugged in again");
		m_impl->lostReported = true;
	}
	// The next poll is timed from this poll's start, so the work inside a poll does not lengthen
	// the period.
	return WorkResult::callAt(t0 + std::chrono::milliseconds(m_period));
}

void JoystickTrackingStream::handleCartesianInput(const Eigen::Isometry3d& delta)
{
	// Post-multiplying applies delta in the pose's current frame; delta * m_absolute would apply
	// it in the world frame instead.
	m_absolute = m_absolute * delta;
	const uint64_t now = DateTime::currentMillisecondsSinceEpochUtc();
	std::vector<TrackingInstrument> list = {
		instrument("absolute", m_absolute.matrix(), now), instrument("relative", delta.matrix(), now)};
	auto data = std::make_shared<TrackingStreamData>(this, list);
	data->setTimestampDevice(now);
	data->setTimestampArrival(now);
	{
		std::lock_guard<std::mutex> lock(m_instrumentsMutex);
		m_lastInstruments = std::move(list);
	}
	emitData(std::move(data));
}

std::vector<TrackingInstrument> JoystickTrackingStream::devices() const
{
	std::lock_guard<std::mutex> lock(m_instrumentsMutex);
	return m_lastInstruments;
}

std::vector<TrackerID> JoystickTrackingStream::instruments() const
{
	return {TrackerID("joystick-absolute", "", "absolute"), TrackerID("joystick-relative", "", "relative")};
}

}  // namespace Robotics
}  // namespace Kestrova
