#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Tests/TestSupport/Eventually.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// Makes "robres://" reachable and registers the Franka blueprint once per test program.
void registerPandaOnce();

/// A simulated Panda made by the "Create Robot Stream" algorithm for the robot
/// type "Franka Emika Panda" and the stream type Simulated; started when asked
/// and then running (null, with a test failure, otherwise).
std::unique_ptr<FakeRobotControlStream> createSimulatedPanda(bool start);

using ::Kestrova::Testing::eventually;

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
