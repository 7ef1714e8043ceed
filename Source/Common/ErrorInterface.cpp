/*
 * The default handle() reports nothing. Joining starts a one-entry composition cloned from this
 * error, then appends other.
 */
#include "Source/Common/ErrorInterface.h"

#include "Source/Common/ErrorComposition.h"

namespace Kestrova {
namespace Robotics {

void ErrorInterface::handle() {}

ErrorComposition ErrorInterface::operator|(const ErrorInterface& other) const
{
	return ErrorComposition(*this) | other;
}

}  // namespace Robotics
}  // namespace Kestrova
