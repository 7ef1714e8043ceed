/*
 * Derives a single ultrasound-probe instrument from the robot tracking stream. computeInstruments
 * takes the base list, keeps only the effector, right-multiplies its pose by the fixed offset from
 * computeOffset and gives it the probe's id. The list constructor also registers an identity
 * calibration with zero for the probe.
 */
#include "Source/Tracking/RobotUSTrackingStream.h"

#include <cmath>

#include <fmt/format.h>

#include "Host/Data/InstrumentCalibrationDataComponent.h"
#include "Host/Geometry/RotationMatrix.h"

namespace Kestrova {
namespace Robotics {

RobotUSTrackingStream::RobotUSTrackingStream(RobotStateStream* robotStream, const std::string& name)
	: RobotTrackingStream(robotStream, name)
	, m_offset(computeOffset())
{}

RobotUSTrackingStream::RobotUSTrackingStream(const DataList& data, const std::string& name)
	: RobotTrackingStream(data, name)
	, m_offset(computeOffset())
{
	// Gives "*-uscenter".
	const std::string key = fmt::format("*-{}", INSTRUMENT_NAME);
	// An existing calibration component keeps its other instruments' entries.
	if (auto* existing = components().get<InstrumentCalibrationDataComponent>())
		existing->setCalibration(key, Eigen::Matrix4d::Identity(), 0.0);
	else
	{
		auto calibration = std::make_unique<InstrumentCalibrationDataComponent>();
		calibration->setCalibration(key, Eigen::Matrix4d::Identity(), 0.0);
		components().add(std::move(calibration));
	}
}

RobotUSTrackingStream::~RobotUSTrackingStream()
{
	// computeInstruments of this class must not run once its part is gone.
	disconnectAll();
	close();
}

Eigen::Matrix4d RobotUSTrackingStream::computeOffset()
{
	// Evaluated once per object in the constructors and stored in m_offset.
	return Math::rotationMatrix(Eigen::Vector3d::UnitX(), M_PI / 2.0);
}

std::vector<TrackingInstrument> RobotUSTrackingStream::computeInstruments(const RobotState& state) const
{
	for (const TrackingInstrument& base : RobotTrackingStream::computeInstruments(state))
	{
		if (base.id.name() != "effector")
			continue;
		TrackingInstrument probe = base;
		probe.id = TrackerID(INSTRUMENT_ID, "", INSTRUMENT_NAME);
		// Right-multiplication turns the pose about the effector's own X axis.
		probe.matrix = base.matrix * m_offset;
		return {probe};
	}
	// Without an effector, for example when the flange is unknown, the list is empty and sendData
	// emits nothing.
	return {};
}

}  // namespace Robotics
}  // namespace Kestrova
