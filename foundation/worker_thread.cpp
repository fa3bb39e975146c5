#include "foundation/worker_thread.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace Worker {
namespace {

// Linux keeps at most 15 bytes of a thread name; cut there, never inside a UTF-8 character.
std::string systemThreadName(const std::string& name) {
    if (name.size() <= 15) return name;
    std::size_t end = 15;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

} // namespace

WorkerThread::WorkerThread(std::string name) : name_(std::move(name)) {}

void WorkerThread::startThread() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { threadMain(); });
    threadId_ = thread_.get_id();
}

WorkerThread::~WorkerThread() {
    try {
        stop();
    } catch (const std::exception& error) {
        System::Log::error("Worker::WorkerThread::~WorkerThread", "[%s] %s", name_, error.what());
    }
}

void WorkerThread::threadMain() {
    pthread_setname_np(pthread_self(), systemThreadName(name_).c_str());
    System::Process::SetThreadPriority("WorkerThreadPriority");
    // Whether the last wait for a task was within the spin time: after a long one the thread
    // sleeps at once, as the next is likely long too.
    bool lastWaitShort = true;
    while (running_) {
        const auto spin = spinBeforeSleep_.load();
        const auto waitStart =
            spin.count() > 0 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        if (spin.count() > 0 && lastWaitShort)
            spinUntil([this] { return !running_ || queued_.load(std::memory_order_relaxed); }, waitStart + spin);
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !running_ || !queue_.empty(); });
        }
        if (spin.count() > 0) lastWaitShort = std::chrono::steady_clock::now() - waitStart <= spin;
        while (running_ && processTask()) {}
    }
}

void WorkerThread::runGuarded(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        // Whatever the task raised, the worker goes on and the main thread reports it.
        auto error = std::current_exception();
        System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name_,
                           System::exceptionText(error));
        Event::EventService::postException(Event::EventCommandType::WorkerException, error);
    }
}

bool WorkerThread::processTask() {
    busy_ = true;
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            busy_ = false;
            return false;
        }
        task = std::move(queue_.front().task);
        queue_.pop_front();
        queued_ = !queue_.empty();
    }
    semaphore_.release(1);
    runGuarded([&] { task(); });
    busy_ = false;
    runGuarded([&] { task = nullptr; });
    return true;
}

void WorkerThread::addTask(std::int32_t key, Task task) {
    if (!running_) return;
    if (!semaphore_.acquire()) return; // stopped while waiting for a slot
    std::unique_lock lock(mutex_);
    if (!running_) {
        lock.unlock();
        semaphore_.release(1);
        return;
    }
    try {
        startThread();
    } catch (...) {
        lock.unlock();
        semaphore_.release(1);
        throw;
    }
    queue_.push_back({key, std::move(task)});
    queued_ = true;
    lock.unlock();
    wake_.notify_one();
}

void WorkerThread::cancelTasks(std::int32_t key) {
    std::deque<Entry> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->key == key) {
                removed.push_back(std::move(*it));
                it = queue_.erase(it);
                queued_ = !queue_.empty();
            } else {
                ++it;
            }
        }
    }
    semaphore_.release(static_cast<std::int32_t>(removed.size()));
    // The removed tasks are destroyed here, outside the lock: a destructor may add or signal.
}

void WorkerThread::waitTasks() {
    if (std::this_thread::get_id() == threadId_.load())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    if (!running_) return;
    {
        // A worker that never had a task has nothing queued.
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
    }
    // The marker signals when it has run or when it is destroyed unrun (cancelled, or dropped by
    // stop), so the wait always ends.
    auto done = std::make_shared<Sync::Event>();
    struct Signal {
        std::shared_ptr<Sync::Event> event;
        ~Signal() { event->set(); }
    };
    std::shared_ptr<Signal> signal(new Signal{done});
    addTask(waitMarkerKey, [signal] {});
    signal.reset();
    done->wait();
}

void WorkerThread::stop() {
    if (std::this_thread::get_id() == threadId_.load())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        running_ = false;
    }
    wake_.notify_all();
    semaphore_.close();
    // No task ever came: there is no thread to end.
    if (thread_.joinable()) thread_.join();
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        queued_ = false;
    }
}

std::size_t allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<WorkerThread*> makeKeptHelpers(const char* name) {
    std::vector<WorkerThread*> made;
    const std::size_t count = std::min<std::size_t>(allowedCores() - 1, 7);
    for (std::size_t i = 0; i < count; ++i) made.push_back(new WorkerThread(name));
    return made;
}

} // namespace Worker
