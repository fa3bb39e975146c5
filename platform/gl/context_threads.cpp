#include "platform/gl/context_threads.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "platform/gl/gl_context.h"

#include <pthread.h>

#include <memory>

namespace Gl {

ContextThreads::ContextThreads(const Context& main, unsigned count) {
    errors_.resize(std::size_t{count} + 1);
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, &main, i] { threadMain(main, i + 1); });
}

ContextThreads::~ContextThreads() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

bool ContextThreads::ready() {
    std::lock_guard lock(mutex_);
    return !failed_ && made_ == size();
}

bool ContextThreads::waitReady() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return failed_ || made_ == size(); });
    return !failed_;
}

void ContextThreads::run(const std::function<void(unsigned)>& task) {
    std::lock_guard turn(runMutex_);
    if (!waitReady())
        throw System::buildMessageException("Gl::ContextThreads::run", "a sharing context could not be made.");
    {
        std::lock_guard lock(mutex_);
        task_ = &task;
        running_ = size();
        std::fill(errors_.begin(), errors_.end(), nullptr);
        ++round_;
    }
    wake_.notify_all();
    try {
        task(0);
    } catch (...) {
        errors_[0] = std::current_exception(); // index 0 is this thread's alone
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    task_ = nullptr;
    for (const auto& error : errors_)
        if (error) std::rethrow_exception(error);
}

void ContextThreads::threadMain(const Context& main, unsigned index) {
    pthread_setname_np(pthread_self(), "GlShared");
    std::unique_ptr<Context> context;
    try {
        context = Context::sharingObjectsWith(main);
        context->makeCurrent();
    } catch (...) {
        System::Log::error("Gl::ContextThreads::ContextThreads", "%s", System::exceptionText());
        std::lock_guard lock(mutex_);
        failed_ = true;
        done_.notify_all();
        return;
    }
    std::uint64_t seen = 0;
    {
        std::lock_guard lock(mutex_);
        ++made_;
        seen = round_;
        done_.notify_all();
    }
    for (;;) {
        const std::function<void(unsigned)>* task = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_) break;
            seen = round_;
            task = task_;
        }
        std::exception_ptr error;
        try {
            (*task)(index);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        errors_[index] = error;
        if (--running_ == 0) done_.notify_all();
    }
    context->releaseCurrent();
}

} // namespace Gl
