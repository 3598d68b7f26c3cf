/*
 * Measures heap use and locking per thread by standing in for the allocation and lock functions a
 * test binary calls. The hooks report an event and its caller's address to note, then pass the
 * call on by a name or pointer that does not lead back to the hook. note writes only thread-local
 * state, and only while ScopedAllocationCount or ScopedEventTrace has switched counting on for
 * that thread; the scopes read the same state back. On glibc the hooks replace symbols, while on
 * Windows countCallsOfModule also patches a loaded module's import table. Scopes must close on the
 * thread that opened them, in reverse order of opening.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        // Clang reports its sanitizers through __has_feature, GCC through the predefined macros
        // tested below, so both checks are needed.
        #define FENMO_SANITIZER_RUNTIME 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define FENMO_SANITIZER_RUNTIME 1
#endif

// Under a sanitizer its runtime owns the allocator and the locks: nothing is replaced and
// nothing counted. malloc, free and the pthread lock functions are replaced only on glibc,
// where the real ones can be reached under another name.
#if defined(__GLIBC__) && ! defined(FENMO_SANITIZER_RUNTIME) && ! defined(_WIN32)
    #define FENMO_HOOK_SYSTEM_CALLS 1
    #include <dlfcn.h>
    #include <pthread.h>
    #include <semaphore.h>
    #include <time.h>
#endif

#if defined(_WIN32) && ! defined(FENMO_SANITIZER_RUNTIME)
    // A Windows DLL binds its calls through its own import table, so a function defined in the
    // executable does not replace the one the DLL uses; the table has to be patched per module.
    #define FENMO_HOOK_MODULE_IMPORTS 1
    #include <windows.h>
#endif

// Who called the hook: the address it returns to, in the caller's module.
#define FENMO_CALLER __builtin_return_address (0)

namespace
{
// Plain thread-local values: the hooks run inside malloc and pthread, where nothing may
// allocate or lock, so none of these may need a constructor.
thread_local bool counting = false;
// The three totals run on for the life of the thread and are not reset when a scope opens: each
// scope keeps the value it started from and subtracts, which is what lets scopes nest.
thread_local size_t allocations = 0;
thread_local size_t frees = 0;
thread_local size_t locks = 0;
// Null while no trace is open; note then updates the totals alone. The storage belongs to whoever
// opened the trace.
thread_local tamp::testing::ThreadEvent* traceStorage = nullptr;
thread_local size_t traceCapacity = 0;
// Both the index of the next slot and the number of events so far, so it may run past
// traceCapacity.
thread_local size_t traceSeen = 0;

// The single place where events reach the thread's state. The switch updates the totals and the
// block after it appends to the trace, so one event can serve an open count and an open trace at
// once.
[[maybe_unused]] void note (tamp::testing::ThreadEvent::Kind kind, const void* object, const void* caller) noexcept
{
    using Kind = tamp::testing::ThreadEvent::Kind;
    if (! counting)
        return;
    switch (kind)
    {
        case Kind::allocation:
            ++allocations;
            break;
        case Kind::release:
            ++frees;
            break;
        case Kind::lock:
        case Kind::wait:
            ++locks;
            break;
        // An unlock shows up in a trace but adds to no total: locks() counts acquisitions and
        // waits, and a lock and unlock pair therefore counts as one.
        case Kind::unlock:
            break;
    }
    if (traceStorage != nullptr)
    {
        // With a capacity of 2 and three events, slots 0 and 1 are written, the third event is
        // dropped and traceSeen ends at 3, so size() gives 2 and seen() gives 3.
        if (traceSeen < traceCapacity)
            traceStorage[traceSeen] = { kind, object, caller };
        ++traceSeen;
    }
}

#if FENMO_HOOK_SYSTEM_CALLS
} // namespace

// The allocator's entry points behind the public names. Calling these keeps a hook from
// re-entering itself, and keeps one operator new from being counted a second time by the malloc
// hook.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);
}

namespace
{
void* rawAllocate (size_t size) noexcept { return __libc_malloc (size); }
void* rawAllocateAligned (size_t alignment, size_t size) noexcept { return __libc_memalign (alignment, size); }
void rawFree (void* p) noexcept { __libc_free (p); }
#else
// Here malloc itself is not replaced, so the standard functions can be called without a second
// count. Under a sanitizer nothing calls these two, hence maybe_unused.
[[maybe_unused]] void* rawAllocate (size_t size) noexcept { return std::malloc (size); }
[[maybe_unused]] void rawFree (void* p) noexcept { std::free (p); }
#endif

#if ! defined(FENMO_SANITIZER_RUNTIME)
// Shared body of the throwing operator new forms. The caller is passed in because FENMO_CALLER
// evaluated here would give an address inside operator new instead of the code that used it.
void* allocate (std::size_t size, const void* caller)
{
    note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, caller);
    // operator new must return a non-null pointer even for size 0, while malloc (0) may return
    // null, which would be taken for a failure below; so 0 becomes 1.
    if (void* p = rawAllocate (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

    #if FENMO_HOOK_SYSTEM_CALLS
void* allocateAligned (std::size_t size, std::align_val_t alignment, const void* caller)
{
    note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, caller);
    if (void* p = rawAllocateAligned (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
    #endif

// Shared body of the operator delete forms. Deleting null frees nothing, so it is passed on
// without being noted.
void release (void* p, const void* caller) noexcept
{
    if (p != nullptr)
        note (tamp::testing::ThreadEvent::Kind::release, nullptr, caller);
    rawFree (p);
}
#endif
} // namespace

#if ! defined(FENMO_SANITIZER_RUNTIME)
void* operator new (std::size_t size) { return allocate (size, FENMO_CALLER); }
void* operator new[] (std::size_t size) { return allocate (size, FENMO_CALLER); }
// Does not go through allocate, because a bad_alloc leaving a noexcept function would end the
// program. Failure is reported as null, and the attempt is counted all the same.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
    return rawAllocate (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
    return rawAllocate (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { release (p, FENMO_CALLER); }
void operator delete[] (void* p) noexcept { release (p, FENMO_CALLER); }
// The sized forms can ignore the size, since the allocator finds a block's extent from its
// pointer. They are replaced too so that a sized delete is noted like a plain one.
void operator delete (void* p, std::size_t) noexcept { release (p, FENMO_CALLER); }
void operator delete[] (void* p, std::size_t) noexcept { release (p, FENMO_CALLER); }
    #if FENMO_HOOK_SYSTEM_CALLS
// Over-aligned allocations are replaced only where the aligned memory can be freed by free.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment, FENMO_CALLER);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment, FENMO_CALLER);
}
// Blocks from __libc_memalign go back through __libc_free like any others, so the aligned forms
// share release and need no alignment.
void operator delete (void* p, std::align_val_t) noexcept { release (p, FENMO_CALLER); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p, FENMO_CALLER); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p, FENMO_CALLER); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p, FENMO_CALLER); }
    #endif
#endif

#if FENMO_HOOK_SYSTEM_CALLS
// The C allocator and the lock functions, replaced in this executable and exported from it
// (see AllocationCounter.dynlist), so that a plug-in loaded at run time calls them as well.
extern "C"
{
    // The event is noted before the call, here and in the hooks that follow, so a request that
    // fails is counted as well.
    void* malloc (size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_malloc (size);
    }

    // One call is one allocation however many elements it asks for.
    void* calloc (size_t count, size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_calloc (count, size);
    }

    // Counted as one allocation and no release, whether the block grows in place, moves, or p is
    // null. A test that compares count() with frees() has to allow for this.
    void* realloc (void* p, size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        if (p != nullptr)
            note (tamp::testing::ThreadEvent::Kind::release, nullptr, FENMO_CALLER);
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_memalign (alignment, size);
    }

    // Reports failure by return value and not through errno, and leaves *out untouched unless it
    // succeeds. A call rejected for its alignment has already been counted.
    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes, while 24
        // & 23 is 16 and is refused.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    void* valloc (size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size)
    {
        note (tamp::testing::ThreadEvent::Kind::allocation, nullptr, FENMO_CALLER);
        return __libc_pvalloc (size);
    }
}

namespace
{
/** The next definition of a libc function, looked up once. dlsym does not lock through these
    functions, and it allocates (if at all) through __libc_malloc. */
