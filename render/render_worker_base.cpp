/*
 * Runs render requests on a coordinating thread and their effect work on a second, object thread.
 * A request is counted while queued, then its work runs inside a wrapper that catches what it
 * throws; object tasks catch their own exceptions and leave the first one for the wrapper to
 * collect when the request ends. An error is shown once per run of failures. The set of open
 * scenes, guarded by a mutex, lets a render detect a scene inside itself.
 */
#include "render/render_worker_base.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"

#include <chrono>

namespace Render {
namespace {

thread_local const RenderWorkerBase* objectTaskWorker = nullptr;

} // namespace

const RenderWorkerBase* RenderWorkerBase::runningObjectTask() { return objectTaskWorker; }

RenderWorkerBase::RenderWorkerBase(std::string coordinatingName, std::string objectName, int objectBound, Seams seams)
    : coordinating_(std::move(coordinatingName)),
      object_(std::move(objectName)),
      openScenes_(8),
      seams_(std::move(seams)) {
    openScenes_.max_load_factor(1.0f);
    object_.semaphore().setMax(objectBound);
    // A render feeds its object thread every few hundred microseconds: waking it each time
    // would cost more than the wait.
    object_.setSpinBeforeSleep(std::chrono::milliseconds(1));
}

RenderWorkerBase::~RenderWorkerBase() {
    // Derived destructors have stopped the threads already, so stop() has to bear repeated calls.
    // An exception leaving a destructor would end the process, so it is logged instead.
    try {
        stop();
    } catch (const std::exception& error) {
        System::Log::error("Render::RenderWorkerBase::~RenderWorkerBase", "%s", error.what());
    }
}

void RenderWorkerBase::stop() {
    // The coordinating thread first: a running request then finds the object thread still there.
    coordinating_.stop();
    object_.stop();
}

void RenderWorkerBase::warnSceneNesting(int number, int depth) {
    System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection",
                      "scenes nested too deep: scene %d is not drawn at depth %d (at most %d).", number, depth,
                      maxSceneNesting);
}

bool RenderWorkerBase::openScene(int key) {
    std::lock_guard lock(openScenesMutex_);
    // False means the key is already open; the caller must then not close it, since that would
    // remove the outer render's entry.
    return openScenes_.insert(key).second;
}

void RenderWorkerBase::closeScene(int key) {
    std::lock_guard lock(openScenesMutex_);
    openScenes_.erase(key);
}

bool RenderWorkerBase::isSceneOpen(int key) const {
    std::lock_guard lock(openScenesMutex_);
    return openScenes_.contains(key);
}

int RenderWorkerBase::openSceneCount() const {
    std::lock_guard lock(openScenesMutex_);
    return static_cast<int>(openScenes_.size());
}

double RenderWorkerBase::now() const {
    if (seams_.clock) return seams_.clock();
    using Milliseconds = std::chrono::duration<double, std::milli>;
    return Milliseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Counts a request out once: when it starts, or when the queue drops it unrun.
class QueuedMark {
public:
    explicit QueuedMark(std::atomic<int>& count) : count_(&count) { count_->fetch_add(1); }
    ~QueuedMark() { leave(); }
    QueuedMark(const QueuedMark&) = delete;
    QueuedMark& operator=(const QueuedMark&) = delete;
    void leave() {
        if (count_) count_->fetch_sub(1);
        count_ = nullptr;
    }

private:
    std::atomic<int>* count_;
};

} // namespace

void RenderWorkerBase::postRequest(RenderTaskType type, std::function<void()> work) {
    const auto key = static_cast<std::int32_t>(type);
    // Cancelled before the new request is added, so that a preview does not remove itself.
    if (type == RenderTaskType::Preview) coordinating_.cancelTasks(key);
    // Shared because std::function needs a copyable closure, and its copies must stand for one
    // count. From 0 the count goes to 1 here and back to 0 at leave(), after which destroying the
    // mark changes nothing; for a task dropped unrun, the destruction does the subtraction.
    auto mark = std::make_shared<QueuedMark>(queued_[static_cast<std::size_t>(key) & 3]);
    coordinating_.addTask(key, [mark, work = std::move(work)] {
        mark->leave();
        work();
    });
}

int RenderWorkerBase::queuedRequests(RenderTaskType type) const {
    return queued_[static_cast<std::size_t>(type) & 3].load();
}

void RenderWorkerBase::cancelRequests(RenderTaskType type) {
    coordinating_.cancelTasks(static_cast<std::int32_t>(type));
    coordinating_.waitTasks();
}

bool RenderWorkerBase::runRequest(const char* place, const std::function<void()>& work) {
    {
        std::lock_guard lock(openScenesMutex_);
        // Entries left by an earlier render that broke off would make a scene look recursive now.
        openScenes_.clear();
    }
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
        System::Log::error(place, "[%s] exception.\n%s", coordinating_.name(), System::exceptionText(failure));
    }
    std::exception_ptr objectFailure;
    {
        std::lock_guard lock(objectFailureMutex_);
        // Swapping empties the slot, so the next request does not report this failure again. The
        // work must have waited for its object tasks by now, or a late failure would count against
        // the next request.
        objectFailure.swap(objectFailure_);
    }
    if (!failure && !objectFailure) {
        errorShown_ = false;
        return true;
    }
    // Of four requests that fail, fail, succeed and fail, the first and the fourth show an error;
    // the second is only logged.
    if (!errorShown_) {
        errorShown_ = true;
        const auto shown = failure ? failure : objectFailure;
        if (seams_.showError)
            seams_.showError(shown);
        else
            Event::EventService::postException(Event::EventCommandType::WorkerException, shown);
    }
    // Still true when just an object task failed: the result speaks only for the work itself.
    return !failure;
}

void RenderWorkerBase::postObjectTask(std::function<void()> task) {
    object_.addTask(0, [this, task = std::move(task)] {
        struct Running {
            explicit Running(const RenderWorkerBase* worker) { objectTaskWorker = worker; }
            ~Running() { objectTaskWorker = nullptr; }
        } running(this);
        try {
            task();
        } catch (...) {
            const auto error = std::current_exception();
            System::Log::error("Render::RenderWorkerBase::postObjectTask", "[%s] exception.\n%s", object_.name(),
                               System::exceptionText(error));
            std::lock_guard lock(objectFailureMutex_);
            // The first failure is kept until runRequest takes it; later ones are just logged.
            if (!objectFailure_) objectFailure_ = error;
        }
    });
}

} // namespace Render
