#pragma once
// A holder of one shared GPU state record that is made on its first use by a generator stored
// with it. Several threads may ask for the same state at once (render workers, loaders): the
// state is still made exactly once, and every caller gets the same object.
#include "foundation/exception.h"
#include "media/direct3d_service.h"
#include "media/render_state.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Media {

// The qualified name of a holder's operation, for error places.
template <typename T>
struct ComResourceName;
template <>
struct ComResourceName<BlendState> {
    static constexpr const char* text = "Media::ComResource<Media::BlendState>";
};
template <>
struct ComResourceName<RasterizerState> {
    static constexpr const char* text = "Media::ComResource<Media::RasterizerState>";
};
template <>
struct ComResourceName<SamplerState> {
    static constexpr const char* text = "Media::ComResource<Media::SamplerState>";
};

template <typename T>
class ComResource {
public:
    // Makes the state into the given slot.
    using Generator = std::function<void(std::unique_ptr<T>&)>;

    ComResource() = default;
    explicit ComResource(Generator generator) : generator(std::move(generator)) {}
    ~ComResource() { release(); }
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;

    void setGenerator(Generator made) {
        std::lock_guard guard(mutex);
        generator = std::move(made);
    }

    // The state, made on first use.
    T* createResource() {
        if (T* made = current.load(std::memory_order_acquire)) {
            return made;
        }
        // The GPU lock comes first: a drawing thread holds it while it asks for states, so taking
        // it inside the holder's lock could deadlock against such a thread.
        std::unique_ptr<Direct3DService::GpuLock> gpu;
        if (Direct3DService::exists()) {
            gpu = std::make_unique<Direct3DService::GpuLock>(Direct3DService::Get());
        }
        std::lock_guard guard(mutex);
        if (T* made = current.load(std::memory_order_acquire)) {
            return made;
        }
        if (!generator) {
            throw System::buildMessageException(std::string(ComResourceName<T>::text) + "::createResource",
                                                "resource generator not set.");
        }
        generator(resource);
        current.store(resource.get(), std::memory_order_release);
        return resource.get();
    }

    // The state when it has been made, else nullptr.
    T* get() const { return current.load(std::memory_order_acquire); }

    // Frees the state and the generator.
    void release() {
        std::unique_ptr<Direct3DService::GpuLock> gpu;
        if (resource && Direct3DService::exists()) {
            gpu = std::make_unique<Direct3DService::GpuLock>(Direct3DService::Get());
        }
        std::lock_guard guard(mutex);
        current.store(nullptr, std::memory_order_release);
        resource.reset();
        generator = nullptr;
    }

private:
    std::mutex mutex;
    Generator generator;
    std::unique_ptr<T> resource;
    std::atomic<T*> current{nullptr};
};

} // namespace Media
