#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Data/TrackingStream.h"
#include "Host/Data/TrackingStreamData.h"
#include "Tests/TestSupport/Eventually.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A master whose samples the test publishes by hand, on the calling thread.
class ManualMaster : public TrackingStream
{
public:
	ManualMaster()
		: TrackingStream("manual master")
	{}
	~ManualMaster() override { close(); }

	void publish(const Eigen::Matrix4d& pose, const std::string& name = "absolute", double quality = 1.0)
	{
		TrackingInstrument instrument;
		instrument.id = TrackerID("manual-" + name, "", name);
		instrument.matrix = pose;
		instrument.quality = quality;
		emitData(std::make_shared<TrackingStreamData>(this, std::vector<TrackingInstrument>{instrument}));
	}

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

inline Eigen::Matrix4d translation(double x, double y, double z)
{
	Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
	m.topRightCorner<3, 1>() = Eigen::Vector3d(x, y, z);
	return m;
}

using ::Kestrova::Testing::eventually;
/// How long a follower may take to catch up with its leader on a loaded machine.
constexpr std::chrono::seconds followTimeout{10};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
