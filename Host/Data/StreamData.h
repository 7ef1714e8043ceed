#pragma once

#include <cstdint>
#include <memory>

#include "Host/Data/DataComponent.h"

namespace Kestrova {

class Stream;

/// One item published by a stream. Items are immutable once published and are
/// shared between listeners on any thread.
class StreamData
{
public:
	explicit StreamData(const Stream* stream);
	StreamData(const StreamData&) = default;
	StreamData& operator=(const StreamData&) = delete;
	virtual ~StreamData() = default;

	const Stream* stream() const { return m_stream; }

	/// Time stamp of the device that measured the data, in its own unit.
	uint64_t timestampDevice() const { return m_timestampDevice; }
	void setTimestampDevice(uint64_t timestamp) { m_timestampDevice = timestamp; }
	/// Arrival time in milliseconds since the epoch (UTC).
	uint64_t timestampArrival() const { return m_timestampArrival; }
	/// Sets the arrival time to now.
	virtual void setTimestampArrival();
	virtual void setTimestampArrival(uint64_t millisecondsSinceEpoch) { m_timestampArrival = millisecondsSinceEpoch; }

	DataComponentList& components() { return m_components; }
	const DataComponentList& components() const { return m_components; }

	virtual std::unique_ptr<StreamData> clone() const { return std::make_unique<StreamData>(*this); }

private:
	const Stream* m_stream;
	uint64_t m_timestampDevice = 0;
	uint64_t m_timestampArrival = 0;
	DataComponentList m_components;
};

}  // namespace Kestrova
