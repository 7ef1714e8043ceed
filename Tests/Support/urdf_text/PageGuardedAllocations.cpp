/*
 * Replaces the global operator new and delete. While a PageGuardedAllocations object has set
 * guardedSize, each allocation of exactly that size gets its own anonymous mapping, whose last
 * accessible byte is followed by a PROT_NONE page; other sizes go to malloc. A fixed 256-slot
 * table under a mutex records placed blocks, so release can unmap a mapped pointer and free a
 * malloc'd one. The live count lets release skip the lock when nothing is placed.
 */
#include "Tests/Support/urdf_text/PageGuardedAllocations.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace Kestrova {
namespace Testing {
namespace {

/// One placed block: the mapping it lives in and where the caller's bytes begin.
struct GuardedBlock
{
	void* user = nullptr;
	void* mapping = nullptr;
	std::size_t mappingSize = 0;
};

/// The blocks currently placed. A fixed table, since it is used from inside
/// operator new; when it is full, allocations go to malloc.
struct GuardedBlocks
{
	std::mutex mutex;
	std::array<GuardedBlock, 256> blocks;
	std::atomic<int> live{0};
};

GuardedBlocks& guardedBlocks()
{
	// Built on first call, so the table exists whenever the first operator new runs.
	static GuardedBlocks instance;
	return instance;
}

std::atomic<std::size_t> guardedSize{0};

void* placeBeforeGuardPage(std::size_t size)
{
	const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
	// Rounds up to whole pages: with 4096-byte pages a size of 100 gives 4096 accessible bytes, an
	// 8192-byte mapping and the block at offset 3996.
	const std::size_t accessible = (size + page - 1) / page * page;
	const std::size_t mappingSize = accessible + page;
	void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (mapping == MAP_FAILED)
		return nullptr;
	char* const guard = static_cast<char*>(mapping) + accessible;
	if (::mprotect(guard, page, PROT_NONE) != 0)
	{
		::munmap(mapping, mappingSize);
		return nullptr;
	}
	// The block ends right at the guard page; since the guard is page-aligned and size is a
	// multiple of 16, the block starts 16-aligned.
	void* user = guard - size;
	auto& table = guardedBlocks();
	std::lock_guard<std::mutex> lock(table.mutex);
	for (auto& block : table.blocks)
		if (!block.user)
		{
			block = GuardedBlock{user, mapping, mappingSize};
			++table.live;
			return user;
		}
	::munmap(mapping, mappingSize);
	return nullptr;
}

bool releaseGuarded(void* user)
{
	auto& table = guardedBlocks();
	// With no placed blocks every pointer came from malloc, so the lock is skipped.
	if (table.live.load() == 0)
		return false;
	std::lock_guard<std::mutex> lock(table.mutex);
	for (auto& block : table.blocks)
		if (block.user == user)
		{
			::munmap(block.mapping, block.mappingSize);
			block = GuardedBlock{};
			--table.live;
			return true;
		}
	return false;
}

void* allocate(std::size_t size)
{
	if (size != 0 && size == guardedSize.load())
		if (void* placed = placeBeforeGuardPage(size))
			return placed;
	// malloc(0) may return null, which operator new would turn into bad_alloc.
	return std::malloc(size == 0 ? 1 : size);
}

void release(void* pointer)
{
	if (pointer && !releaseGuarded(pointer))
		std::free(pointer);
}

}  // namespace

PageGuardedAllocations::PageGuardedAllocations(std::size_t size)
{
	if (size == 0 || size % 16 != 0)
		throw std::invalid_argument("page-guarded allocations need a size that is a non-zero multiple of 16");
	// One size at a time: a second object replaces it, and either destructor sets it back to 0.
	guardedSize.store(size);
}

PageGuardedAllocations::~PageGuardedAllocations()
{
	guardedSize.store(0);
}

}  // namespace Testing
}  // namespace Kestrova

void* operator new(std::size_t size)
{
	if (void* pointer = Kestrova::Testing::allocate(size))
		return pointer;
	throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
	return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	return Kestrova::Testing::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return Kestrova::Testing::allocate(size);
}

void operator delete(void* pointer) noexcept
{
	Kestrova::Testing::release(pointer);
}

void operator delete[](void* pointer) noexcept
{
	Kestrova::Testing::release(pointer);
}

// The sized forms ignore the size; the table is searched by pointer.
void operator delete(void* pointer, std::size_t) noexcept
{
	Kestrova::Testing::release(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
	Kestrova::Testing::release(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
	Kestrova::Testing::release(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
	Kestrova::Testing::release(pointer);
}
