#pragma once

#include <chrono>

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// The test program's QApplication, with posted main-thread tasks going to it.
void setUpPanelApplication();

/// Processes the Qt events for about the given time.
void processEventsFor(std::chrono::milliseconds duration);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
