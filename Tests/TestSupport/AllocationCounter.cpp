/*
 * Without a sanitizer, defines the C allocation functions so that each call adds one to a
 * per-thread counter and then forwards to glibc's __libc_ entry points; threadAllocationCount
 * reads that counter. Under AddressSanitizer or ThreadSanitizer only stubs are built, reporting no
 * counting and a count of zero.
 */
#include "Tests/TestSupport/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature, GCC through the __SANITIZE_ macros below.
#define KESTROVA_SANITIZER_OWNS_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTROVA_SANITIZER_OWNS_MALLOC 1
#endif

#ifndef KESTROVA_SANITIZER_OWNS_MALLOC

namespace {

// Initial-exec TLS of the executable: reading it never allocates, so the
// allocation functions below may use it.
__attribute__((tls_model("initial-exec"))) thread_local unsigned long long allocations = 0;

}  // namespace

extern "C"
{
	void* __libc_malloc(size_t size);
	void* __libc_calloc(size_t count, size_t size);
	void* __libc_realloc(void* memory, size_t size);
	void* __libc_memalign(size_t alignment, size_t size);
	void __libc_free(void* memory);

	void* malloc(size_t size)
	{
		++allocations;
		return __libc_malloc(size);
	}

	void* calloc(size_t count, size_t size)
	{
		++allocations;
		return __libc_calloc(count, size);
	}

	void* realloc(void* memory, size_t size)
	{
		// Each call counts, whatever realloc does with the block.
		++allocations;
		return __libc_realloc(memory, size);
	}

	void* memalign(size_t alignment, size_t size)
	{
		++allocations;
		return __libc_memalign(alignment, size);
	}

	void* aligned_alloc(size_t alignment, size_t size)
	{
		++allocations;
		return __libc_memalign(alignment, size);
	}

	int posix_memalign(void** memory, size_t alignment, size_t size)
	{
		// Counted even when it fails; ENOMEM is then returned and *memory is left as it was.
		++allocations;
		void* allocated = __libc_memalign(alignment, size);
		if (!allocated)
			return ENOMEM;
		*memory = allocated;
		return 0;
	}

	void free(void* memory)
	{
		// Frees are not counted, so the count only grows.
		__libc_free(memory);
	}

}  // extern "C"

namespace Kestrova {
namespace Testing {

bool allocationCountingAvailable()
{
	return true;
}

unsigned long long threadAllocationCount()
{
	return allocations;
}

}  // namespace Testing
}  // namespace Kestrova

#else

namespace Kestrova {
namespace Testing {

bool allocationCountingAvailable()
{
	return false;
}

unsigned long long threadAllocationCount()
{
	return 0;
}

}  // namespace Testing
}  // namespace Kestrova

#endif
