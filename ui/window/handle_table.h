#pragma once
// The waitable handles that the main loop serves next to window input: descriptors (timerfd,
// eventfd) watched by the GLib main context, each with a callback run on the main thread while
// the descriptor is readable. Resetting the descriptor (reading a timer's expirations, resetting
// a manual event) is the callback's business, as it is for the owner of the handle.
#include <cstddef>
#include <exception>
#include <functional>
#include <unordered_map>

namespace Sync {
class Event;
class Timer;
} // namespace Sync

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace Window {

class HandleTable {
public:
    using Callback = std::function<void()>;
    // Receives what a callback threw; exceptions never cross the C main loop.
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    // Watches on `context` (null: the default main context, which GTK runs).
    explicit HandleTable(GMainContext* context = nullptr);
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Adds the descriptor with its callback. A descriptor already in the table keeps its first
    // callback and the new one is dropped (the answer is then false).
    bool registerHandle(int fd, Callback callback);
    // The timer's expirations are taken before the callback runs (an automatic reset).
    bool registerHandle(Sync::Timer& timer, Callback callback);
    bool registerHandle(const Sync::Event& event, Callback callback);
    // Removes the descriptor and destroys its callback; an unknown descriptor is ignored. Safe
    // from inside any callback, its own included: a removed handle is not called again.
    void unregisterHandle(int fd);
    void unregisterHandle(const Sync::Timer& timer);
    void unregisterHandle(const Sync::Event& event);

    bool contains(int fd) const { return entries_.count(fd) != 0; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

private:
    struct Entry {
        Callback callback;
        GSource* source = nullptr;
    };
    friend struct HandleDispatch;
    void dispatch(int fd);

    GMainContext* context_;
    std::unordered_map<int, Entry> entries_;
    ErrorHandler errorHandler_;
};

} // namespace Window
