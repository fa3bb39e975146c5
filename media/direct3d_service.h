#pragma once
// The one GPU service: an OpenGL 4.5 core context (EGL, no window system needed), the working
// pixel and mask formats, the "Direct3D" settings group and the bind cache. The context and the
// driver behind it are made at the first lock, not when the service is. GL itself stays in
// media's sources and media/internal/: no public header of media names a GL type.
//
// The context is used by one thread at a time. Every operation on GPU objects runs under the GPU
// lock (`lock()`), a recursive lock that makes the context current on the thread that takes it
// and releases it when that thread lets go, so that any worker thread may render in turn and the
// one bind cache stays valid. Taking the lock from nothing switches the context to the thread
// (a few microseconds); a thread that runs many GPU calls holds it across the whole run.
#include "foundation/config.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "media/direct3d_settings.h"
#include "media/dxgi_format.h"
#include "media/render_state.h"
#include "media/resource_view.h"
#include "media/shader_disk_cache.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_object.h"
#include "platform/gl/spirv_module.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Gl {
class ContextThreads;
}

namespace Media {

class VertexShader;
class PixelShader;
class ComputeShader;
class TextureImage;
class ResourceBuffer;
class RenderBuffer;
struct VertexBufferCommon;
struct BuiltinQuads;
class TexturePool;
class SharedUploads;

struct SampleDesc {
    unsigned count = 1;
    unsigned quality = 0;
};

class Direct3DService {
public:
    // Reference-counted process-wide instance. The first create reads the settings: the given
    // documents, else those of the setting service when it runs, else the defaults.
    static Direct3DService& acquire(Direct3DSettings settings = {});
    static void release() { System::Service<Direct3DService>::release(); }
    static Direct3DService& get() { return System::Service<Direct3DService>::get(); }
    static bool exists() { return System::Service<Direct3DService>::exists(); }

    class GpuLock {
    public:
        explicit GpuLock(Direct3DService& service);
        ~GpuLock();
        GpuLock(const GpuLock&) = delete;
        GpuLock& operator=(const GpuLock&) = delete;

    private:
        Direct3DService& service_;
    };
    [[nodiscard]] GpuLock lock() { return GpuLock(*this); }

    DxgiFormat pixelFormat = DxgiFormat::R16G16B16A16Float;
    DxgiFormat maskFormat = DxgiFormat::A8Unorm;
    SampleDesc sampleDesc;
    // The group "Direct3D"; only loaded and saved here, read by the display settings and output.
    int multiSampleCount = 8;
    int maxAnisotropy = 16;
    int highDpiMode = 1; // 0 fixed-size display, 1 enlarged display
    std::string outputYUVColorSpace; // empty = automatic
    int outputYUVColorRange = 0; // 0 limited, 1 full

    // The bind cache: what was last bound by the code that draws. Compare, and only when the
    // wanted object differs store it and issue the bind.
    const VertexShader* currentVertexShader = nullptr;
    const PixelShader* currentPixelShader = nullptr;
    const ComputeShader* currentComputeShader = nullptr;
    const BlendState* currentBlendState = nullptr;
    const RasterizerState* currentRasterizerState = nullptr;
    const SamplerState* currentSampler = nullptr; // at slot 0

    // What the driver offers; asking starts the GPU.
    bool hasOrderedViews() {
        start();
        return orderedViews_;
    }
    // Whether the driver rasterises on the processor (llvmpipe): work that is cheap on a GPU and
    // dear there may then be done by the program's own processor code instead.
    bool rasterisesOnProcessor() {
        start();
        return rasterisesOnProcessor_;
    }
    bool loadsSpirv() {
        start();
        return spirvSupported_;
    }
    // Tests force the translated-GLSL path of drivers without GL_ARB_gl_spirv.
    void setLoadsSpirv(bool value) {
        start();
        spirvSupported_ = value && spirvAvailable_;
    }
    // Linked programs kept on disk for this driver; null when the driver keeps no program binaries
    // or the cache is switched off.
    const ShaderDiskCache* programCache() {
        start();
        return programCache_.get();
    }
    // Tests give the cache a folder and driver of their own (or none).
    void setProgramCache(std::unique_ptr<ShaderDiskCache> cache) {
        start();
        programCache_ = std::move(cache);
    }
    // Whether the driver can hand out linked programs at all.
    bool keepsProgramBinaries() {
        start();
        return programBinaries_;
    }
    // Whether the context has been made (by a lock).
    bool gpuStarted() const { return started_; }
    // Makes the context now if no lock has yet: for callers that want the driver's start-up (and its
    // log lines) behind them before their own work.
    void start() {
        if (!started_) {
            auto held = lock();
        }
    }

