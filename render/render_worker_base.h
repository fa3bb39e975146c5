#pragma once
// What the video and audio render workers share: a coordinating thread that runs one request at a
// time, an object thread that runs the effect chains in the order they were queued, the request
// rules (which queued requests a new one drops, how failures are reported) and the set of scenes
// whose render section is open, by which a scene that would contain itself is refused.
#include "foundation/worker_thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace Render {

// The kind of a request, also its key in the coordinating thread's queue.
enum class RenderTaskType : std::int32_t {
    Preview = 1, // a new preview drops the queued ones
    Playback = 2, // cancelled by the player; video frames behind the playback position are skipped
    Output = 3, // never cancelled
};

// The one answer that a waiting caller gets: the result when the work delivers it, otherwise an
// empty result as soon as the work can no longer deliver (it failed, was dropped from the queue or
// its worker stopped), so that no caller waits for ever. Tasks hold it through a shared handle;
// the last handle to go answers.
template <class Result>
class PendingAnswer {
public:
    using Callback = std::function<void(Result)>;

    explicit PendingAnswer(Callback callback) : callback_(std::move(callback)) {}
    ~PendingAnswer() {
        try {
            answer(Result{});
        } catch (...) {
            // A destructor cannot pass it on; the caller's own failure is its concern.
        }
    }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    // Delivers the result; later calls do nothing.
    void answer(Result result) {
        Callback callback;
        {
            std::lock_guard lock(mutex_);
            callback.swap(callback_);
        }
        if (callback) callback(std::move(result));
    }

private:
    std::mutex mutex_;
    Callback callback_;
};

class RenderWorkerBase {
public:
    struct Seams {
        // Monotonic milliseconds; the steady clock when empty.
        std::function<double()> clock;
        // Shows a failure on the main thread; the worker-exception event when empty.
        std::function<void(std::exception_ptr)> showError;
    };

    // Starts both threads; the object thread's queue holds at most objectBound tasks.
    RenderWorkerBase(std::string coordinatingName, std::string objectName, int objectBound, Seams seams = {});
    virtual ~RenderWorkerBase();
    RenderWorkerBase(const RenderWorkerBase&) = delete;
    RenderWorkerBase& operator=(const RenderWorkerBase&) = delete;

    // Stops the coordinating thread, then the object thread; queued tasks are dropped.
    void stop();

    Worker::WorkerThread& coordinatingThread() { return coordinating_; }
    Worker::WorkerThread& objectThread() { return object_; }

    // Scenes shown by scenes render inside one another to at most this depth; a deeper one draws
    // nothing, with a warning. Real projects nest a few levels; each level holds a frame of its own
    // (some 30 MB at 1920x1080) while the ones inside render, so a chain at the bound stays near 1 GB.
    static constexpr int maxSceneNesting = 32;
    static void warnSceneNesting(int number, int depth);
    // Scene keys of the open render sections. openScene is false when the key is open already.
    // Serialised: besides the coordinating thread, a video coordinating thread renders scene audio
    // on the audio worker's sections.
    bool openScene(int key);
    void closeScene(int key);
    int openSceneCount() const;
    bool isSceneOpen(int key) const;

    // Monotonic milliseconds.
    double now() const;

    // Requests of the kind queued on the coordinating thread that have not started yet.
    int queuedRequests(RenderTaskType type) const;
    // Drops the queued requests of the kind and waits for the one running.
    void cancelRequests(RenderTaskType type);

protected:
    // Queues the request's work on the coordinating thread under its kind; a preview first drops
    // the previews still queued.
    void postRequest(RenderTaskType type, std::function<void()> work);
    // Runs one request on the coordinating thread with an empty scene-key set. A failure, of the
    // request or of one of its object tasks, is logged every time but shown only once until a
    // request of this worker completes cleanly, so that an effect failing on every frame does not
    // bury the user in boxes. Returns false when the request itself failed (a failed object task
    // ends only that task).
    bool runRequest(const char* place, const std::function<void()>& work);

public:
    // Queues an object task (key 0); the coordinating thread blocks while the bounded queue is full.
    void postObjectTask(std::function<void()> task);
    // The worker whose object task runs on the calling thread; none outside object tasks.
    static const RenderWorkerBase* runningObjectTask();

private:
    // Before the threads: a queued task that the worker drops at its end still counts itself out.
    std::array<std::atomic<int>, 4> queued_{};
    Worker::WorkerThread coordinating_;
    Worker::WorkerThread object_;
    mutable std::mutex openScenesMutex_;
    std::unordered_set<int> openScenes_;
    Seams seams_;
    bool errorShown_ = false; // coordinating thread only
    std::mutex objectFailureMutex_;
    std::exception_ptr objectFailure_; // the first object task failure of the running request
};

// Waits, when it goes out of scope, until the object thread has run every task queued so far.
// Declared after the frame, cache and read section of a request, it keeps them alive while queued
// object tasks may still use them, whatever ends the request (also a throw).
class ObjectTasksDone {
public:
    explicit ObjectTasksDone(Worker::WorkerThread& objectThread) : objectThread_(objectThread) {}
    ~ObjectTasksDone() { objectThread_.waitTasks(); }
    ObjectTasksDone(const ObjectTasksDone&) = delete;
    ObjectTasksDone& operator=(const ObjectTasksDone&) = delete;

private:
    Worker::WorkerThread& objectThread_;
};

} // namespace Render