template <typename Fn>
Fn realFunction (Fn& cache, const char* name) noexcept
{
    // RTLD_NEXT searches the objects after this one; looking the name up from the start would find
    // the hook itself and recurse.
    if (cache == nullptr)
        cache = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    return cache;
}

using MutexFn = int (*) (pthread_mutex_t*);
using MutexTimedFn = int (*) (pthread_mutex_t*, const struct timespec*);
using RwFn = int (*) (pthread_rwlock_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using SpinFn = int (*) (pthread_spinlock_t*);
using SemFn = int (*) (sem_t*);
using SemTimedFn = int (*) (sem_t*, const struct timespec*);

// One cached address for each hooked function. Being static and without an initializer they are
// null before any code runs, so a hook called during early start-up still finds a valid empty
// cache.
MutexFn realMutexLock, realMutexTrylock, realMutexUnlock;
MutexTimedFn realMutexTimedlock;
RwFn realRdlock, realWrlock, realTryRdlock, realTryWrlock, realRwUnlock;
CondWaitFn realCondWait;
CondTimedFn realCondTimedwait;
SpinFn realSpinLock;
SemFn realSemWait;
SemTimedFn realSemTimedwait;

using Kind = tamp::testing::ThreadEvent::Kind;
} // namespace

// These definitions must keep the exact pthread and semaphore signatures, since callers bind to
// them by name alone. Results are returned unchanged, so a caller sees the same error codes as
// without the hook.
extern "C"
{
    // Noted before the real call, so the event marks the attempt, not the moment the mutex is
    // obtained. An uncontended lock counts the same as one that blocks.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        note (Kind::lock, m, FENMO_CALLER);
        return realFunction (realMutexLock, "pthread_mutex_lock") (m);
    }

    // Counts as a lock even when the mutex is busy and nothing is acquired.
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        note (Kind::lock, m, FENMO_CALLER);
        return realFunction (realMutexTrylock, "pthread_mutex_trylock") (m);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
    {
        note (Kind::lock, m, FENMO_CALLER);
        return realFunction (realMutexTimedlock, "pthread_mutex_timedlock") (m, t);
    }

    int pthread_mutex_unlock (pthread_mutex_t* m)
    {
        note (Kind::unlock, m, FENMO_CALLER);
        return realFunction (realMutexUnlock, "pthread_mutex_unlock") (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        note (Kind::lock, l, FENMO_CALLER);
        return realFunction (realRdlock, "pthread_rwlock_rdlock") (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        note (Kind::lock, l, FENMO_CALLER);
        return realFunction (realWrlock, "pthread_rwlock_wrlock") (l);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
    {
        note (Kind::lock, l, FENMO_CALLER);
        return realFunction (realTryRdlock, "pthread_rwlock_tryrdlock") (l);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
    {
        note (Kind::lock, l, FENMO_CALLER);
        return realFunction (realTryWrlock, "pthread_rwlock_trywrlock") (l);
    }

    int pthread_rwlock_unlock (pthread_rwlock_t* l)
    {
        note (Kind::unlock, l, FENMO_CALLER);
        return realFunction (realRwUnlock, "pthread_rwlock_unlock") (l);
    }

    // The event names the condition, not the mutex given up during the wait; a trace that pairs
    // locks with unlocks by object must take that into account.
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        note (Kind::wait, c, FENMO_CALLER);
        return realFunction (realCondWait, "pthread_cond_wait") (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        note (Kind::wait, c, FENMO_CALLER);
        return realFunction (realCondTimedwait, "pthread_cond_timedwait") (c, m, t);
    }

    int pthread_spin_lock (pthread_spinlock_t* l)
    {
        // The spin lock type is volatile, and a pointer to it does not convert to const void* by
        // itself. The casts only change the pointer's type; the lock is not read.
        note (Kind::lock, const_cast<const void*> (static_cast<volatile void*> (l)), FENMO_CALLER);
        return realFunction (realSpinLock, "pthread_spin_lock") (l);
    }

    // Counted as a wait even if the semaphore is available and the call returns at once.
    int sem_wait (sem_t* s)
    {
        note (Kind::wait, s, FENMO_CALLER);
        return realFunction (realSemWait, "sem_wait") (s);
    }

    int sem_timedwait (sem_t* s, const struct timespec* t)
    {
        note (Kind::wait, s, FENMO_CALLER);
        return realFunction (realSemTimedwait, "sem_timedwait") (s, t);
    }
}
#endif

#if FENMO_HOOK_MODULE_IMPORTS
namespace
{
using Kind = tamp::testing::ThreadEvent::Kind;

// The functions a loaded DLL imports, as found in its import address table before it was
// patched; each hook counts and calls on.
void* (*realMalloc) (size_t);
void* (*realCalloc) (size_t, size_t);
void* (*realRealloc) (void*, size_t);
void (*realFree) (void*);
void* (*realAlignedMalloc) (size_t, size_t);
void* (*realAlignedRealloc) (void*, size_t, size_t);
void (*realAlignedFree) (void*);
// WINAPI has to match the imported function's calling convention, because on 32-bit x86 a mismatch
// would corrupt the stack. The hooks below repeat it for the same reason.
LPVOID (WINAPI* realHeapAlloc) (HANDLE, DWORD, SIZE_T);
LPVOID (WINAPI* realHeapReAlloc) (HANDLE, DWORD, LPVOID, SIZE_T);
BOOL (WINAPI* realHeapFree) (HANDLE, DWORD, LPVOID);
void (WINAPI* realEnterCriticalSection) (LPCRITICAL_SECTION);
BOOL (WINAPI* realTryEnterCriticalSection) (LPCRITICAL_SECTION);
void (WINAPI* realLeaveCriticalSection) (LPCRITICAL_SECTION);
void (WINAPI* realAcquireSRWLockExclusive) (PSRWLOCK);
void (WINAPI* realAcquireSRWLockShared) (PSRWLOCK);
BOOLEAN (WINAPI* realTryAcquireSRWLockExclusive) (PSRWLOCK);
BOOLEAN (WINAPI* realTryAcquireSRWLockShared) (PSRWLOCK);
DWORD (WINAPI* realWaitForSingleObject) (HANDLE, DWORD);
DWORD (WINAPI* realWaitForSingleObjectEx) (HANDLE, DWORD, BOOL);
DWORD (WINAPI* realWaitForMultipleObjects) (DWORD, const HANDLE*, BOOL, DWORD);
BOOL (WINAPI* realSleepConditionVariableCS) (PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD);
BOOL (WINAPI* realSleepConditionVariableSRW) (PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG);

void* hookMalloc (size_t size)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realMalloc (size);
}
void* hookCalloc (size_t count, size_t size)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realCalloc (count, size);
}
// As with the glibc hook, a realloc is one allocation and no release.
void* hookRealloc (void* p, size_t size)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realRealloc (p, size);
}
void hookFree (void* p)
{
    if (p != nullptr)
        note (Kind::release, nullptr, FENMO_CALLER);
    realFree (p);
}
// The size comes first here and the alignment second, the reverse of memalign.
void* hookAlignedMalloc (size_t size, size_t alignment)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realAlignedMalloc (size, alignment);
}
void* hookAlignedRealloc (void* p, size_t size, size_t alignment)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realAlignedRealloc (p, size, alignment);
}
// Kept apart from hookFree because a block from _aligned_malloc may only be returned through
// _aligned_free.
void hookAlignedFree (void* p)
{
    if (p != nullptr)
        note (Kind::release, nullptr, FENMO_CALLER);
    realAlignedFree (p);
}
LPVOID WINAPI hookHeapAlloc (HANDLE heap, DWORD flags, SIZE_T size)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realHeapAlloc (heap, flags, size);
}
LPVOID WINAPI hookHeapReAlloc (HANDLE heap, DWORD flags, LPVOID p, SIZE_T size)
{
    note (Kind::allocation, nullptr, FENMO_CALLER);
    return realHeapReAlloc (heap, flags, p, size);
}
BOOL WINAPI hookHeapFree (HANDLE heap, DWORD flags, LPVOID p)
{
    if (p != nullptr)
        note (Kind::release, nullptr, FENMO_CALLER);
    return realHeapFree (heap, flags, p);
}
void WINAPI hookEnterCriticalSection (LPCRITICAL_SECTION c)
{
    note (Kind::lock, c, FENMO_CALLER);
    realEnterCriticalSection (c);
}
// An attempt that fails is counted too, and its result reaches the caller unchanged.
BOOL WINAPI hookTryEnterCriticalSection (LPCRITICAL_SECTION c)
{
    note (Kind::lock, c, FENMO_CALLER);
    return realTryEnterCriticalSection (c);
}
void WINAPI hookLeaveCriticalSection (LPCRITICAL_SECTION c)
{
    note (Kind::unlock, c, FENMO_CALLER);
    realLeaveCriticalSection (c);
}
void WINAPI hookAcquireSRWLockExclusive (PSRWLOCK l)
{
    note (Kind::lock, l, FENMO_CALLER);
    realAcquireSRWLockExclusive (l);
}
void WINAPI hookAcquireSRWLockShared (PSRWLOCK l)
{
    note (Kind::lock, l, FENMO_CALLER);
    realAcquireSRWLockShared (l);
}
BOOLEAN WINAPI hookTryAcquireSRWLockExclusive (PSRWLOCK l)
{
    note (Kind::lock, l, FENMO_CALLER);
    return realTryAcquireSRWLockExclusive (l);
}
BOOLEAN WINAPI hookTryAcquireSRWLockShared (PSRWLOCK l)
{
    note (Kind::lock, l, FENMO_CALLER);
    return realTryAcquireSRWLockShared (l);
}
// A wait with a timeout of 0, which only polls the object, counts like one that blocks. The
// handle's value is recorded just as an identity.
DWORD WINAPI hookWaitForSingleObject (HANDLE h, DWORD ms)
{
    note (Kind::wait, h, FENMO_CALLER);
    return realWaitForSingleObject (h, ms);
}
DWORD WINAPI hookWaitForSingleObjectEx (HANDLE h, DWORD ms, BOOL alertable)
{
    note (Kind::wait, h, FENMO_CALLER);
    return realWaitForSingleObjectEx (h, ms, alertable);
}
// One event for the whole call. Its object is the address of the handle array, not one of the
// handles, so it cannot be matched with the object of a single wait.
DWORD WINAPI hookWaitForMultipleObjects (DWORD count, const HANDLE* handles, BOOL all, DWORD ms)
{
    note (Kind::wait, handles, FENMO_CALLER);
    return realWaitForMultipleObjects (count, handles, all, ms);
}
BOOL WINAPI hookSleepConditionVariableCS (PCONDITION_VARIABLE v, PCRITICAL_SECTION c, DWORD ms)
{
    note (Kind::wait, v, FENMO_CALLER);
    return realSleepConditionVariableCS (v, c, ms);
}
BOOL WINAPI hookSleepConditionVariableSRW (PCONDITION_VARIABLE v, PSRWLOCK l, DWORD ms, ULONG flags)
{
    note (Kind::wait, v, FENMO_CALLER);
    return realSleepConditionVariableSRW (v, l, ms, flags);
}

