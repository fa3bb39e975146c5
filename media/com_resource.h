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
    explicit ComResource(Generator generator) : generator_(std::move(generator)) {}
    ~ComResource() { release(); }
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;

    void setGenerator(Generator made) {
        std::lock_guard guard(mutex_);
        generator_ = std::move(made);
    }

    // The state, made on first use.
    T* createResource() {
        if (T* made = current_.load(std::memory_order_acquire)) {
            return made;
        }
        // The GPU lock comes first: a drawing thread holds it while it asks for states, so taking
        // it inside the holder's lock could deadlock against such a thread.
        std::unique_ptr<Direct3DService::GpuLock> gpu;
        if (Direct3DService::exists()) {
            gpu = std::make_unique<Direct3DService::GpuLock>(Direct3DService::Get());
        }
        std::lock_guard guard(mutex_);
        if (T* made = current_.load(std::memory_order_acquire)) {
            return made;
        }
        if (!generator_) {
            throw System::buildMessageException(std::string(ComResourceName<T>::text) + "::createResource",
                                                "resource generator not set.");
        }
        generator_(resource_);
        current_.store(resource_.get(), std::memory_order_release);
        return resource_.get();
    }

    // The state when it has been made, else nullptr.
    T* get() const { return current_.load(std::memory_order_acquire); }

    // Frees the state and the generator.
    void release() {
        std::unique_ptr<Direct3DService::GpuLock> gpu;
        if (resource_ && Direct3DService::exists()) {
            gpu = std::make_unique<Direct3DService::GpuLock>(Direct3DService::Get());
        }
        std::lock_guard guard(mutex_);
        current_.store(nullptr, std::memory_order_release);
        resource_.reset();
        generator_ = nullptr;
    }

private:
    std::mutex mutex_;
    Generator generator_;
    std::unique_ptr<T> resource_;
    std::atomic<T*> current_{nullptr};
};

} // namespace Media
