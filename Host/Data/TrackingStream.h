#pragma once

#include <vector>

#include "Host/Data/Stream.h"
#include "Host/Data/TrackingInstrument.h"

namespace Kestrova {

/// A stream that publishes TrackingStreamData.
class TrackingStream : public Stream
{
public:
	using Stream::Stream;

	int kind() const override { return 9; }

	/// The instruments of the last published item (copied under the stream's lock).
	virtual std::vector<TrackingInstrument> devices() const { return {}; }
	/// The instruments this stream can report.
	virtual std::vector<TrackerID> instruments() const { return {}; }
	virtual std::vector<TrackerID> activeInstruments() const { return instruments(); }
	virtual int numInstruments() const { return static_cast<int>(instruments().size()); }
	virtual bool supportsMainInstrumentSelection() const { return false; }
	virtual bool supportsInstrumentRenaming() const { return false; }
	/// How instrument matrices read: 0 not stated, 1 instrument to tracker
	/// (column vectors, millimetres).
	virtual int matrixConvention() const { return 0; }

	/// Emitted when the stream's configuration changed on its own.
	Signal<> signalConfigurationChanged;
};

}  // namespace Kestrova
