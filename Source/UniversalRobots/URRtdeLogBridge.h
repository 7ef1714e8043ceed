#pragma once

namespace Kestrova {
namespace Robotics {

/// Routes the RTDE layer's messages into the host log (category "ur_rtde").
/// Idempotent and safe from any thread; the UR driver classes call it on construction.
void installURRtdeLogBridge();

}  // namespace Robotics
}  // namespace Kestrova
