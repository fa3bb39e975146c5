/*
 * Owns the OpenGL context and offers Direct3D-style calls on it for targets, views, states,
 * samplers and draws. Control starts in GpuLock: the outermost lock on a thread makes the context
 * current, or creates it the first time, and its end lets go of the context for another thread.
 * The binding calls record what they set, and the state and sampler calls use that record to skip
 * repeats. Helper threads with contexts of their own exist only when the processor does the
 * rasterising. Tasks queued with runAtNextFlush wait for flush or destruction.
 */
#include "media/direct3d_service.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/builtin_quads.h"
#include "media/internal/gl_access.h"
#include "media/internal/gl_format.h"
#include "media/internal/shared_uploads.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_convert.h"
#include "media/shader.h"
#include "media/texture_pool.h"
#include "media/vertex_buffer_common.h"
#include "media/yuv_format.h"
#include "platform/gl/context_threads.h"
#include "platform/gl/gl_calls.h"

#include <algorithm>
#include <thread>

namespace Media {
namespace {

constexpr const char* constructPlace = "Media::Direct3DService::Direct3DService";

// Depth of the GPU lock on this thread; the context is current while it is above 0.
thread_local int lockDepth = 0;

// Without a document the default stands. With one, the stored number is cast as it is; the
// constructor then hands pixelFormat to requireWorkPixelFormat.
DxgiFormat readFormat(System::IniFile* document, const char* key, DxgiFormat defaultFormat) {
    if (!document) {
        return defaultFormat;
    }
    int defaultNumber = static_cast<int>(toNumber(defaultFormat));
    return static_cast<DxgiFormat>(document->getOrCreateValue("Config", key).toInt(defaultNumber));
}

// The formats whose support the start-up log reports, in this order.
constexpr DxgiFormat checkedFormats[] = {DxgiFormat::R8G8B8A8Unorm,    DxgiFormat::B8G8R8A8Unorm,
                                         DxgiFormat::A8Unorm,          DxgiFormat::R16G16B16A16Float,
                                         DxgiFormat::G8R8G8B8Unorm,    DxgiFormat::R16G16B16A16Unorm,
                                         DxgiFormat::R16G16B16A16Snorm};

GLenum glTopology(PrimitiveTopology topology) {
    switch (topology) {
    case PrimitiveTopology::PointList: return GL_POINTS;
    case PrimitiveTopology::LineList: return GL_LINES;
    case PrimitiveTopology::LineStrip: return GL_LINE_STRIP;
    case PrimitiveTopology::TriangleList: return GL_TRIANGLES;
    case PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    }
    // Reached only by a value that is none of the enumerators. Leaving out a default label lets
    // the compiler warn when a new topology is added.
    return GL_TRIANGLE_STRIP;
}

// The image's format must have an entry in the format table.
Gl::StorageImageFormat storageFormatOf(unsigned unit, const TextureImage& image) {
    const GlFormat* entry = findGlFormat(image.format);
    return {unit, entry->storageFormat, entry->scalarChannel};
}

} // namespace

Direct3DService::GpuLock::GpuLock(Direct3DService& owner) : service_(owner) {
    // Taken before context_ is looked at, so that two threads cannot both find it empty and start
    // the GPU twice.
    service_.gpuMutex_.lock();
    // Only the step from 0 to 1 touches the context. A nested lock goes from 1 to 2 and finds it
    // current already; the destructors count back and release it at 0.
    if (lockDepth++ == 0) {
        try {
            if (service_.context_)
                service_.context_->makeCurrent();
            else
                service_.startGpu();
        } catch (...) {
            // No destructor runs for a constructor that throws, so depth and mutex are put back by
            // hand. With the depth left at 1, the next lock on this thread would not make the
            // context current.
            --lockDepth;
            service_.gpuMutex_.unlock();
            throw;
        }
    }
}

Direct3DService::GpuLock::~GpuLock() {
    if (--lockDepth == 0) {
        // Released so that the next thread to take the lock can make the context its own.
        service_.context_->releaseCurrent();
    }
    // Comes after the release, because a context can be current on only one thread at a time and
    // the next owner may ask for it as soon as the mutex is free.
    service_.gpuMutex_.unlock();
}

Direct3DService& Direct3DService::acquire(Direct3DSettings settings) {
    return System::Service<Direct3DService>::acquire(settings);
}

Direct3DService::Direct3DService(Direct3DSettings settings) {
    // A systemDocument given by the caller wins. Otherwise the setting service supplies both
    // pointers, replacing any mainIni passed in, and the reference is held because they point into
    // that service.
    if (!settings.systemDocument && System::Service<Setting::SettingService>::exists()) {
        settingService_ = std::make_unique<System::ServiceReference<Setting::SettingService>>();
        settings.systemDocument = &(*settingService_)->system.document;
        settings.mainIni = &(*settingService_)->system.mainIni;
    }
    config_.addInt("MultiSampleCount", multiSampleCount, 8);
    config_.addInt("MaxAnisotropy", maxAnisotropy, 16);
    config_.addInt("HighDpiMode", highDpiMode, 1);
    config_.addString("OutputYUVColorSpace", outputYUVColorSpace, "");
    config_.addInt("OutputYUVColorRange", outputYUVColorRange, 0);
    if (settings.mainIni) {
        config_.attach(*settings.mainIni);
    }
    pixelFormat = readFormat(settings.systemDocument, "PixelFormat", DxgiFormat::R16G16B16A16Float);
    maskFormat = readFormat(settings.systemDocument, "MaskFormat", DxgiFormat::A8Unorm);
    if (settings.systemDocument) {
        // Fetched again for its place, which requireWorkPixelFormat is given along with the
        // format.
        const System::IniFile::VALUE& value = settings.systemDocument->getOrCreateValue("Config", "PixelFormat");
        requireWorkPixelFormat(pixelFormat, value.describePlace());
        YUVformat::InitializeColorTable(*settings.systemDocument);
    }
    // One sample at quality 0 means no multisampling; multiSampleCount is a separate setting.
    sampleDesc = SampleDesc{1, 0};
    // Two: each reading thread takes a share of the frame, and more of them gain nothing once the
    // copies are bound by memory or wait for cores that the rasteriser's threads hold, while each
    // one's context is about 4 MB of resident memory.
    frameReaderCount_ = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 2u);
    // All cores but two, kept for the thread that renders and the window's, and at most five.
    fitReaderCount_ = std::clamp(std::thread::hardware_concurrency(), 3u, 7u) - 2;
    // The context comes with the first lock: loading the GL driver takes tens of megabytes and a
    // thread per core, which an editor that has not drawn anything yet does not need.
}

