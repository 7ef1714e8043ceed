#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Host/Data/TrackerID.h"

namespace Kestrova {

/// The pose of one instrument as a tracking device reports it.
struct TrackingInstrument
{
	TrackerID id;
	Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
	double quality = 0.0;
	uint64_t timestamp = 0;
	int status = 0;
	bool visible = true;
};

}  // namespace Kestrova
