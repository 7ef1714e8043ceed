#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Data/TrackingStream.h"

namespace Kestrova {
namespace Robotics {

/// A tracking stream driven by a game pad (read through SDL's joystick
/// layer): every millisecond the six analog axes become a small rigid step,
/// scaled by the time since the previous poll (5 mm/s and 5 degrees/s at full
/// deflection), which accumulates into an absolute pose. Each poll publishes
/// "absolute" (id "joystick-absolute", the pose) and "relative" (id
/// "joystick-relative", the step). While the mode button is held the sticks
/// rotate only.
///
/// Pad controls by id: axes 0 to 5 are the device's axes 0 to 5 (left stick
/// x/y, right stick x/y, left and right trigger on common pads); id 50, the
/// mode button, is the device's button modeButton. Deflections below
/// deadZone count as 0 so that a resting stick does not drift.
///
/// Threads: doWork, the pad and handleCartesianInput run on the stream worker
/// (the host never runs openImpl or closeImpl at the same time); the output
/// signal's listeners run there after m_instrumentsMutex is released.
/// devices may be called from any thread.
class JoystickTrackingStream : public TrackingStream
{
public:
	/// The device button that serves as the pad's mode button (id 50).
	static constexpr int modeButton = 4;
	static constexpr float deadZone = 0.05f;

	explicit JoystickTrackingStream(const std::string& name);
	~JoystickTrackingStream() override;

	/// Applies one step in the pose's own frame and publishes both instruments.
	void handleCartesianInput(const Eigen::Isometry3d& delta);

	std::vector<TrackingInstrument> devices() const override;
	std::vector<TrackerID> instruments() const override;
	std::string uuid() const override { return "JoystickTrackingStream"; }

	class Impl;

protected:
	bool openImpl() override;
	bool closeImpl() override;
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
	WorkResult doWork() override;

private:
	const float m_translationSpeed = 5.0f;
	const float m_rotationSpeed = 5.0f;
	const int64_t m_period = 1;
	Eigen::Isometry3d m_absolute = Eigen::Isometry3d::Identity();
	std::vector<TrackingInstrument> m_lastInstruments;
	mutable std::mutex m_instrumentsMutex;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
