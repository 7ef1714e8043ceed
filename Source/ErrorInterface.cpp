/*
 * Gives error interfaces an empty default handle and an | operator that builds an ErrorComposition
 * from this one and then the other.
 */
#include "Source/ErrorInterface.h"

#include "Source/ErrorComposition.h"

namespace Kestrova {
namespace Robotics {

void ErrorInterface::handle() {}

ErrorComposition ErrorInterface::operator|(const ErrorInterface& other) const
{
	return ErrorComposition(*this) | other;
}

}  // namespace Robotics
}  // namespace Kestrova
