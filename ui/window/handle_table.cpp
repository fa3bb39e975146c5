/*
 * Ties file descriptors to callbacks through GLib sources. Registering attaches a source that
 * carries only the table's address and the descriptor, while the map keeps the callback and a
 * reference to the source. When the descriptor becomes ready, the source hands its number back to
 * the table, which looks the entry up afresh and runs a copy of the callback. An entry removed in
 * the meantime is therefore skipped.
 */
#include "ui/window/handle_table.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/sync.h"

#include <glib-unix.h>
#include <glib.h>

namespace Window {

// What a watch carries back to the table; freed by GLib with the source.
struct HandleDispatch {
    HandleTable* table;
    int fd;

    static gboolean callback(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
        auto* self = static_cast<HandleDispatch*>(data);
        self->table->dispatch(self->fd);
        // Keeps the source attached, so a descriptor left readable is dispatched again on the next
        // loop iteration.
        return G_SOURCE_CONTINUE;
    }
    static void destroy(gpointer data) { delete static_cast<HandleDispatch*>(data); }
};

HandleTable::HandleTable(GMainContext* context) : context_(context) {
    entries_.max_load_factor(1.0f);
    entries_.reserve(8);
}

HandleTable::~HandleTable() {
    for (auto& [fd, entry] : entries_) {
        // Each source holds a raw pointer to this table, so none may stay attached once the table
        // is gone.
        g_source_destroy(entry.source);
        g_source_unref(entry.source);
    }
}

bool HandleTable::registerHandle(int fd, Callback callback) {
    if (entries_.count(fd)) return false;
    GSource* source = g_unix_fd_source_new(fd, GIOCondition(G_IO_IN | G_IO_PRI | G_IO_ERR | G_IO_HUP));
    g_source_set_callback(source, G_SOURCE_FUNC(HandleDispatch::callback), new HandleDispatch{this, fd},
                          HandleDispatch::destroy);
    // The context takes its own reference here; the one from creation stays with the entry until
    // it is unreferenced on removal.
    g_source_attach(source, context_);
    entries_.emplace(fd, Entry{std::move(callback), source});
    return true;
}

bool HandleTable::registerHandle(Sync::Timer& timer, Callback callback) {
    // The timer is captured by reference and must outlive its registration. A wake-up with no
    // expirations to take runs nothing.
    return registerHandle(timer.fd(), [&timer, callback = std::move(callback)] {
        if (timer.takeExpirations() > 0) callback();
    });
}

bool HandleTable::registerHandle(const Sync::Event& event, Callback callback) {
    return registerHandle(event.fd(), std::move(callback));
}

void HandleTable::unregisterHandle(const Sync::Timer& timer) { unregisterHandle(timer.fd()); }

void HandleTable::unregisterHandle(const Sync::Event& event) { unregisterHandle(event.fd()); }

void HandleTable::unregisterHandle(int fd) {
    auto found = entries_.find(fd);
    if (found == entries_.end()) return;
    GSource* source = found->second.source;
    entries_.erase(found);
    // Destroying a source from inside its own dispatch is allowed; it is not dispatched again.
    g_source_destroy(source);
    g_source_unref(source);
}

void HandleTable::dispatch(int fd) {
    auto found = entries_.find(fd);
    if (found == entries_.end()) return;
    // A copy, so that the callback may unregister its own handle (destroying the original).
    Callback callback = found->second.callback;
    try {
        callback();
    } catch (...) {
        if (errorHandler_)
            errorHandler_(std::current_exception());
        else
            System::Log::error("Window::WindowService::processMessage", "%s", System::exceptionText());
    }
}

} // namespace Window