void Direct3DService::startGpu() {
    auto context = std::make_unique<Gl::Context>();
    context->makeCurrent();
    // Stored only once it is current, so a failure before this leaves context_ null and the next
    // lock starts over.
    context_ = std::move(context);
    try {
        prepareContext();
    } catch (...) {
        // The next lock tries again from nothing.
        sharedUploads_.reset();
        // Goes after the shared uploads, which were given a pointer to this pool.
        texturePool_.reset();
        linearClamp_.reset();
        stripBuffer_.reset();
        emptyArray_.reset();
        pipelineObject_.reset();
        programCache_.reset();
        // Released only now, because deleting the GL objects above needs the context current.
        context_->releaseCurrent();
        context_.reset();
        throw;
    }
    started_ = true;
}

void Direct3DService::prepareContext() {
    // Direct3D's conventions with no flips in the shaders: clip-space +y is the top row (row 0 of
    // every image), depth runs 0..1, and front faces wind clockwise on screen.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // Brings GL in line with blendFactor_. setBlendState compares against that copy and skips
    // equal factors, so the two have to agree from the start.
    glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
    Gl::checkError("glClipControl", constructPlace);

    GLuint id = 0;
    glCreateProgramPipelines(1, &id);
    pipelineObject_.reset(id);
    glBindProgramPipeline(id);
    glCreateVertexArrays(1, &id);
    emptyArray_.reset(id);
    glCreateBuffers(1, &id);
    stripBuffer_.reset(id);
    // Room for three vertices of 28 bytes, 84 in all, which is what drawTriangleStrip writes each
    // time.
    glNamedBufferStorage(id, 3 * 28, nullptr, GL_DYNAMIC_STORAGE_BIT);
    linearClamp_ = std::make_unique<SamplerState>(Filter::Linear, AddressMode::Clamp);
    texturePool_ = std::make_unique<TexturePool>();
    sharedUploads_ = std::make_unique<SharedUploads>(texturePool_.get());
    // Core profile draws need a vertex array; input layouts replace this one.
    glBindVertexArray(emptyArray_.get());

    GLint fragmentUnits = 0, computeUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &fragmentUnits);
    glGetIntegerv(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, &computeUnits);
    // Fragment and compute shaders share the unit numbers, so the smaller limit counts, held
    // between 16 and the length of unitTextures_. Limits of 32 and 16 give 16.
    textureUnitCount_ = static_cast<unsigned>(
        std::clamp<GLint>(std::min(fragmentUnits, computeUnits), 16, static_cast<GLint>(unitTextures_.size())));

    spirvAvailable_ = context_->hasExtension("GL_ARB_gl_spirv");
    spirvSupported_ = spirvAvailable_;
    orderedViews_ = context_->hasExtension("GL_ARB_fragment_shader_interlock");
    // llvmpipe is Mesa's software rasteriser, which draws with processor threads. Only then does
    // frameReadersLocked make any reader threads.
    rasterisesOnProcessor_ = context_->renderer().find("llvmpipe") != std::string::npos;
    GLint binaryFormats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &binaryFormats);
    programBinaries_ = binaryFormats > 0;
    // Needs both a driver that can hand out program binaries and a folder to keep them in;
    // otherwise programCache_ stays null.
    if (std::string folder = ShaderDiskCache::defaultFolder(); programBinaries_ && !folder.empty()) {
        // A new driver or version links again: its name and version make the older entries foreign.
        programCache_ = std::make_unique<ShaderDiskCache>(std::move(folder), "program", context_->renderer());
    }
    // Comes last because it reports the flags and the cache settled above.
    logCapabilities();
}

