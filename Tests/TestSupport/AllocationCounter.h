#pragma once

namespace Kestrova {
namespace Testing {

/// Counts the heap allocations of the calling thread: malloc, calloc, realloc and
/// the aligned forms, and so every operator new and every Eigen allocation, which
/// go through them. Linking AllocationCounter.cpp into a program replaces the C
/// library's allocation functions for the whole program (they forward to glibc's
/// own). Under AddressSanitizer or ThreadSanitizer, which own malloc themselves,
/// nothing is replaced and counting is not available.
bool allocationCountingAvailable();
/// Allocations made on the calling thread since it started.
unsigned long long threadAllocationCount();

}  // namespace Testing
}  // namespace Kestrova