    // Binds the state unless the bind cache holds it; a blend factor always binds it again. A
    // draw without a factor blends with (1, 1, 1, 1), never with the factor of an earlier draw.
    void setBlendState(const BlendState& state, const float* blendFactor);
    void setRasterizerState(const RasterizerState& state);

    void setRenderTarget(TextureImage& target);
    // A target of the size with nothing attached, for draws that only store into images (their
    // colour writes masked): the rasteriser works out every position as on a frame of the size,
    // and no frame need be on the GPU for them.
    void setEmptyRenderTarget(std::uint32_t width, std::uint32_t height);
    // The render target plus `count` storage images at image units 1.. (slot 0 is the target).
    void setRenderTargetAndUav(RenderBuffer& target, unsigned count, ResourceBuffer* const* views);
    void setComputeUnorderedAccessView(unsigned slot, ResourceBuffer& image);
    // The frame through its storage view (which a multisampled frame refuses).
    void setComputeUnorderedAccessView(unsigned slot, RenderBuffer& frame);
    // Leaves the storage image unit empty.
    void clearComputeUnorderedAccessView(unsigned slot);
    // Leaves no render target bound, as Direct3D's unbinding does: later draws bind their own.
    void unbindRenderTargets();
    // Limits the draws that follow to the target's pixels x..x+width-1, y..y+height-1 (rows from
    // the top), until scissorOff; the rasteriser works out every covered pixel as without it.
    void scissorTo(int x, int y, int width, int height);
    void scissorOff();
    // The draws. What a pixel shader writes into storage images is visible to whatever reads next
    // (GL does not track that hazard itself).
    void drawVertexBuffer(const VertexBufferCommon& buffer);
    // Three vertices of 28 bytes (seven floats) drawn as a triangle strip.
    void drawTriangleStrip(const float* vertices);
    // Sends the queued commands to the GPU without waiting for them (once per rendered frame); kept
    // textures that no frame has wanted for a few go.
    void flush();

    // Sampler at a pixel-shader slot; the draw puts it on every texture unit sampled with it.
    void setSampler(unsigned slot, const SamplerState* sampler);
    const SamplerState* samplerAt(unsigned slot) const { return slot < samplers_.size() ? samplers_[slot] : nullptr; }
    const SamplerState& defaultSampler() {
        start();
        return *linearClamp_;
    }
    // Blending off, and no culling: what the quad routines draw with when they are given no state.
    const BlendState& opaqueBlend() const { return opaque_; }
    const RasterizerState& defaultRasterizer() const { return noCull_; }

    // The format of the image bound at a storage image unit (format 0 = none).
    Gl::StorageImageFormat storageFormatAt(unsigned unit) const {
        return unit < storageFormats_.size() ? storageFormats_[unit] : Gl::StorageImageFormat{unit, 0, 0};
    }
    // The quads of the default pixel-shader draws, made on first use.
    BuiltinQuads& builtinQuads();
    // Binds a texture (or none) on a texture unit as shader input; the unit's texture is kept for
    // shaders that sample it through a second sampler on another unit.
    void bindShaderResource(unsigned unit, ShaderResourceView view);
    ShaderResourceView shaderResourceAt(unsigned unit) const {
        return unit < unitTextures_.size() ? unitTextures_[unit] : ShaderResourceView{};
    }
    // The textures of released images, kept for new ones of the same shape (under the GPU lock);
    // none while the service closes.
    TexturePool* texturePool() {
        start();
        return texturePool_.get();
    }
    // The textures of pictures that several images owe (under the GPU lock); none while the
    // service closes.
    SharedUploads* sharedUploads() {
        start();
        return sharedUploads_.get();
    }
    // Threads whose contexts share this one's objects, to read a frame back beside the thread
    // that holds the lock. Started at the first ask, so that an editor that reads no frame back
    // holds none; null until every one has its context, and always where the driver does not copy
    // on the processor (a GPU's copy gains nothing from more threads) or the count is 0. Under the
    // lock.
    Gl::ContextThreads* frameReaders();
    // The same set started without waiting for its contexts (its runs wait for them), or null
    // where there is none to be. Any thread, without the lock, which the thread that renders may
    // hold through a long draw.
    Gl::ContextThreads* startFrameReaders();
    // Tests and benchmarks: how many threads read beside the locking thread (0: it reads alone).
    // Threads of another count go; the new ones are waited for. Under the lock.
    void setFrameReaderCount(unsigned count);
    unsigned frameReaderCount() const { return frameReaderCount_; }
    // Threads that read a frame fitted to a smaller picture (the preview's) beside the locking
    // thread. Each blends the bands of rows it reads while they are in its cache, work for the
    // processor that more threads share out, where the plain read's copies are bound by memory.
    // Started at the first ask without waiting for their contexts; until every one has its
    // context, and wherever they would be no more than the frame readers, the frame readers.
    // Under the lock.
    Gl::ContextThreads* fitReaders();
    // Tests and benchmarks: as setFrameReaderCount, for the fitting threads.
    void setFitReaderCount(unsigned count);
    unsigned fitReaderCount() const { return fitReaderCount_; }
    // Work for the lock's holder from a thread that does not hold it (a frame's texture going back
    // to the pool once it is read): run under the lock at the next flush, or when the service
    // closes.
    void runAtNextFlush(std::function<void()> task);
    // Runs that work now, under the lock: before a texture is taken from the pool, so that a frame
    // read meanwhile has given its texture back and no frame-sized texture is made beside it.
    void runFlushWorkNow() { runLater(); }
    // Texture units a pixel or compute shader may use.
    unsigned textureUnits() {
        start();
        return textureUnitCount_;
    }
    // Puts the sampler set at a slot (the default sampler when none is) on a texture unit, unless
    // it is there already.
    void bindSamplerOnUnit(unsigned unit, unsigned slot);