// Ties an imported name to its hook and to the variable that receives the address found in the
// slot. The pointers are untyped so that functions with different signatures fit in one table.
struct ImportHook
{
    const char* name;
    void* hook;
    void** real;
};

// Fn is deduced from both the hook and the real pointer, so a hook whose signature differs from
// its target does not compile. After the casts nothing would catch such a mismatch.
template <typename Fn>
ImportHook hookOf (const char* name, Fn hook, Fn& real)
{
    return { name, reinterpret_cast<void*> (hook), reinterpret_cast<void**> (&real) };
}

/** Points the module's import slots of the hooked functions at the hooks; true when malloc was
    among them. */
bool patchImports (HMODULE module) noexcept
{
    const ImportHook hooks[] = {
        hookOf ("malloc", hookMalloc, realMalloc),
        hookOf ("calloc", hookCalloc, realCalloc),
        hookOf ("realloc", hookRealloc, realRealloc),
        hookOf ("free", hookFree, realFree),
        hookOf ("_aligned_malloc", hookAlignedMalloc, realAlignedMalloc),
        hookOf ("_aligned_realloc", hookAlignedRealloc, realAlignedRealloc),
        hookOf ("_aligned_free", hookAlignedFree, realAlignedFree),
        hookOf ("HeapAlloc", hookHeapAlloc, realHeapAlloc),
        hookOf ("HeapReAlloc", hookHeapReAlloc, realHeapReAlloc),
        hookOf ("HeapFree", hookHeapFree, realHeapFree),
        hookOf ("EnterCriticalSection", hookEnterCriticalSection, realEnterCriticalSection),
        hookOf ("TryEnterCriticalSection", hookTryEnterCriticalSection, realTryEnterCriticalSection),
        hookOf ("LeaveCriticalSection", hookLeaveCriticalSection, realLeaveCriticalSection),
        hookOf ("AcquireSRWLockExclusive", hookAcquireSRWLockExclusive, realAcquireSRWLockExclusive),
        hookOf ("AcquireSRWLockShared", hookAcquireSRWLockShared, realAcquireSRWLockShared),
        hookOf ("TryAcquireSRWLockExclusive", hookTryAcquireSRWLockExclusive, realTryAcquireSRWLockExclusive),
        hookOf ("TryAcquireSRWLockShared", hookTryAcquireSRWLockShared, realTryAcquireSRWLockShared),
        hookOf ("WaitForSingleObject", hookWaitForSingleObject, realWaitForSingleObject),
        hookOf ("WaitForSingleObjectEx", hookWaitForSingleObjectEx, realWaitForSingleObjectEx),
        hookOf ("WaitForMultipleObjects", hookWaitForMultipleObjects, realWaitForMultipleObjects),
        hookOf ("SleepConditionVariableCS", hookSleepConditionVariableCS, realSleepConditionVariableCS),
        hookOf ("SleepConditionVariableSRW", hookSleepConditionVariableSRW, realSleepConditionVariableSRW),
    };
    // A module handle is the address the image is loaded at, and the offsets in its headers are
    // relative to that address; hence base is added to each one below.
    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module without an import directory has nothing to patch, so its malloc cannot be found.
    if (nt->Signature != IMAGE_NT_SIGNATURE || directory.VirtualAddress == 0)
        return false;
    bool foundMalloc = false;
    // One descriptor for each DLL the module imports from; an entry whose Name is 0 ends the list.
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress); import->Name != 0;
         ++import)
    {
        const auto namesAt = import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*> (base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*> (base + import->FirstThunk);
        // The two tables run in parallel: entry i of names identifies the function whose address
        // the loader put in entry i of slots. Both must advance together, also past skipped
        // entries.
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            // An import by ordinal carries no name to compare, so it stays unhooked.
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData);
            for (const auto& h : hooks)
            {
                if (std::strcmp (reinterpret_cast<const char*> (byName->Name), h.name) != 0)
                    continue;
                auto* slot = reinterpret_cast<void**> (&slots->u1.Function);
                const bool isMalloc = std::strcmp (h.name, "malloc") == 0;
                // Happens when the same module is passed twice. Storing this slot's value as the
                // real address would make the hook call itself without end.
                if (*slot == h.hook)
                {
                    foundMalloc = foundMalloc || isMalloc; // patched already
                    break;
                }
                // There is one real pointer per name. If malloc was first found at address A and
                // this slot holds B, overwriting A would send callers already patched to the wrong
                // allocator, so B stays in place and goes uncounted.
                if (*h.real != nullptr && *h.real != *slot)
                    break; // the same name from a second library: left alone
                *h.real = *slot;
                // The real address has been stored by now, and must be before the slot changes:
                // another thread may call through the slot at once and land in the hook.
                DWORD previous = 0;
                // Import slots are usually read-only once the module is loaded. If the protection
                // cannot be changed, the slot keeps its original function and malloc is not
                // reported as found.
                if (VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &previous))
                {
                    *slot = h.hook;
                    // Puts the old protection back. The function requires somewhere to write the
                    // protection it replaces, so the same variable serves again.
                    VirtualProtect (slot, sizeof (void*), previous, &previous);
                    foundMalloc = foundMalloc || isMalloc;
                }
                break;
            }
        }
    }
    // Only malloc decides the result: for a module that imports HeapAlloc but not malloc, the
    // HeapAlloc slot is patched and the answer is still false.
    return foundMalloc;
}
} // namespace
#endif