Direct3DService::~Direct3DService() {
    // The group "Direct3D" is written back first.
    config_.destroySection();
    if (!context_) return; // the GPU was never used
    {
        // The scope ends before the GPU lock is taken. Other methods take the GPU lock first and
        // this mutex second, so nesting them the other way round could deadlock.
        std::lock_guard guard(readersMutex_);
        frameReaders_.reset();
        fitReaders_.reset();
    }
    auto held = lock();
    // Waiting tasks may give textures back, so they run while the pool still exists.
    runLater();
    sharedUploads_.reset();
    texturePool_.reset();
    quads_.reset();
    linearClamp_.reset();
    stripBuffer_.reset();
    emptyTarget_.reset();
    emptyArray_.reset();
    // The context is not reset here: `held` still uses it to release it when this body ends, and
    // the member is destroyed after that.
    pipelineObject_.reset();
}

// The caller must hold readersMutex_. The threads are made on the first call and returned whether
// or not they are ready; the result is null when the GPU does the rasterising or the count is 0.
Gl::ContextThreads* Direct3DService::frameReadersLocked() {
    if (!rasterisesOnProcessor_ || frameReaderCount_ == 0) return nullptr;
    if (!frameReaders_) frameReaders_ = std::make_unique<Gl::ContextThreads>(*context_, frameReaderCount_);
    return frameReaders_.get();
}

Gl::ContextThreads* Direct3DService::frameReaders() {
    // Starts the GPU if need be, which settles rasterisesOnProcessor_ before it is tested. The GPU
    // lock comes before readersMutex_ here and in the methods below.
    auto held = lock();
    std::lock_guard guard(readersMutex_);
    auto* readers = frameReadersLocked();
    // Threads that are still starting count as none, so a caller must be able to do without them.
    return readers && readers->ready() ? readers : nullptr;
}

Gl::ContextThreads* Direct3DService::startFrameReaders() {
    start(); // the context and what the checks read are settled with it, and stay
    std::lock_guard guard(readersMutex_);
    // Makes no ready() test, unlike frameReaders(), so the caller may get threads that are still
    // starting.
    return frameReadersLocked();
}

Gl::ContextThreads* Direct3DService::fitReaders() {
    auto held = lock();
    std::lock_guard guard(readersMutex_);
    auto* readers = frameReadersLocked();
    // A second set is made only when it would be larger than the first. With counts of 5 and 2
    // there are two sets; with 2 and 2 the frame readers serve both uses. Without frame readers
    // the answer is null, whatever fitReaderCount_ says.
    if (!readers || fitReaderCount_ <= frameReaderCount_) return readers && readers->ready() ? readers : nullptr;
    if (!fitReaders_) fitReaders_ = std::make_unique<Gl::ContextThreads>(*context_, fitReaderCount_);
    if (fitReaders_->ready()) return fitReaders_.get();
    // Until the larger set is ready, the frame readers stand in for it.
    return readers->ready() ? readers : nullptr;
}