    Direct3DService(const Direct3DService&) = delete;
    Direct3DService& operator=(const Direct3DService&) = delete;

private:
    explicit Direct3DService(Direct3DSettings settings);
    ~Direct3DService();
    // Under the lock, with no context yet: makes it, current on this thread, and the objects
    // every draw uses.
    void startGpu();
    void prepareContext();
    void logCapabilities();
    void afterDraw();
    void runLater(); // under the lock
    friend class System::Service<Direct3DService>;

    // Declared before the group so that it outlives the group's save on destruction.
    std::unique_ptr<System::ServiceReference<Setting::SettingService>> settingService_;
    System::Config config_{"Direct3D"};
    std::recursive_mutex gpuMutex_;
    std::unique_ptr<Gl::Context> context_; // made by the first lock
    std::atomic<bool> started_{false};
    Gl::ProgramPipeline pipelineObject_;
    Gl::VertexArray emptyArray_;
    Gl::Framebuffer emptyTarget_; // of the size last asked for (see setEmptyRenderTarget)
    std::array<std::uint32_t, 2> emptyTargetSize_{};
    Gl::Buffer stripBuffer_;
    std::unique_ptr<SamplerState> linearClamp_;
    std::unique_ptr<BuiltinQuads> quads_;
    std::unique_ptr<TexturePool> texturePool_;
    std::unique_ptr<SharedUploads> sharedUploads_; // gives its textures back to the pool: goes first
    BlendState opaque_;
    RasterizerState noCull_;
    std::array<const SamplerState*, 16> samplers_{};
    std::array<float, 4> blendFactor_{1, 1, 1, 1}; // GL's blend colour
    std::array<Gl::StorageImageFormat, 8> storageFormats_{};
    std::array<ShaderResourceView, 32> unitTextures_{};
    std::array<std::uint32_t, 32> unitSamplers_{}; // what each unit holds, so repeated draws skip the bind
    unsigned textureUnitCount_ = 16;
    bool orderedViews_ = false;
    bool rasterisesOnProcessor_ = false;
    bool spirvAvailable_ = false;
    std::unique_ptr<ShaderDiskCache> programCache_;
    // The reading threads and their count are guarded by this mutex (taken after the GPU lock
    // where both are), so that they can be started while another thread holds the GPU lock.
    std::mutex readersMutex_;
    Gl::ContextThreads* frameReadersLocked(); // made when absent; under readersMutex_
    unsigned frameReaderCount_ = 0; // set from the cores when the service is made
    std::unique_ptr<Gl::ContextThreads> frameReaders_; // go before the context they share
    unsigned fitReaderCount_ = 0; // set from the cores when the service is made
    std::unique_ptr<Gl::ContextThreads> fitReaders_; // likewise
    std::mutex laterMutex_;
    std::vector<std::function<void()>> later_; // run at the next flush
    bool programBinaries_ = false;
    bool spirvSupported_ = false;
    friend class GpuLock;
    friend struct GlAccess;
};

} // namespace Media
