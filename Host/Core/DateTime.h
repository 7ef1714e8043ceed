#pragma once

#include <cstdint>

namespace Kestrova {
namespace DateTime {

uint64_t currentMillisecondsSinceEpochUtc();

}  // namespace DateTime
}  // namespace Kestrova
