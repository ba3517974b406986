#include "AllocationCounter.h"

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOVUZA_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOVUZA_SANITIZER_ALLOCATOR 1
#endif

namespace {

// Plain thread-locals of the executable: reading them allocates nothing.
thread_local int openCounts = 0;
thread_local long allocations = 0;

inline void noteAllocation()
{
    if (openCounts > 0)
        ++allocations;
}

} // namespace

#if VOVUZA_SANITIZER_ALLOCATOR

// The sanitizer's allocator serves every allocation and reports each to a hook.
#include <sanitizer/allocator_interface.h>

namespace {
void onMalloc(const volatile void*, std::size_t) { noteAllocation(); }
void onFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
} // namespace

#else

#include <malloc.h>
#include <stdlib.h>

// The C library's allocator, reached through the functions it exports for
// programs that provide their own malloc. Defined in the executable and
// exported (the tests build with hidden visibility), these take precedence
// for every shared library of the process, plug-ins included.
#define VOVUZA_EXPORTED __attribute__((visibility("default")))

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

VOVUZA_EXPORTED void* malloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}

VOVUZA_EXPORTED void* calloc(std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc(count, size);
}

VOVUZA_EXPORTED void* realloc(void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc(p, size);
}

VOVUZA_EXPORTED void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

VOVUZA_EXPORTED void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

VOVUZA_EXPORTED int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22;   // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12;   // ENOMEM
    *result = p;
    return 0;
}

VOVUZA_EXPORTED void* valloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_valloc(size);
}

VOVUZA_EXPORTED void* pvalloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_pvalloc(size);
}
}

#endif

namespace testing_support {

AllocationCount::AllocationCount() : start(allocations) { ++openCounts; }
AllocationCount::~AllocationCount() { --openCounts; }
long AllocationCount::made() const { return allocations - start; }

std::size_t heapBytesInUse()
{
#if VOVUZA_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace testing_support
