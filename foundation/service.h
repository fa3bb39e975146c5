#pragma once
// Process-wide services: one instance per type, created by the first acquire(), kept alive by a
// reference count and destroyed by the release() that balances the first acquire(). The program
// entry acquires every service in its start-up order and releases them in reverse; a service that
// needs another acquires it in its own constructor and releases it in its destructor, so that the
// one it needs always outlives it.
//
//   auto& settings = System::Service<Setting::SettingService>::acquire();
//   ...
//   System::Service<Setting::SettingService>::release();
//
// The Tag parameter gives a second singleton of the same type (the main ini document is one
// System::IniFile among many). ServiceReference holds one reference for the life of an object.
// A service whose constructor already runs code that looks the service up calls
// exposeWhileBuilding(*this) first.
#include "foundation/exception.h"

#include <mutex>
#include <utility>

namespace System {

template <typename T, typename Tag = T>
class Service {
public:
    // Takes one reference, creating the instance from the arguments when there is none yet
    // (the arguments are ignored otherwise). A constructor that throws leaves no instance.
    template <typename... Args>
    static T& acquire(Args&&... args) {
        std::lock_guard lock(mutex());
        State& state = current();
        if (!state.instance) {
            // Counted only after the constructor succeeded, so a failed start leaves nothing behind.
            state.building = true;
            try {
                T* built = new T(std::forward<Args>(args)...);
                state.instance = built;
            } catch (...) {
                state.instance = nullptr; // also when the constructor had exposed itself
                state.building = false;
                throw;
            }
            state.building = false;
        }
        ++state.references;
        return *state.instance;
    }

    // Drops one reference; the last one destroys the instance. Unbalanced calls do nothing.
    static void release() {
        std::lock_guard lock(mutex());
        State& state = current();
        if (state.references == 0) return;
        if (--state.references > 0) return;
        T* instance = state.instance;
        state.instance = nullptr;
        delete instance;
    }

    // The instance; raises when it does not exist (a service used before it was built, or after).
    static T& get() {
        std::lock_guard lock(mutex());
        if (!current().instance) throw buildMessageException("System::Service::get", "service not initialized.");
        return *current().instance;
    }

    static bool exists() {
        std::lock_guard lock(mutex());
        return current().instance != nullptr;
    }

    static int referenceCount() {
        std::lock_guard lock(mutex());
        return current().references;
    }

    // Called by T's constructor with *this: get() answers the instance that acquire() is building
    // from now on, before its constructor returns. Does nothing for an instance built any other way.
    static void exposeWhileBuilding(T& instance) {
        std::lock_guard lock(mutex());
        State& state = current();
        if (state.building && !state.instance) state.instance = &instance;
    }

private:
    struct State {
        T* instance = nullptr;
        int references = 0;
        bool building = false; // acquire() is running T's constructor
    };
    static State& current() {
        static State state;
        return state;
    }
    // Recursive: a service's constructor or destructor may acquire or release itself indirectly.
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex mutex;
        return mutex;
    }
};

// Holds one reference to a service for the life of the object.
template <typename T, typename Tag = T>
class ServiceReference {
public:
    template <typename... Args>
    explicit ServiceReference(Args&&... args) : instance_(&Service<T, Tag>::acquire(std::forward<Args>(args)...)) {}
    ~ServiceReference() { Service<T, Tag>::release(); }
    ServiceReference(const ServiceReference&) = delete;
    ServiceReference& operator=(const ServiceReference&) = delete;

    T& operator*() const { return *instance_; }
    T* operator->() const { return instance_; }
    T& get() const { return *instance_; }

private:
    T* instance_;
};

} // namespace System
