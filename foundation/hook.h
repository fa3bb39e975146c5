#pragma once
// A hook: a lower layer calls it and a higher layer fills it. Each hook is one namespace-scope object
// in the lower layer's .cpp that registers itself at static initialisation with its name, the
// subsystem that fills it and what happens while it is empty, so that the list of hooks (the
// start-up log, the whole-program test that all are filled) is read from the registrations and
// never written out by hand. Only the program's wiring (app/) installs hooks, in its start-up
// steps, and removes them again in reverse.
//
//   System::Hook<FigureRenderer> figureRenderer{{"Effect::setFigureRenderer", "figure list",
//                                                "no figure is drawn"}};
//   figureRenderer.set(render);                       // the wiring
//   if (auto draw = figureRenderer.get()) draw(...);   // the lower layer
//
// A plain pointer is kept in an atomic; any other value is copied out under a short lock, so a call
// through the hook never runs under the lock (it may install again) and an installer never pulls
// a value out from under a call.
#include <atomic>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace System {

struct HookFacts {
    std::string_view name; // how the wiring names it
    std::string_view filledBy; // the subsystem that offers the answer
    // What happens while it is empty: "raises" for a hook whose absence would give wrong data,
    // otherwise the defined empty answer.
    std::string_view whenEmpty;
    // No subsystem of the program fills it yet (a dialog or panel still to come); the program's
    // wiring leaves it empty and its empty answer is what users get.
    bool awaited = false;
    // Filled by the program's entry around its start-up steps rather than by one of them (the
    // message box, so that a failing step still shows its error), or raised by what the entry sets
    // up there when it happens (the quiet exit, by a termination signal).
    bool aroundStartup = false;
};

// One registration; the registry lists it from construction to destruction.
class HookEntry {
public:
    explicit HookEntry(HookFacts facts);
    virtual ~HookEntry();
    HookEntry(const HookEntry&) = delete;
    HookEntry& operator=(const HookEntry&) = delete;

    const HookFacts& facts() const { return facts_; }
    virtual bool filled() const = 0;

private:
    HookFacts facts_;
};

// Every registered hook, ordered by name (static initialisation gives no order across files).
std::vector<const HookEntry*> registeredHooks();

template <typename T>
class Hook final : public HookEntry {
public:
    // `isFilled` tells, for a record of several answers, whether the one that matters is there;
    // without it a value is filled when it converts to true.
    explicit Hook(HookFacts facts, bool (*isFilled)(const T&) = nullptr) : HookEntry(facts), isFilled_(isFilled) {}

    // The value installed now; an empty one when none is.
    T get() const {
        if constexpr (atomic) {
            return value_.load(std::memory_order_acquire);
        } else {
            std::lock_guard lock(mutex_);
            return value_;
        }
    }

    // Installs a value (an empty one removes it) and answers the one it replaced.
    T exchange(T value) {
        if constexpr (atomic) {
            return value_.exchange(value, std::memory_order_acq_rel);
        } else {
            std::lock_guard lock(mutex_);
            std::swap(value_, value);
            return value;
        }
    }

    void set(T value) { exchange(std::move(value)); }

    bool filled() const override {
        const T value = get();
        if (isFilled_) return isFilled_(value);
        if constexpr (std::is_constructible_v<bool, const T&>) {
            return static_cast<bool>(value);
        } else {
            return false; // a record without a test of its own is never known to be filled
        }
    }

private:
    static constexpr bool atomic = std::is_pointer_v<T>;
    using Storage = std::conditional_t<atomic, std::atomic<T>, T>;

    bool (*isFilled_)(const T&);
    mutable std::mutex mutex_;
    Storage value_{};
};

// A hook kept inside a service (a record of answers that the service's owner fills): registered
// beside the service with a question that looks at the service as it is now.
class HookProbe final : public HookEntry {
public:
    HookProbe(HookFacts facts, bool (*probe)()) : HookEntry(facts), probe_(probe) {}
    bool filled() const override { return probe_(); }

private:
    bool (*probe_)();
};

} // namespace System
