/*
 * Records the publishing stream and stamps the arrival time with the current UTC clock in
 * milliseconds.
 */
#include "Host/Data/StreamData.h"

#include "Host/Core/DateTime.h"

namespace Kestrova {

StreamData::StreamData(const Stream* stream)
	: m_stream(stream)
{}

void StreamData::setTimestampArrival()
{
	m_timestampArrival = DateTime::currentMillisecondsSinceEpochUtc();
}

}  // namespace Kestrova
