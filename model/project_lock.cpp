#include "model/project_lock.h"

#include "foundation/exception.h"

namespace Edit {

namespace {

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
    const int result = pthread_rwlock_wrlock(&lock_);
    if (result != 0)
        throw System::buildSystemErrorException("pthread_rwlock_wrlock", "Edit::ProjectLock::lockExclusive", result);
    heldByThread = this;
}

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
