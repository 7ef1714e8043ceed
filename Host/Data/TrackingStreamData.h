#pragma once

#include <vector>

#include "Host/Data/StreamData.h"
#include "Host/Data/TrackingInstrument.h"

namespace Kestrova {

/// One measurement of a tracking stream: the poses of its instruments.
class TrackingStreamData : public StreamData
{
public:
	TrackingStreamData(const Stream* stream, std::vector<TrackingInstrument> instruments)
		: StreamData(stream)
		, m_instruments(std::move(instruments))
	{}

	std::vector<TrackingInstrument> instruments() const { return m_instruments; }
	std::unique_ptr<StreamData> clone() const override { return std::make_unique<TrackingStreamData>(*this); }

private:
	std::vector<TrackingInstrument> m_instruments;
};

}  // namespace Kestrova
