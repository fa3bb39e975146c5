/*
 * Runs periodic callbacks from GLib timeout sources through a table keyed by identifier. Setting a
 * timer stores its callback and starts a source that carries only the identifier; each tick looks
 * the callback up, and clearing removes both source and entry. The table and the identifier
 * counter have no lock.
 */
#include "foundation/timer.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"

#include <glib.h>

#include <unordered_map>

namespace System {
namespace {

struct Entry {
    guint source = 0;
    std::function<void()> callback;
};

// Touched on the main thread only.
std::unordered_map<std::uint32_t, Entry>& table() {
    static std::unordered_map<std::uint32_t, Entry> entries;
    return entries;
}

std::uint32_t lastId = 0;

gboolean timerProcedure(gpointer data) {
    auto id = static_cast<std::uint32_t>(GPOINTER_TO_UINT(data));
    auto found = table().find(id);
    if (found == table().end()) return G_SOURCE_REMOVE;
    // A copy, since the callback may set or clear timers and so change the table.
    std::function<void()> callback = found->second.callback;
    // An exception must not unwind through GLib's C frames; it is shown to the user and the timer
    // keeps running.
    try {
        if (callback) callback();
    } catch (...) {
        showExceptionDialog(exceptionText());
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

Timer::~Timer() { clear(); }

void Timer::set(std::uint32_t intervalMs, std::function<void()> callback) {
    if (id_ == 0) {
        id_ = ++lastId;
        if (lastId == 0) id_ = ++lastId; // 0 means "not set"
    }
    Entry& entry = table()[id_];
    // Without this the old source would go on ticking beside the new one under the same
    // identifier.
    if (entry.source) g_source_remove(entry.source);
    entry.source = g_timeout_add(intervalMs, timerProcedure, GUINT_TO_POINTER(id_));
    entry.callback = std::move(callback);
}

void Timer::clear() {
    if (id_ == 0) return;
    auto found = table().find(id_);
    if (found != table().end()) {
        if (found->second.source) g_source_remove(found->second.source);
        table().erase(found);
    }
    id_ = 0;
}

std::size_t Timer::activeCount() { return table().size(); }

} // namespace System
