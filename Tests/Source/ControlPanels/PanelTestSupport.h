#pragma once

#include <chrono>
#include <functional>

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// The test program's QApplication, with posted main-thread tasks going to it.
void setUpPanelApplication();

/// Processes Qt events (posted main-thread tasks among them) until the condition
/// holds or the time is up; its last answer.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Processes the Qt events for about the given time.
void processEventsFor(std::chrono::milliseconds duration);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
