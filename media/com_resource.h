#pragma once
// A holder of one shared drawing object that is made on its first use by a generator stored with
// it, or filled directly (a brush made on the spot). Several threads may ask for the same object
// at once (render workers, loaders): it is still made exactly once, and every caller gets the same
// object.
//
// Two families are held: the GPU state records and work images, which are made and freed under
// the GPU lock, and the 2D kinds of Cairo and Pango (patterns, image surfaces, paths, font
// descriptions, layouts, and our stroke-style record), which need no GPU lock.
#include "foundation/exception.h"
#include "media/direct3d_service.h"
#include "media/render_state.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct cairo_path cairo_path_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

namespace Media {

class ResourceBuffer;
struct StrokeStyle;

// Frees the 2D kinds with their libraries' own calls.
struct DrawObjectRelease {
    void operator()(cairo_pattern_t* pattern) const;
    void operator()(cairo_surface_t* surface) const;
    void operator()(cairo_path_t* path) const;
    void operator()(PangoFontDescription* description) const;
    void operator()(PangoLayout* layout) const;
};

// An owned 2D object outside a holder.
template <typename T>
using DrawObject = std::unique_ptr<T, DrawObjectRelease>;
// A Cairo pattern used as a brush: a solid colour or a linear gradient.
using Brush = DrawObject<cairo_pattern_t>;

// How a holder owns its kind, and the qualified name of the holder for error places.
template <typename T>
struct ComResourceTraits;

struct GpuObjectTraits {
    static constexpr bool gpuLock = true;
};
struct DrawObjectTraits {
    static constexpr bool gpuLock = false;
    using Deleter = DrawObjectRelease;
};

template <>
struct ComResourceTraits<BlendState> : GpuObjectTraits {
    using Deleter = std::default_delete<BlendState>;
    static constexpr const char* name = "Media::ComResource<Media::BlendState>";
};
template <>
struct ComResourceTraits<RasterizerState> : GpuObjectTraits {
    using Deleter = std::default_delete<RasterizerState>;
    static constexpr const char* name = "Media::ComResource<Media::RasterizerState>";
};
template <>
struct ComResourceTraits<SamplerState> : GpuObjectTraits {
    using Deleter = std::default_delete<SamplerState>;
    static constexpr const char* name = "Media::ComResource<Media::SamplerState>";
};
template <>
struct ComResourceTraits<ResourceBuffer> : GpuObjectTraits {
    using Deleter = std::default_delete<ResourceBuffer>;
    static constexpr const char* name = "Media::ComResource<Media::ResourceBuffer>";
};
template <>
struct ComResourceTraits<cairo_pattern_t> : DrawObjectTraits {
    static constexpr const char* name = "Media::ComResource<cairo_pattern_t>";
};
template <>
struct ComResourceTraits<cairo_surface_t> : DrawObjectTraits {
    static constexpr const char* name = "Media::ComResource<cairo_surface_t>";
};
template <>
struct ComResourceTraits<cairo_path_t> : DrawObjectTraits {
    static constexpr const char* name = "Media::ComResource<cairo_path_t>";
};
template <>
struct ComResourceTraits<PangoFontDescription> : DrawObjectTraits {
    static constexpr const char* name = "Media::ComResource<PangoFontDescription>";
};
template <>
struct ComResourceTraits<PangoLayout> : DrawObjectTraits {
    static constexpr const char* name = "Media::ComResource<PangoLayout>";
};
template <>
struct ComResourceTraits<StrokeStyle> {
    static constexpr bool gpuLock = false;
    using Deleter = std::default_delete<StrokeStyle>;
    static constexpr const char* name = "Media::ComResource<Media::StrokeStyle>";
};

template <typename T>
class ComResource {
public:
    using Traits = ComResourceTraits<T>;
    using Pointer = std::unique_ptr<T, typename Traits::Deleter>;
    // Makes the object into the given slot.
    using Generator = std::function<void(Pointer&)>;

    ComResource() = default;
    explicit ComResource(Generator generator) : generator_(std::move(generator)) {}
    ~ComResource() { release(); }
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;

    void setGenerator(Generator made) {
        std::lock_guard guard(mutex_);
        generator_ = std::move(made);
    }

    // The object, made on first use. A generator that throws leaves the holder empty, so the next
    // call tries again.
    T* createResource() {
        if (T* made = current_.load(std::memory_order_acquire)) {
            return made;
        }
        // The GPU lock comes first: a drawing thread holds it while it asks for states, so taking
        // it inside the holder's lock could deadlock against such a thread.
        std::unique_ptr<Direct3DService::GpuLock> gpu = gpuLock();
        std::lock_guard guard(mutex_);
        if (T* made = current_.load(std::memory_order_acquire)) {
            return made;
        }
        if (!generator_) {
            throw System::buildMessageException(std::string(Traits::name) + "::createResource",
                                                "resource generator not set.");
        }
        generator_(resource_);
        current_.store(resource_.get(), std::memory_order_release);
        return resource_.get();
    }

    // The object when it has been made (or filled), else nullptr.
    T* get() const { return current_.load(std::memory_order_acquire); }

    // Fills the holder directly, replacing what it held; the generator stays as it was.
    void reset(Pointer object) {
        std::unique_ptr<Direct3DService::GpuLock> gpu = gpuLock();
        std::lock_guard guard(mutex_);
        resource_ = std::move(object);
        current_.store(resource_.get(), std::memory_order_release);
    }

    // Frees the object and the generator.
    void release() {
        std::unique_ptr<Direct3DService::GpuLock> gpu;
        if (resource_) gpu = gpuLock();
        std::lock_guard guard(mutex_);
        current_.store(nullptr, std::memory_order_release);
        resource_.reset();
        generator_ = nullptr;
    }

private:
    static std::unique_ptr<Direct3DService::GpuLock> gpuLock() {
        if constexpr (Traits::gpuLock) {
            if (Direct3DService::exists()) {
                return std::make_unique<Direct3DService::GpuLock>(Direct3DService::get());
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    Generator generator_;
    Pointer resource_;
    std::atomic<T*> current_{nullptr};
};

} // namespace Media
