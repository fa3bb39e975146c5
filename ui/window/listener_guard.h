#pragma once
// The listener lists of the event service keep their callbacks for good, so a panel that adds one
// hands over a guarded callback: it runs only while the panel's guard is open. The panel closes
// the guard first thing in its destructor (and may open a fresh one to drop the callbacks it
// added so far). Main thread only.
#include <memory>
#include <utility>

namespace Window {

class ListenerGuard {
public:
    ListenerGuard() = default;
    ~ListenerGuard() { close(); }
    ListenerGuard(const ListenerGuard&) = delete;
    ListenerGuard& operator=(const ListenerGuard&) = delete;

    // A callback that passes its arguments on to `action` while the guard is open.
    template <typename Action>
    auto operator()(Action action) const {
        return [alive = std::weak_ptr<bool>(alive_), action = std::move(action)](auto&&... args) {
            const auto flag = alive.lock();
            if (flag && *flag) action(std::forward<decltype(args)>(args)...);
        };
    }
    // The test of a callback that must look before it acts: true while the guard is open.
    auto live() const {
        return [alive = std::weak_ptr<bool>(alive_)] {
            const auto flag = alive.lock();
            return flag && *flag;
        };
    }

    // Every callback handed out so far does nothing from now on.
    void close() { *alive_ = false; }
    // Closes, then hands out callbacks that run again.
    void reopen() {
        close();
        alive_ = std::make_shared<bool>(true);
    }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Window
