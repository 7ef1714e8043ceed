#pragma once

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/IoAlgorithm.h"
#include "Host/Data/DataGroup.h"
#include "Host/Data/Stream.h"

namespace Kestrova {

/// The part shared by algorithms whose result is a stream: the stream is handed
/// out as the algorithm's output, and the algorithm remembers that it did so.
class StreamAlgorithmBase
{
public:
	virtual ~StreamAlgorithmBase() = default;

	virtual Stream* stream() const = 0;
	/// The group the stream's data goes into; none by default.
	virtual DataGroup* dataGroup() const { return nullptr; }
	/// Hands the current stream to the caller and records that it was handed out.
	OwningDataList takeStreamOutput();
	virtual void resetStream() = 0;

protected:
	bool streamHandedOut() const { return m_handedOut; }
	void setStreamHandedOut(bool handedOut) { m_handedOut = handedOut; }

private:
	bool m_handedOut = false;
};

class StreamAlgorithm : public StreamAlgorithmBase, public Algorithm
{
public:
	OwningDataList takeOutput() override { return takeStreamOutput(); }
};

class StreamIoAlgorithm : public StreamAlgorithmBase, public IoAlgorithm
{
public:
	OwningDataList takeOutput() override { return takeStreamOutput(); }
};

}  // namespace Kestrova
