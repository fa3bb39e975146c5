#pragma once
// The reader-writer lock over the whole project. Edit sections take it exclusively on the main
// thread, read sections of the render workers take it shared. Writers are preferred: a stream of
// overlapping render readers must not keep an edit section (and with it the window) waiting.
// The lock is not re-entrant; a thread that holds it in either mode and asks again gets an error
// instead of a deadlock.
#include <pthread.h>

#include <chrono>

namespace Edit {

// What an exclusive wait that goes on asks of the threads that hold the lock shared. A render keeps
// its read section while a script draws, and a script file has no deadline: the script host answers
// by asking the running scripts to stop, since the frame they draw is out of date once the edit
// lands. Both are called on the waiting thread.
struct LongWaitHandler {
    // Whether a request was made; then `withdraw` is called once the lock is taken.
    bool (*ask)() = nullptr;
    void (*withdraw)() = nullptr;
};

class ProjectLock {
public:
    ProjectLock();
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Wait without time limit. Both throw when the calling thread already holds the lock. An
    // exclusive wait that lasts `longWait` asks the long wait's handler, and again each `longWait`
    // until the handler has made a request; then it waits on.
    void lockExclusive();
    void lockShared();
    // Releases what the calling thread holds, in either mode.
    void unlock() noexcept;

    // Whether the calling thread holds this lock in either mode.
    bool isHeldByThisThread() const;

    // Installed by the program's wiring; null removes it.
    static void setLongWaitHandler(const LongWaitHandler* handler);
    static constexpr std::chrono::milliseconds longWait{400};

private:
    int waitExclusive();
    void checkNotHeld(const char* place) const;

    pthread_rwlock_t lock_;
};

} // namespace Edit
