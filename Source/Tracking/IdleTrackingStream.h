#pragma once

#include "Host/Data/TrackingStream.h"

namespace Kestrova {
namespace Robotics {

/// A tracking stream whose life-cycle steps succeed without a device; the
/// streams of this folder build on it until their device support exists.
class IdleTrackingStream : public TrackingStream
{
public:
	using TrackingStream::TrackingStream;
	~IdleTrackingStream() override { close(); }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

}  // namespace Robotics
}  // namespace Kestrova
