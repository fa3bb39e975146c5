#pragma once
// The reader-writer lock over the whole project. Edit sections take it exclusively on the main
// thread, read sections of the render workers take it shared. Writers are preferred: a stream of
// overlapping render readers must not keep an edit section (and with it the window) waiting.
// The lock is not re-entrant; a thread that holds it in either mode and asks again gets an error
// instead of a deadlock.
#include <pthread.h>

namespace Edit {

class ProjectLock {
public:
    ProjectLock();
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Wait without time limit. Both throw when the calling thread already holds the lock.
    void lockExclusive();
    void lockShared();
    // Releases what the calling thread holds, in either mode.
    void unlock() noexcept;

    // Whether the calling thread holds this lock in either mode.
    bool isHeldByThisThread() const;

private:
    void checkNotHeld(const char* place) const;

    pthread_rwlock_t lock_;
};

} // namespace Edit
