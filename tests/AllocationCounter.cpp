/*
 * Counts the heap allocations, frees, lock calls and wait calls that a thread makes while at least
 * one ScopedAllocationCheck is alive on it. Four thread-local counters only grow while armedDepth
 * is positive and are never reset. A check takes a snapshot of them when it is built, and counts()
 * returns the difference, so nested checks each see their own span. The build decides which calls
 * reach the counters: under a sanitizer, its malloc and free hooks; on glibc, replaced C
 * allocation, pthread, semaphore and sleep functions that forward to glibc; elsewhere only
 * operator new and delete. The two query functions report which of these routes is in place.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
    #include <dlfcn.h>
    #include <malloc.h>
    #include <pthread.h>
    #include <semaphore.h>
    #include <time.h>
    #include <unistd.h>

    #include <atomic>
#endif

// Sanitizer runtimes own the allocator; replacing it would switch off their
// checks, so there the counter listens through their hooks instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define RESONIDA_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define RESONIDA_SANITIZED_ALLOCATOR 1
    #endif
#endif

namespace
{
// Constant-initialised, so touching them inside malloc never allocates.
thread_local int armedDepth = 0;
// Cumulative for the thread's whole life, so a check's figures are always differences from its own
// snapshot.
thread_local long allocationCount = 0;
thread_local long freeCount = 0;
thread_local long lockCount = 0;
thread_local long waitCount = 0;

inline void noteAllocation() noexcept
{
    if (armedDepth > 0)
        ++allocationCount;
}

// A null pointer is not counted, since freeing null releases nothing.
inline void noteFree(const volatile void* p) noexcept
{
    if (p != nullptr && armedDepth > 0)
        ++freeCount;
}

[[maybe_unused]] inline void noteLock() noexcept
{
    if (armedDepth > 0)
        ++lockCount;
}

[[maybe_unused]] inline void noteWait() noexcept
{
    if (armedDepth > 0)
        ++waitCount;
}
} // namespace

namespace alloccount
{
// The snapshot is taken before arming, so building the check adds nothing to its own counts. When
// checks are nested, the inner destructor only lowers the depth, and the outer check stays armed.
ScopedAllocationCheck::ScopedAllocationCheck() noexcept
{
    atStart = { allocationCount, freeCount, lockCount, waitCount };
    ++armedDepth;
}

ScopedAllocationCheck::~ScopedAllocationCheck() noexcept
{
    --armedDepth;
}

// For example, if allocationCount was 10 at construction and is 13 now, this reports 3. It may be
// called repeatedly while the check is alive, and later calls never report less.
Counts ScopedAllocationCheck::counts() const noexcept
{
    return { allocationCount - atStart.allocations, freeCount - atStart.frees, lockCount - atStart.locks,
             waitCount - atStart.waits };
}
} // namespace alloccount

#if RESONIDA_SANITIZED_ALLOCATOR

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{
void onMalloc(const volatile void*, std::size_t) { noteAllocation(); }
void onFree(const volatile void* p) { noteFree(p); }

// Runs during static initialisation. The runtime's result, compared against zero, is what
// seesAllAllocationRoutes reports.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
} // namespace

bool alloccount::seesAllAllocationRoutes() noexcept { return hooksInstalled; }
// The sanitizer hooks cover only malloc and free, so lock and wait counts stay zero here.
bool alloccount::seesLocksAndWaits() noexcept { return false; }

#elif defined(__GLIBC__)

// The C allocator itself is replaced: operator new, JUCE's HeapBlock and
// every library in the process come through here. The blocks still come from
// glibc's own heap, so memory from either side may be freed by the other.
extern "C"
{
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);

// Goes straight to __libc_malloc rather than back through this replaced malloc, so each call is
// counted once.
void* malloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}

void free(void* p) noexcept
{
    noteFree(p);
    __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    // Rejects a product that would overflow without counting anything: with size 8, any count
    // above SIZE_MAX / 8 returns null.
    if (size != 0 && count > static_cast<std::size_t>(-1) / size)
        return nullptr;
    noteAllocation();
    // __libc_malloc does not zero memory, so the memset below gives calloc's zero-filled result.
    void* p = __libc_malloc(count * size);
    if (p != nullptr)
        std::memset(p, 0, count * size);
    return p;
}

// Always moves the block: it takes a fresh one, copies, and frees the old one. A resize therefore
// counts one allocation and one free. A null old pointer counts as a plain malloc, and a zero size
// counts only the free and returns null.
void* realloc(void* old, std::size_t size) noexcept
{
    if (old == nullptr)
        return malloc(size);
    if (size == 0)
    {
        free(old);
        return nullptr;
    }
    noteAllocation();
    void* p = __libc_malloc(size);
    if (p == nullptr)
        return nullptr;
    // The usable size can exceed the size first asked for, but it stays inside the old block.
    // Growing a block with 100 usable bytes to 200 copies 100 bytes; shrinking it to 40 copies 40.
    const std::size_t oldSize = malloc_usable_size(old);
    std::memcpy(p, old, oldSize < size ? oldSize : size);
    free(old);
    return p;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    // Counted once, inside memalign.
    return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two and a multiple of the pointer size. With 8-byte
    // pointers, 24 fails the power-of-two test and 4 fails the multiple test. Both return EINVAL,
    // count nothing and leave *result untouched.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc(std::size_t size) noexcept
{
    return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(std::size_t size) noexcept
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the size up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    return memalign(page, (size + page - 1) / page * page);
}
}

bool alloccount::seesAllAllocationRoutes() noexcept { return true; }

// The lock and wait calls are replaced too: each one is counted and passed on
// to glibc's own. Code in this program and every library it loads (the C++
// runtime's mutexes and condition variables among them) comes through here.
namespace
{
// Resolved on first use, which may come before static initialisation; the
// look-up neither locks through these functions nor needs them.
template <typename Function>
Function nextDefinition(std::atomic<void*>& cache, const char* name, const char* version = nullptr) noexcept
{
    // Relaxed ordering is enough: two threads may both do the look-up, and each stores the pointer
    // it found.
    void* p = cache.load(std::memory_order_relaxed);
    if (p == nullptr)
    {
        // The versioned symbol is tried first, and the unversioned name is the fallback.
        p = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : nullptr;
        if (p == nullptr)
            p = dlsym(RTLD_NEXT, name);
        cache.store(p, std::memory_order_relaxed);
    }
    Function f;
    // Copies the bytes because standard C++ gives no portable cast from an object pointer to a
    // function pointer.
    std::memcpy(&f, &p, sizeof f);
    return f;
}
} // namespace

// Counts before forwarding, so a failed trylock or a timed-out wait still counts once. Each
// expansion has its own static cache, so each function is looked up separately.
#define RESONIDA_FORWARD(kind, name, version, signature, ...)                                          \
    {                                                                                                  \
        note##kind();                                                                                  \
        static std::atomic<void*> next { nullptr };                                                    \
        return nextDefinition<signature>(next, #name, version)(__VA_ARGS__);                           \
    }

extern "C"
{
int pthread_mutex_lock(pthread_mutex_t* m) noexcept
    RESONIDA_FORWARD(Lock, pthread_mutex_lock, nullptr, int (*)(pthread_mutex_t*), m)

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept
    RESONIDA_FORWARD(Lock, pthread_mutex_trylock, nullptr, int (*)(pthread_mutex_t*), m)

int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) noexcept
    RESONIDA_FORWARD(Lock, pthread_mutex_timedlock, nullptr, int (*)(pthread_mutex_t*, const struct timespec*), m, t)

int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const struct timespec* t) noexcept
    RESONIDA_FORWARD(Lock, pthread_mutex_clocklock, nullptr,
                     int (*)(pthread_mutex_t*, clockid_t, const struct timespec*), m, c, t)

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept
    RESONIDA_FORWARD(Lock, pthread_rwlock_rdlock, nullptr, int (*)(pthread_rwlock_t*), l)

int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept
    RESONIDA_FORWARD(Lock, pthread_rwlock_wrlock, nullptr, int (*)(pthread_rwlock_t*), l)

// The two condition-variable waits also exist in an old ABI; the current one
// is asked for by version.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
    RESONIDA_FORWARD(Wait, pthread_cond_wait, "GLIBC_2.3.2", int (*)(pthread_cond_t*, pthread_mutex_t*), c, m)

int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    RESONIDA_FORWARD(Wait, pthread_cond_timedwait, "GLIBC_2.3.2",
                     int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*), c, m, t)

int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t)
    RESONIDA_FORWARD(Wait, pthread_cond_clockwait, nullptr,
                     int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*), c, m, k, t)

int sem_wait(sem_t* s) RESONIDA_FORWARD(Wait, sem_wait, nullptr, int (*)(sem_t*), s)

int sem_timedwait(sem_t* s, const struct timespec* t)
    RESONIDA_FORWARD(Wait, sem_timedwait, nullptr, int (*)(sem_t*, const struct timespec*), s, t)

int nanosleep(const struct timespec* t, struct timespec* rest)
    RESONIDA_FORWARD(Wait, nanosleep, nullptr, int (*)(const struct timespec*, struct timespec*), t, rest)

int clock_nanosleep(clockid_t c, int flags, const struct timespec* t, struct timespec* rest)
    RESONIDA_FORWARD(Wait, clock_nanosleep, nullptr, int (*)(clockid_t, int, const struct timespec*, struct timespec*),
                     c, flags, t, rest)

int usleep(useconds_t us) RESONIDA_FORWARD(Wait, usleep, nullptr, int (*)(useconds_t), us)
}

#undef RESONIDA_FORWARD

// Every lock and wait entry above goes through the forwarding macro, so all of them are counted.
bool alloccount::seesLocksAndWaits() noexcept { return true; }

#else

// Elsewhere only the C++ allocation functions are replaced.
void* operator new(std::size_t size)
{
    noteAllocation();
    // Size zero is turned into one byte so that a usable, non-null pointer comes back. malloc is
    // not replaced on this path, so the call is counted once.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    // posix_memalign needs at least pointer alignment, so a request for 4 becomes 8 where pointers
    // are 8 bytes.
    const auto align = std::max(sizeof(void*), static_cast<std::size_t>(alignment));
    if (posix_memalign(&p, align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Goes through the throwing form, so it counts once, and turns bad_alloc into null.
    try { return operator new(size); } catch (...) { return nullptr; }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return operator new(size); } catch (...) { return nullptr; }
}

void operator delete(void* p) noexcept
{
    // Every delete form below ends here. Both new paths take memory from malloc or posix_memalign,
    // so std::free releases either.
    noteFree(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

// Direct malloc calls bypass operator new on this path and go uncounted.
bool alloccount::seesAllAllocationRoutes() noexcept { return false; }
bool alloccount::seesLocksAndWaits() noexcept { return false; }

#endif
