#include "model/project_lock.h"

#include "foundation/exception.h"
#include "foundation/hook.h"

#include <errno.h>
#include <time.h>

namespace Edit {

namespace {

System::Hook<const LongWaitHandler*> longWaitHandler{
    {"Edit::ProjectLock::setLongWaitHandler", "script host", "an edit waits for a drawing script as long as it runs"}};

timespec monotonicAfter(std::chrono::nanoseconds after) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long total = now.tv_nsec + after.count();
    now.tv_sec += static_cast<time_t>(total / 1'000'000'000);
    now.tv_nsec = static_cast<long>(total % 1'000'000'000);
    return now;
}

// The lock a thread holds right now. A thread holds at most one section at a time, so one slot
// per thread is enough.
thread_local const ProjectLock* heldByThread = nullptr;

} // namespace

ProjectLock::ProjectLock() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    const int result = pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    if (result != 0)
        throw System::buildSystemErrorException("pthread_rwlock_init", "Edit::ProjectLock::ProjectLock", result);
}

ProjectLock::~ProjectLock() { pthread_rwlock_destroy(&lock_); }

bool ProjectLock::isHeldByThisThread() const { return heldByThread == this; }

void ProjectLock::checkNotHeld(const char* place) const {
    if (heldByThread != nullptr)
        throw System::buildMessageException(place, "the project lock is already held by this thread.");
}

void ProjectLock::lockExclusive() {
    checkNotHeld("Edit::ProjectLock::lockExclusive");
    // Free at once in the common case, with no clock read.
    int result = pthread_rwlock_trywrlock(&lock_);
    if (result == EBUSY) result = waitExclusive();
    if (result != 0)
        throw System::buildSystemErrorException("pthread_rwlock_wrlock", "Edit::ProjectLock::lockExclusive", result);
    heldByThread = this;
}

int ProjectLock::waitExclusive() {
    const LongWaitHandler* asked = nullptr;
    int result = 0;
    for (;;) {
        const timespec until = monotonicAfter(longWait);
        result = pthread_rwlock_clockwrlock(&lock_, CLOCK_MONOTONIC, &until);
        if (result != ETIMEDOUT || asked) break;
        const LongWaitHandler* handler = longWaitHandler.get();
        if (handler && handler->ask && handler->ask()) asked = handler;
    }
    // Asked already: the request lives until the lock is taken, for a run that begins meanwhile
    // under a read section begun before this wait.
    if (result == ETIMEDOUT) result = pthread_rwlock_wrlock(&lock_);
    if (asked && asked->withdraw) asked->withdraw();
    return result;
}

void ProjectLock::setLongWaitHandler(const LongWaitHandler* handler) { longWaitHandler.set(handler); }

void ProjectLock::lockShared() {
    checkNotHeld("Edit::ProjectLock::lockShared");
    const int result = pthread_rwlock_rdlock(&lock_);
    if (result != 0)
        throw System::buildSystemErrorException("pthread_rwlock_rdlock", "Edit::ProjectLock::lockShared", result);
    heldByThread = this;
}

void ProjectLock::unlock() noexcept {
    heldByThread = nullptr;
    pthread_rwlock_unlock(&lock_);
}

} // namespace Edit
