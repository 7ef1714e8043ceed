#include "Source/Common/PathHandlerRegistry.h"

namespace Kestrova {
namespace Robotics {
namespace IO {

std::vector<PathHandler> PathHandlerRegistry::pathHandlers;

}  // namespace IO
}  // namespace Robotics
}  // namespace Kestrova