namespace tamp::testing
{
// Takes the totals as they stand as this scope's zero. The leading :: reaches the counters, which
// the member functions frees and locks would otherwise hide.
ScopedAllocationCount::ScopedAllocationCount()
    : start (allocations), freesStart (::frees), locksStart (::locks), wasCounting (counting)
{
    counting = true;
}
// Restores the earlier state instead of switching counting off, so closing an inner scope leaves
// an outer one counting.
ScopedAllocationCount::~ScopedAllocationCount() { counting = wasCounting; }
// If the total was 5 when the scope opened and is 8 now, this gives 3, while an inner scope opened
// at 7 gives 1. The total is the calling thread's, so the result has meaning only on the thread
// that opened the scope.
size_t ScopedAllocationCount::count() const { return allocations - start; }
size_t ScopedAllocationCount::frees() const { return ::frees - freesStart; }
size_t ScopedAllocationCount::locks() const { return ::locks - locksStart; }

bool countsSystemCalls() noexcept
{
#if FENMO_HOOK_SYSTEM_CALLS
    return true;
#else
    // Also the answer on Windows, even though the calls of a patched module are counted there.
    return false;
#endif
}

bool countCallsOfModule ([[maybe_unused]] void* nativeHandle) noexcept
{
#if FENMO_HOOK_MODULE_IMPORTS
    // The null check comes first because patchImports reads the image headers straight from the
    // handle.
    return nativeHandle != nullptr && patchImports (static_cast<HMODULE> (nativeHandle));
#else
    // No work is done per module here: on glibc the exported replacements serve every module that
    // binds to them, so the handle is not used.
    return countsSystemCalls();
#endif
}

// Saves the thread's current trace before installing its own. While this one is open the outer
// trace receives no events, though the totals read by ScopedAllocationCount keep rising. The
// storage must hold capacity events and outlive the scope.
ScopedEventTrace::ScopedEventTrace (ThreadEvent* storage, size_t capacity)
    : previousStorage (traceStorage),
      previousCapacity (traceCapacity),
      previousSeen (traceSeen),
      previousCounting (counting)
{
    counting = true;
    traceStorage = storage;
    traceCapacity = capacity;
    traceSeen = 0;
}

// Puts the outer trace back where it stopped: if it had seen 4 events, its next one goes to slot
// 4, whatever was recorded in between. Closing traces out of order would reinstate storage that
// may be gone.
ScopedEventTrace::~ScopedEventTrace()
{
    traceStorage = previousStorage;
    traceCapacity = previousCapacity;
    traceSeen = previousSeen;
    counting = previousCounting;
}

// Reads the thread's live trace state, not a copy in the object, so ask while this trace is the
// innermost one open and on its own thread. The smaller of the two values is the number of slots
// filled.
size_t ScopedEventTrace::size() const { return traceSeen < traceCapacity ? traceSeen : traceCapacity; }
// A result above the capacity passed in tells a test that the trace is incomplete.
size_t ScopedEventTrace::seen() const { return traceSeen; }
} // namespace tamp::testing