void Direct3DService::setFitReaderCount(unsigned count) {
    {
        auto held = lock();
        std::lock_guard guard(readersMutex_);
        // An unchanged count keeps the running threads; after a change, fitReaders() makes the new
        // set.
        if (count != fitReaderCount_) fitReaders_.reset();
        fitReaderCount_ = count;
    }
    // Called after the scope above has closed, as it takes both locks itself. Its result is
    // ignored because new threads may not be ready yet.
    fitReaders();
    std::lock_guard guard(readersMutex_);
    // Returns only when the new threads can be used. There are none to wait for when the count is
    // not above that of the frame readers.
    if (fitReaders_) fitReaders_->waitReady();
}

void Direct3DService::setFrameReaderCount(unsigned count) {
    // Never while frames handed over to the threads of the old count are still to be read.
    auto held = lock();
    {
        std::lock_guard guard(readersMutex_);
        if (count != frameReaderCount_) frameReaders_.reset();
        frameReaderCount_ = count;
    }
    frameReaders(); // started, when there are any
    // Taken a second time because frameReaders() locks this mutex itself. A count of 0 leaves no
    // threads, and then there is nothing to wait for.
    std::lock_guard guard(readersMutex_);
    if (frameReaders_) frameReaders_->waitReady();
}

void Direct3DService::logCapabilities() {
    constexpr const char* source = "Media::Direct3DService::Direct3DService";
    System::Log::info(source, "GL renderer : %s", context_->renderer());
    System::Log::info(source, "GL_ARB_gl_spirv : %d", spirvAvailable_ ? 1 : 0);
    System::Log::info(source, "GL_ARB_fragment_shader_interlock : %d", orderedViews_ ? 1 : 0);
    System::Log::info(source, "GL program binaries kept : %s", programCache_ ? programCache_->folder() : "no");
    if (!orderedViews_) {
        // Ordered draws fall back to one quad per call with barriers, which gives the same result.
        System::Log::warn(source, "GL_ARB_fragment_shader_interlock not supported; ordered views are emulated.");
    }
    for (DxgiFormat format : checkedFormats) {
        const GlFormat* entry = findGlFormat(format);
        // Starts at 0, so a format for which the query writes nothing is logged as unsupported.
        GLint supported = 0;
        glGetInternalformativ(GL_TEXTURE_2D, entry->internalFormat, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
        System::Log::info(source, "GL %s (%s) Texture2D Supported : %d", entry->glName, entry->dxgiName,
                          supported == GL_TRUE ? 1 : 0);
    }
}

// Made on the first request under the GPU lock, so two threads cannot make two sets.
// BuiltinShaderSet keeps references to the members, so the object must stay in place until
// shutdown.
BuiltinQuads& Direct3DService::builtinQuads() {
    auto held = lock();
    if (!quads_) {
        quads_ = std::make_unique<BuiltinQuads>(*this);
    }
    return *quads_;
}

void Direct3DService::setBlendState(const BlendState& state, const float* factor) {
    auto held = lock();
    // States are told apart by address, not by content. When a factor is given, the state is
    // applied again even if it is the current one.
    if (currentBlendState != &state || factor) {
        currentBlendState = &state;
        state.apply();
    }
    // No factor means all ones, so an earlier one does not linger: after a draw with 0.5 in each
    // channel, a call without a factor sets 1 again.
    std::array<float, 4> wanted{1, 1, 1, 1};
    if (factor) {
        std::copy_n(factor, 4, wanted.begin());
    }
    if (wanted != blendFactor_) {
        blendFactor_ = wanted;
        glBlendColor(wanted[0], wanted[1], wanted[2], wanted[3]);
    }
}

void Direct3DService::setRasterizerState(const RasterizerState& state) {
    auto held = lock();
    // Compared by address too, so applying the same object twice costs nothing in GL.
    if (currentRasterizerState != &state) {
        currentRasterizerState = &state;
        state.apply();
    }
}

void Direct3DService::setRenderTarget(TextureImage& target) {
    auto held = lock();
    GLuint framebuffer = GlAccess::name(target.renderTargetView("Media::Direct3DService::setRenderTarget"));
    Gl::bindFramebuffer(framebuffer);
    // Each change of target resets the viewport to the full image, so a caller that wants a
    // smaller area must set it afterwards.
    glViewportIndexedf(0, 0.0f, 0.0f, static_cast<float>(target.width), static_cast<float>(target.height));
    glDepthRangeIndexed(0, 0.0, 1.0);
}

// Binds a framebuffer with no attachments, for draws whose results do not go to a colour target.
// GL takes the drawing area from the default width and height, so the object is remade when the
// size changes and reused otherwise.
void Direct3DService::setEmptyRenderTarget(std::uint32_t width, std::uint32_t height) {
    constexpr const char* place = "Media::Direct3DService::setEmptyRenderTarget";
    auto held = lock();
    if (!emptyTarget_ || emptyTargetSize_ != std::array{width, height}) {
        emptyTarget_.reset();
        GLuint id = 0;
        glCreateFramebuffers(1, &id);
        emptyTarget_.reset(id);
        glNamedFramebufferParameteri(id, GL_FRAMEBUFFER_DEFAULT_WIDTH, static_cast<GLint>(width));
        glNamedFramebufferParameteri(id, GL_FRAMEBUFFER_DEFAULT_HEIGHT, static_cast<GLint>(height));
        if (const GLenum status = glCheckNamedFramebufferStatus(id, GL_FRAMEBUFFER);
            status != GL_FRAMEBUFFER_COMPLETE) {
            // Dropped before throwing, so the next call builds a new one instead of reusing this.
            // The size is recorded only after the check has passed.
            emptyTarget_.reset();
            throw System::buildLibraryErrorException("glCheckNamedFramebufferStatus", place, status,
                                                     "framebuffer incomplete");
        }
        emptyTargetSize_ = {width, height};
    }
    Gl::bindFramebuffer(emptyTarget_.get());
    glViewportIndexedf(0, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    glDepthRangeIndexed(0, 0.0, 1.0);
}

// Takes no lock, so the caller must hold the GPU lock.
void Direct3DService::unbindRenderTargets() { Gl::bindFramebuffer(0); }

// The rasteriser states leave the test off: the scissored draws turn it on and off themselves.
void Direct3DService::scissorTo(int x, int y, int width, int height) {
    auto held = lock();
    glEnable(GL_SCISSOR_TEST);
    // y counts from row 0, which is the top row under the clip control set in prepareContext.
    glScissor(x, y, width, height);
}

void Direct3DService::scissorOff() {
    auto held = lock();
    glDisable(GL_SCISSOR_TEST);
}

void Direct3DService::setRenderTargetAndUav(RenderBuffer& target, unsigned count, ResourceBuffer* const* views) {
    auto held = lock();
    GLuint framebuffer = GlAccess::name(target.renderTargetView("Media::Direct3DService::setRenderTargetAndUav"));
    Gl::bindFramebuffer(framebuffer);
    for (unsigned i = 0; i < count; ++i) {
        // Storage images start at unit 1, as Direct3D counts the render target as slot 0: two
        // views go to units 1 and 2.
        unsigned unit = 1 + i;
        views[i]->bindStorage(unit, "Media::Direct3DService::setRenderTargetAndUav");
        // The format is noted only for units the record has room for; the image is bound either
        // way.
        if (unit < storageFormats_.size()) {
            storageFormats_[unit] = storageFormatOf(unit, *views[i]);
        }
    }
    glViewportIndexedf(0, 0.0f, 0.0f, static_cast<float>(target.width), static_cast<float>(target.height));
    glDepthRangeIndexed(0, 0.0, 1.0);
}

void Direct3DService::setComputeUnorderedAccessView(unsigned slot, ResourceBuffer& image) {
    auto held = lock();
    // The slot is the image unit as it stands, without the offset of 1 used beside a render
    // target.
    image.bindStorage(slot, "Media::Direct3DService::setComputeUnorderedAccessView");
    if (slot < storageFormats_.size()) {
        storageFormats_[slot] = storageFormatOf(slot, image);
    }
}

void Direct3DService::setComputeUnorderedAccessView(unsigned slot, RenderBuffer& frame) {
    auto held = lock();
    // A frame needs its storage view made before it can be bound, a step the overload for work
    // images does not have.
    frame.createUnorderedAccessView();
    frame.bindStorage(slot, "Media::Direct3DService::setComputeUnorderedAccessView");
    if (slot < storageFormats_.size()) {
        storageFormats_[slot] = storageFormatOf(slot, frame);
    }
}

void Direct3DService::clearComputeUnorderedAccessView(unsigned slot) {
    auto held = lock();
    // Texture 0 takes the image off the unit, and the format passed with it then has no effect.
    glBindImageTexture(slot, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    if (slot < storageFormats_.size()) {
        // The record keeps the unit number with format 0, so it no longer describes the image just
        // removed.
        storageFormats_[slot] = Gl::StorageImageFormat{slot, 0, 0};
    }
}

// Only records the pointer: GL is not touched until bindSamplerOnUnit puts the slot on a unit. The
// sampler must therefore live as long as the slot refers to it.
void Direct3DService::setSampler(unsigned slot, const SamplerState* sampler) {
    if (slot == 0) {
        if (currentSampler == sampler) {
            return;
        }
        // Slot 0 is kept twice, here and in samplers_, and both have to change together or the
        // early return above would leave the array behind.
        currentSampler = sampler;
    }
    if (slot < samplers_.size()) {
        samplers_[slot] = sampler;
    }
}

void Direct3DService::bindShaderResource(unsigned unit, ShaderResourceView view) {
    auto held = lock();
    // Bound on each call, even when the same view is already on the unit.
    glBindTextureUnit(unit, GlAccess::name(view));
    if (unit < unitTextures_.size()) {
        unitTextures_[unit] = view;
    }
}

void Direct3DService::bindSamplerOnUnit(unsigned unit, unsigned slot) {
    if (unit >= unitSamplers_.size()) {
        return;
    }
    const SamplerState* sampler = samplerAt(slot);
    // An empty slot gets the default sampler; with no sampler object bound, GL would fall back on
    // the texture's own sampling parameters.
    GLuint id = GlAccess::sampler(sampler ? *sampler : defaultSampler());
    // Compared by GL name, so two slots that hold the same sampler cause a single bind.
    if (unitSamplers_[unit] != id) {
        unitSamplers_[unit] = id;
        Gl::bindSampler(unit, id);
    }
}

void Direct3DService::drawVertexBuffer(const VertexBufferCommon& buffer) {
    auto held = lock();
    // Supplies only the bytes and the stride; how they split into attributes comes from the vertex
    // array bound at the time.
    glBindVertexBuffer(0, buffer.buffer.get(), 0, static_cast<GLsizei>(buffer.stride));
    glDrawArrays(glTopology(buffer.topology), 0, static_cast<GLsizei>(buffer.count));
    afterDraw();
}

void Direct3DService::drawTriangleStrip(const float* vertices) {
    auto held = lock();
    // Overwrites the one shared buffer, so `vertices` must hold 21 floats, seven for each of the
    // three vertices.
    glNamedBufferSubData(stripBuffer_.get(), 0, 3 * 28, vertices);
    glBindVertexBuffer(0, stripBuffer_.get(), 0, 28);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 3);
    afterDraw();
}

void Direct3DService::flush() {
    auto held = lock();
    runLater(); // frames read meanwhile give their textures back first
    if (texturePool_) texturePool_->endFrame();
    // Hands the commands to the driver without waiting for them to finish.
    glFlush();
}

void Direct3DService::runAtNextFlush(std::function<void()> task) {
    // Needs only this mutex and not the GPU lock, so a thread can queue work while another one is
    // drawing.
    std::lock_guard lock(laterMutex_);
    later_.push_back(std::move(task));
}

void Direct3DService::runLater() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(laterMutex_);
        // The list is swapped out and run with the mutex free, so a task may call runAtNextFlush
        // itself; what it adds waits for the next run.
        tasks.swap(later_);
    }
    for (auto& task : tasks) task();
}

void Direct3DService::afterDraw() {
    // GL does not order a shader's image writes against later reads by itself, so a draw that
    // writes images is followed by a full barrier. Other draws skip that cost.
    if (currentPixelShader && currentPixelShader->writesImages()) {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }
}

} // namespace Media
