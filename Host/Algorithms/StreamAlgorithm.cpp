/*
 * Hands an algorithm's stream out once; later calls, or no stream, give an empty list.
 */
#include "Host/Algorithms/StreamAlgorithm.h"

namespace Kestrova {

OwningDataList StreamAlgorithmBase::takeStreamOutput()
{
	OwningDataList output;
	Stream* current = stream();
	if (current && !m_handedOut)
	{
		output.add(std::unique_ptr<Data>(current));
		m_handedOut = true;
	}
	return output;
}

}  // namespace Kestrova
