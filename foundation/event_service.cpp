/*
 * Carries commands from any thread to the thread that runs a GLib main loop. The static post
 * functions fill an EventCommand and hand it to the current service, which queues it under a lock
 * and wakes its context. The loop then finds the custom source ready and dispatches it, and each
 * command is taken off the queue and routed by type to listeners, a handler or an error dialog.
 * Locks are taken in the order target, then queue, and no handler runs under either of them.
 */
#include "foundation/event_service.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/log.h"

#include <glib.h>

namespace Event {
namespace {

constexpr std::string_view processSource = "Event::EventService::processEventCommandMessage";

// The one service that posted commands go to, guarded so that a post never meets a service
// being destroyed.
std::mutex targetMutex;
EventService* target = nullptr;

} // namespace

// A main-loop source that is ready while commands wait. It may recurse, so that a modal box shown
// by one command does not hold back the commands behind it.
struct CommandSource {
    // Must stay the first member: GLib allocates the whole struct and passes it around as a
    // GSource pointer, which the callbacks cast back.
    GSource base;
    EventService* service;

    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        // The timeout of -1 sets no deadline, so a sleeping loop notices a new command only
        // through the wakeup in enqueue.
        return reinterpret_cast<CommandSource*>(source)->service->hasCommands();
    }
    static gboolean check(GSource* source) { return reinterpret_cast<CommandSource*>(source)->service->hasCommands(); }
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        reinterpret_cast<CommandSource*>(source)->service->dispatchPending();
        return G_SOURCE_CONTINUE;
    }
};

namespace {
GSourceFuncs commandSourceFuncs = {
    CommandSource::prepare, CommandSource::check, CommandSource::dispatch, nullptr, nullptr, nullptr};
}

EventService::EventService(GMainContext* context) {
    context_ = context ? context : g_main_context_default();
    g_main_context_ref(context_);
    source_ = g_source_new(&commandSourceFuncs, sizeof(CommandSource));
    // g_source_new runs no C++ constructor, so the pointer is set by hand, before attaching lets
    // the loop call prepare.
    reinterpret_cast<CommandSource*>(source_)->service = this;
    g_source_set_can_recurse(source_, TRUE);
    g_source_set_name(source_, "Event::EventService");
    g_source_attach(source_, context_);
    std::lock_guard lock(targetMutex);
    // Published last, once the source is attached; a service built later takes over as the target.
    target = this;
}

EventService::~EventService() {
    {
        std::lock_guard lock(targetMutex);
        // A newer service may have replaced this one and must stay the target. Taking the lock
        // also waits for a post in progress, so nothing is enqueued once the source is torn down.
        if (target == this) target = nullptr;
    }
    g_source_destroy(source_);
    g_source_unref(source_);
    g_main_context_unref(context_);
}

void EventService::enqueue(EventCommand command) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(command));
    }
    // Called after the queue lock is released, so the woken loop does not block on it in
    // hasCommands.
    g_main_context_wakeup(context_);
}

bool EventService::takeCommand(EventCommand& command) {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return false;
    command = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

bool EventService::hasCommands() {
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

void EventService::dispatchPending() {
    EventCommand command;
    // The queue lock is held only while taking a command, so a handler may post again. If handling
    // A runs a nested loop while B and C wait, the inner dispatch takes both and this loop then
    // finds the queue empty.
    while (takeCommand(command)) {
        // Nothing may leave through the main loop's C frames: a failing listener is reported and
        // the loop goes on.
        try {
            processEventCommandMessage(command);
        } catch (...) {
            System::showExceptionDialog(System::exceptionText());
        }
        command = {};
    }
}

void EventService::processEventCommandMessage(const EventCommand& command) {
    switch (command.type) {
    case static_cast<int>(EventCommandType::RenderNotify):
        // The argument travels as 64 bits and is narrowed to int for the listeners.
        renderListeners.raise(1, static_cast<int>(command.argument));
        break;
    case static_cast<int>(EventCommandType::AudioLevelNotify):
        audioLevelListeners.raise(1, static_cast<int>(command.argument));
        break;
    case static_cast<int>(EventCommandType::CacheReady): cacheListeners.raise(); break;
    case static_cast<int>(EventCommandType::WorkerException):
        // The worker has logged the failure; the user is told and the program keeps running.
    case static_cast<int>(EventCommandType::ShowException):
        System::showExceptionDialog(System::exceptionText(command.error));
        break;
    // Posted as it will be shown: never formatted again; a source text with a translation shows it.
    case static_cast<int>(EventCommandType::ShowError): System::showTranslatedErrorDialog(command.text); break;
    case static_cast<int>(EventCommandType::ClipboardImage):
        // Both the handler and the image may be missing; either case ends in the warning.
        if (clipboardImageHandler && command.image)
            clipboardImageHandler(*command.image);
        else
            System::Log::warn(processSource, "no clipboard for the posted image.");
        break;
    case static_cast<int>(EventCommandType::OutputFileEnd):
        if (outputFileEndHandler)
            outputFileEndHandler();
        else
            System::Log::warn(processSource, "no output service for the posted end of output.");
        break;
    default: System::Log::warn(processSource, "unknown EventCommandType."); break;
    }
}

bool EventService::post(EventCommand command) {
    std::lock_guard lock(targetMutex);
    if (!target) return false;
    // Enqueued with the target lock still held, which keeps the service alive for the call. A true
    // result means queued, not yet handled.
    target->enqueue(std::move(command));
    return true;
}

bool EventService::post(EventCommandType type, std::int64_t argument) {
    EventCommand command;
    command.type = static_cast<int>(type);
    command.argument = argument;
    return post(std::move(command));
}

bool EventService::postException(EventCommandType type, std::exception_ptr error) {
    EventCommand command;
    command.type = static_cast<int>(type);
    command.error = std::move(error);
    return post(std::move(command));
}

bool EventService::postError(std::string text, const char* place) {
    EventCommand command;
    command.type = static_cast<int>(EventCommandType::ShowError);
    // Copied rather than moved, because the text is still needed for the log when no service takes
    // the command.
    command.text = text;
    if (post(std::move(command))) return true;
    System::Log::error(place, "show error dialog.\n%s", text);
    return false;
}

bool EventService::postImage(std::shared_ptr<const System::ClipboardImage> image) {
    EventCommand command;
    command.type = static_cast<int>(EventCommandType::ClipboardImage);
    command.image = std::move(image);
    return post(std::move(command));
}

} // namespace Event
