#pragma once

#include <cstddef>

namespace Kestrova {
namespace Testing {

/// While an object lives, every allocation of exactly its size through operator
/// new (on any thread) ends where an inaccessible page begins, so that a read past
/// its end faults at once, also inside libraries built without a sanitizer.
/// The test program that links this file replaces the global operator new and
/// delete with forms that place such allocations; all other allocations go to
/// malloc and free. The size must be a multiple of 16, so that the block stays
/// aligned for any type.
class PageGuardedAllocations
{
public:
	explicit PageGuardedAllocations(std::size_t size);
	~PageGuardedAllocations();
	PageGuardedAllocations(const PageGuardedAllocations&) = delete;
	PageGuardedAllocations& operator=(const PageGuardedAllocations&) = delete;
};

}  // namespace Testing
}  // namespace Kestrova
