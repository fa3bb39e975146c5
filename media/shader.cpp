/*
 * Turns shader bytecode into GL programs and runs draws and dispatches with them. A load, done at
 * once or put off to the first use, parses the bytecode into a module; a program is then
 * specialised from that module for the storage-image formats bound at the moment, linked or read
 * from the disk cache, and kept for reuse. The service remembers the current shader of each stage,
 * so that binding the same program again is skipped. Storage images and textures have to be bound
 * before the shader is, because the bound formats pick the program and the sampler step copies
 * textures between units.
 */
#include "media/shader.h"

#include "foundation/exception.h"
#include "foundation/format.h"
#include "media/builtin_quads.h"
#include "media/constant_buffer_common.h"
#include "media/internal/gl_access.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "platform/gl/gl_calls.h"
#include "platform/gl/program.h"

#include <algorithm>

namespace Media {

// A new program counts in one of the two, linked here or read back from the disk cache; one found
// again in programs_ counts in neither.
std::atomic<int> ShaderBase::programsLinked_{0};
std::atomic<int> ShaderBase::programsFromDisk_{0};

namespace {

bool isSemantic(const Gl::ShaderInput& input, const char* name) {
    return input.semantic == name && input.type == Gl::ComponentType::Float;
}

// The quad routines: bind what the bind cache does not already hold, then draw the strip.
void drawQuad(PixelShader& shader, const BlendState* blend, const float* blendFactor, bool textured) {
    if (!shader.isLoaded()) {
        return; // a reload failed: there is no shader to draw with
    }
    Direct3DService& service = Direct3DService::get();
    BuiltinQuads& quads = service.builtinQuads();
    // A null blend means the opaque state, so a draw without one does not inherit the blending of
    // the draw before.
    service.setRasterizerState(service.defaultRasterizer());
    service.setBlendState(blend ? *blend : service.opaqueBlend(), blendFactor);
    // The same flag picks the vertex shader here and the vertex buffer below; they have to go
    // together, since the shader's input layout describes that buffer's bytes.
    VertexShader& vertexShader = textured ? quads.texturedShader : quads.positionShader;
    vertexShader.bind();
    shader.bind();
    service.drawVertexBuffer(textured ? quads.texturedQuad : quads.positionQuad);
}

// Which built-in quad feeds a pixel shader's inputs; None when neither does.
enum class QuadKind { None, Position, Textured };

// The compiler drops an unused SV_Position from the interface, and GL always offers the fragment
// position, so the quad is chosen by the other inputs.
QuadKind quadFor(const Gl::ShaderReflection& info) {
    // SV_Position with TEXCOORD gives a count of 1 and the textured quad; TEXCOORD with COLOR
    // gives 2 and none. `other` ends up as the last input counted, and is read only when the count
    // is 1, so it is not null there.
    std::size_t count = 0;
    const Gl::ShaderInput* other = nullptr;
    for (const Gl::ShaderInput& input : info.inputs) {
        if (input.semantic != "SV_Position") {
            ++count;
            other = &input;
        }
    }
    if (count == 0) return QuadKind::Position;
    if (count == 1 && isSemantic(*other, "TEXCOORD")) return QuadKind::Textured;
    return QuadKind::None;
}

} // namespace

ShaderBase::~ShaderBase() {
    // A later shader at the same address must not look bound already.
    if (service_.currentPixelShader == this) {
        service_.currentPixelShader = nullptr;
    }
    if (service_.currentVertexShader == this) {
        service_.currentVertexShader = nullptr;
    }
    if (service_.currentComputeShader == this) {
        service_.currentComputeShader = nullptr;
    }
    releaseAll();
}

// Makes this shader's program current for its stage and returns whether anything changed. Being
// the current shader is not enough to skip the call: the same shader has another program once
// storage images of other formats are bound, so the program's id is compared as well.
template <typename Shader>
bool ShaderBase::bindStage(const Shader*& current) {
    // May load a pending shader and link a program. With no module it is 0, which empties the
    // stage in the pipeline.
    GLuint id = program();
    if (current == this && boundProgram_ == id) {
        return false;
    }
    current = static_cast<const Shader*>(this);
    boundProgram_ = id;
    GLbitfield stageBits = stage_ == Gl::ShaderStage::Vertex    ? GL_VERTEX_SHADER_BIT
                           : stage_ == Gl::ShaderStage::Compute ? GL_COMPUTE_SHADER_BIT
                                                                : GL_FRAGMENT_SHADER_BIT;
    Gl::useProgramStages(GlAccess::pipeline(service_), stageBits, id);
    return true;
}

// Drops the linked programs but keeps the module. Several callers already hold the service's lock
// when they get here, so that lock has to allow being taken again by the same thread.
void ShaderBase::releaseAll() {
    // An object that never linked anything is cleared or destroyed without waiting for the lock.
    if (programs_.empty()) {
        return;
    }
    auto lock = service_.lock();
    programs_.clear();
}

// Empties the object and keeps only the source, which is asked for its bytecode at the first use.
// An empty source leaves the shader simply unloaded.
void ShaderBase::loadOnFirstUse(BytecodeSource source) {
    auto lock = service_.lock();
    releaseAll();
    module_.reset();
    boundProgram_ = 0;
    stage_ = classStage();
    pending_ = std::move(source);
    // Set last: loadPending reads this flag without the lock, and a thread that sees it true must
    // find the source in place.
    hasPending_ = static_cast<bool>(pending_);
}

// Called at the head of whatever needs the module. Once nothing is pending it costs one atomic
// read and no lock.
void ShaderBase::loadPending() const {
    if (hasPending_.load(std::memory_order_acquire)) {
        // Loading fills what the const questions read, as if the shader had been loaded before.
        const_cast<ShaderBase*>(this)->loadNow();
    }
}

void ShaderBase::loadNow() {
    auto lock = service_.lock();
    if (!hasPending_) {
        return; // another thread loaded it while this one waited for the lock
    }
    // The source is taken and the flag cleared before loading, because load calls program(), which
    // calls loadPending again: with the flag still set it would come back here without end. It
    // also means that a load that throws is not tried again.
    BytecodeSource source = std::move(pending_);
    pending_ = nullptr;
    hasPending_ = false;
    load(source(), classStage(), "glSpecializeShader", "Media::ShaderBase::loadOnFirstUse");
    // Reached only when the load succeeded; an exception from the source or from load passes it
    // by.
    loaded();
}

// Replaces whatever the object held: parses the bytecode, checks the texture units it needs, then
// makes a first program. The caller holds the service's lock. `call` and `place` only name the
// failing operation in the exceptions.
void ShaderBase::load(const ShaderBytecode& bytecode, Gl::ShaderStage expected, const char* call, const char* place) {
    // The previous shader goes first; a load that fails leaves the object empty.
    pending_ = nullptr;
    hasPending_ = false;
    releaseAll();
    module_.reset();
    boundProgram_ = 0;
    stage_ = expected;
    if (bytecode.stage != expected) {
        throw System::buildLibraryErrorException(call, place, 0, "the bytecode is for another stage");
    }
    try {
        module_ = std::make_unique<Gl::SpirvModule>(bytecode.words, bytecode.language);
    } catch (const Gl::SpirvError& error) {
        throw System::buildLibraryErrorException(call, place, 0, error.what());
    }
    for (const Gl::TextureBinding& texture : module_->reflection().textures) {
        // A binding that differs from its source is an extra unit for a texture sampled through a
        // further sampler. Units count from 0, so with 16 offered the last is 15 and an extra
        // binding of 16 is refused.
        if (texture.source != texture.binding && texture.binding >= service_.textureUnits()) {
            module_.reset();
            // Each further sampler of one texture takes a unit past the shader's registers.
            throw System::buildLibraryErrorException(
                "glBindTextureUnit", place, GL_INVALID_VALUE,
                System::format("the shader needs texture unit %u, the driver offers %u (a texture sampled through "
                               "several samplers takes one unit per sampler)",
                               texture.binding, service_.textureUnits()));
        }
    }
    try {
        // Links for the storage formats bound right now; other formats met later still link at
        // their first draw or dispatch, and can fail there.
        program(); // fails now rather than at the first draw
    } catch (...) {
        module_.reset();
        throw;
    }
}

// Returns the program for the storage images bound now, making it on first need, or 0 without a
// module. The key holds two numbers for each storage image, its format and its scalar channel, so
// two images give four numbers. A shader without storage images has an empty key and hence a
// single program.
std::uint32_t ShaderBase::program() {
    loadPending();
    if (!module_) {
        return 0;
    }
    std::vector<unsigned> key;
    std::vector<Gl::StorageImageFormat> formats;
    for (const auto& image : module_->reflection().storageImages) {
        Gl::StorageImageFormat bound = service_.storageFormatAt(image.binding);
        // Nothing is bound at this slot, as may be the case while loading: the format declared in
        // the shader stands in, so that a program can be made all the same.
        if (bound.format == 0) {
            bound = {image.binding, image.format, 0};
        }
        key.push_back(bound.format);
        key.push_back(bound.scalarChannel);
        formats.push_back(bound);
    }
    auto found = programs_.find(key);
    if (found != programs_.end()) {
        return found->second.get();
    }
    auto lock = service_.lock();
    constexpr const char* place = "Media::ShaderBase::program";
    std::vector<std::uint32_t> words = module_->specialise(formats);
    const bool spirv = service_.loadsSpirv();
    // Programs made from SPIR-V name no uniforms, and the software driver crashes writing out such a
    // program (it measures the missing names): they are linked each time, from the kept SPIR-V.
    const ShaderDiskCache* cache = spirv ? nullptr : service_.programCache();
    std::string cacheKey;
    Gl::Program made;
    if (cache) {
        // The program follows from the stage, the path it is loaded by and the specialised words.
        cacheKey =
            System::format("%d %d %s\n", static_cast<int>(stage_), spirv ? 1 : 0, module_->reflection().entryPoint);
        // The words are taken after specialisation, so each combination of formats has its own
        // entry on disk. They are raw bytes, zeros included, hence the append with an explicit
        // length.
        cacheKey.append(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(std::uint32_t));
        // A stored binary that does not load leaves `made` empty, and the program is linked below
        // as if nothing had been found. Drivers may refuse binaries after an update.
        if (auto stored = cache->find(cacheKey)) made = Gl::loadProgramBinary(*stored);
        if (made) programsFromDisk_.fetch_add(1, std::memory_order_relaxed);
    }
    if (!made) {
        // A driver that loads SPIR-V gets the specialised words directly; for the others they are
        // translated to GLSL first.
        made = spirv ? Gl::linkSpirv(stage_, words, module_->reflection().entryPoint, place)
                     : Gl::linkGlsl(stage_, Gl::translateToGlsl(words, place), place);
        programsLinked_.fetch_add(1, std::memory_order_relaxed);
        if (cache) {
            // A driver may have no binary to give; the program is then used without being stored.
            if (std::string binary = Gl::programBinary(made.get()); !binary.empty()) cache->store(cacheKey, binary);
        }
    }
    // Read before the move below empties `made`. The id stays valid for as long as programs_ owns
    // the program, until releaseAll.
    GLuint id = made.get();
    programs_.emplace(std::move(key), std::move(made));
    return id;
}

// Gives each texture unit of the shader its texture and sampler. GL pairs one sampler with one
// unit, so a texture read through two samplers has to sit on two units: the view at the source
// unit is repeated on the extra one. The views must therefore be bound beforehand.
void ShaderBase::bindSamplers() {
    loadPending();
    if (!module_) {
        return;
    }
    for (const Gl::TextureBinding& texture : module_->reflection().textures) {
        if (texture.source != texture.binding) {
            service_.bindShaderResource(texture.binding, service_.shaderResourceAt(texture.source));
        }
        // A negative sampler binding means the texture is read without a sampler, and the unit's
        // sampler is left alone.
        if (texture.samplerBinding >= 0) {
            service_.bindSamplerOnUnit(texture.binding, static_cast<unsigned>(texture.samplerBinding));
        }
    }
}

PixelShader::PixelShader(Direct3DService& owner) : ShaderBase(owner) {}

// The lock spans both steps, as the draw routine is chosen from the module just loaded. If the
// load throws, the previous routine stays, but drawQuad returns early for a shader that is not
// loaded.
void PixelShader::loadFromMemory(const ShaderBytecode& bytecode) {
    auto lock = service_.lock();
    load(bytecode, Gl::ShaderStage::Fragment, "glSpecializeShader", "Media::PixelShader::loadFromMemory");
    setDefaultDrawFunction(module_->reflection());
}

void PixelShader::compile(std::string_view sourceName, std::string_view text, std::string_view entryPoint) {
    loadFromMemory(ShaderCompile::compileFromMemory(sourceName, text, entryPoint, "ps_5_0"));
}

void PixelShader::setDefaultDrawFunction(const Gl::ShaderReflection& info) {
    switch (quadFor(info)) {
    case QuadKind::Position:
        drawRoutine = [](PixelShader& shader, const BlendState* blend, const float* factor) {
            drawQuad(shader, blend, factor, false);
        };
        break;
    case QuadKind::Textured:
        drawRoutine = [](PixelShader& shader, const BlendState* blend, const float* factor) {
            drawQuad(shader, blend, factor, true);
        };
        break;
    // The routine is left as it was: a shader with other inputs needs one that supplies its own
    // geometry.
    case QuadKind::None: break;
    }
}

void PixelShader::loadOnFirstUse(BytecodeSource source) {
    ShaderBase::loadOnFirstUse(std::move(source));
    // The routine cannot be replaced while it runs, so it asks for the quad on every draw.
    drawRoutine = [](PixelShader& shader, const BlendState* blend, const float* factor) {
        if (!shader.isLoaded()) return;
        const QuadKind kind = quadFor(shader.reflection());
        // Inputs that fit neither quad draw nothing here.
        if (kind != QuadKind::None) drawQuad(shader, blend, factor, kind == QuadKind::Textured);
    };
}

// The samplers are set even when the program was already bound: the views on the source units may
// have changed since, and their copies on the extra units would be stale.
void PixelShader::bind() {
    bindStage(service_.currentPixelShader);
    bindSamplers();
}

// The common path of the draw functions below: binds constants, target and views, runs the draw
// routine, then unbinds what it bound as input. The views take units 0, 1 and so on in the order
// given. The lock is held throughout, so another thread's bindings cannot come between.
void PixelShader::drawInto(TextureImage& target, std::initializer_list<ShaderResourceView> views,
                           const ConstantBufferCommon* constants, const BlendState* blend, const float* blendFactor) {
    auto lock = service_.lock();
    // Without constants, slot 0 keeps what was bound there before.
    if (constants) {
        constants->bind(0);
    }
    service_.setRenderTarget(target);
    unsigned unit = 0;
    for (ShaderResourceView view : views) {
        service_.bindShaderResource(unit++, view);
    }
    drawRoutine(*this, blend, blendFactor);
    // Inputs are let go after the draw, since a texture left bound here could be the target of the
    // next draw, and reading a texture while drawing into it is undefined in GL.
    for (unsigned i = 0; i < unit; ++i) {
        service_.bindShaderResource(i, {});
    }
    // The extra units filled by bindSamplers lie outside the loop above and hold the same
    // textures, so they are emptied too.
    if (module_) {
        for (const Gl::TextureBinding& texture : module_->reflection().textures) {
            if (texture.source != texture.binding) {
                service_.bindShaderResource(texture.binding, {});
            }
        }
    }
    Gl::bindFramebuffer(0);
}

void PixelShader::drawNoSource(ResourceBuffer& target, const ConstantBufferCommon* constants, const BlendState* blend) {
    drawInto(target, {}, constants, blend, nullptr);
}

void PixelShader::drawSourceWithConstants(ResourceBuffer& target, ResourceBuffer& source,
                                          const ConstantBufferCommon* constants, const BlendState* blend) {
    drawInto(target, {source.createShaderResourceView()}, constants, blend, nullptr);
}

void PixelShader::drawWithConstants(RenderBuffer& target, ResourceBuffer& source, const ConstantBufferCommon* constants,
                                    const BlendState* blend) {
    drawInto(target, {source.createShaderResourceView()}, constants, blend, nullptr);
}

// The one draw here that passes a blend factor on; the others give null.
void PixelShader::drawToRenderBuffer(RenderBuffer& target, ResourceBuffer& source, const float* blendFactor,
                                     const BlendState* blend) {
    drawInto(target, {source.createShaderResourceView()}, nullptr, blend, blendFactor);
}

void PixelShader::draw(ResourceBuffer& target, ResourceBuffer& source, const BlendState* blend) {
    drawInto(target, {source.createShaderResourceView()}, nullptr, blend, nullptr);
}

void PixelShader::drawRenderBufferSource(RenderBuffer& target, ResourceBuffer& source) {
    drawInto(target, {source.createShaderResourceView()}, nullptr, nullptr, nullptr);
}

// The first source is read at unit 0 and the second at unit 1, so their order must match the
// shader's registers.
void PixelShader::drawTwoSourcesToBuffer(ResourceBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                         const BlendState* blend) {
    drawInto(target, {first.createShaderResourceView(), second.createShaderResourceView()}, nullptr, blend, nullptr);
}

void PixelShader::drawTwoSources(RenderBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                 const BlendState* blend) {
    drawInto(target, {first.createShaderResourceView(), second.createShaderResourceView()}, nullptr, blend, nullptr);
}

void PixelShader::drawView(RenderBuffer& target, ShaderResourceView view, const BlendState* blend) {
    drawInto(target, {view}, nullptr, blend, nullptr);
}

void PixelShader::drawTwoViews(RenderBuffer& target, ShaderResourceView first, ShaderResourceView second,
                               const BlendState* blend) {
    drawInto(target, {first, second}, nullptr, blend, nullptr);
}

void PixelShader::drawFromRenderBuffer(ResourceBuffer& target, RenderBuffer& source) {
    drawInto(target, {source.createShaderResourceView()}, nullptr, nullptr, nullptr);
}

ComputeShader::ComputeShader(Direct3DService& owner) : ShaderBase(owner) {}

void ComputeShader::loadFromMemory(const ShaderBytecode& bytecode) {
    auto lock = service_.lock();
    load(bytecode, Gl::ShaderStage::Compute, "glSpecializeShader", "Media::ComputeShader::loadFromMemory");
}

void ComputeShader::compile(std::string_view sourceName, std::string_view text, std::string_view entryPoint) {
    loadFromMemory(ShaderCompile::compileFromMemory(sourceName, text, entryPoint, "cs_5_0"));
}

// Runs x by y by z thread groups. Unlike drawInto, this neither binds nor releases views and
// constants: the caller sets them beforehand, storage images above all, as their formats select
// the program in bindStage.
void ComputeShader::dispatch(unsigned x, unsigned y, unsigned z) {
    loadPending();
    if (!module_) {
        return;
    }
    auto lock = service_.lock();
    bindStage(service_.currentComputeShader);
    bindSamplers();
    glDispatchCompute(x, y, z);
    // GL does not track hazards: what the dispatch wrote must be visible to whatever reads next.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

std::array<unsigned, 3> ComputeShader::groupCountLimit() const {
    auto lock = service_.lock();
    std::array<unsigned, 3> limit{};
    for (GLuint axis = 0; axis < 3; ++axis) {
        GLint count = 0;
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &count);
        // A negative count would turn into a huge unsigned limit, so it becomes 0, as does a query
        // that fails and leaves `count` untouched.
        limit[axis] = static_cast<unsigned>(std::max(count, 0));
    }
    return limit;
}

VertexShader::VertexShader(Direct3DService& owner) : ShaderBase(owner) {}

// Runs before the base destructor releases the programs. The vertex array is a GL object of its
// own, so the lock is taken for it here.
VertexShader::~VertexShader() {
    if (layout_) {
        auto lock = service_.lock();
        layout_.reset();
    }
}

void VertexShader::loadFromMemory(const ShaderBytecode& bytecode) {
    auto lock = service_.lock();
    load(bytecode, Gl::ShaderStage::Vertex, "glSpecializeShader", "Media::VertexShader::loadFromMemory");
    createInputLayout(module_->reflection());
}

// Builds the vertex array from the shader's inputs, tightly packed in one interleaved buffer in
// the order the reflection lists them. A float4 POSITION followed by a float2 TEXCOORD puts the
// position at byte 0 as three floats and the coordinates at byte 12, 20 bytes a vertex. Vertex
// buffers must follow the same packing.
void VertexShader::createInputLayout(const Gl::ShaderReflection& info) {
    auto lock = service_.lock();
    using Type = Gl::ComponentType;
    // Rows are the component count less one, columns unsigned, signed and float: a float2 is
    // table[1][2], R32G32Float.
    static constexpr DxgiFormat table[4][3] = {
        {DxgiFormat::R32Uint, DxgiFormat::R32Sint, DxgiFormat::R32Float},
        {DxgiFormat::R32G32Uint, DxgiFormat::R32G32Sint, DxgiFormat::R32G32Float},
        {DxgiFormat::R32G32B32Uint, DxgiFormat::R32G32B32Sint, DxgiFormat::R32G32B32Float},
        {DxgiFormat::R32G32B32A32Uint, DxgiFormat::R32G32B32A32Sint, DxgiFormat::R32G32B32A32Float},
    };
    elements_.clear();
    GLuint id = 0;
    glCreateVertexArrays(1, &id);
    layout_.reset(id);
    GLuint offset = 0;
    for (const Gl::ShaderInput& input : info.inputs) {
        // An input without a location has no attribute to feed and takes no bytes in the vertex.
        if (input.location < 0) {
            continue;
        }
        unsigned components = input.components;
        // Positions and normals are stored as three floats even when the shader reads four.
        if (components == 4 && (input.semantic == "POSITION" || input.semantic == "NORMAL")) {
            // GL fills a missing fourth component with 1, so a position still reads as a point.
            components = 3;
        }
        InputElement element{input.semantic, input.semanticIndex, DxgiFormat::Unknown,
                             static_cast<unsigned>(input.location)};
        int column = input.type == Type::Uint ? 0 : input.type == Type::Int ? 1 : input.type == Type::Float ? 2 : -1;
        // Another component type or count is still listed in elements_, with format Unknown, but
        // gets no attribute and does not move the offset.
        if (column >= 0 && components >= 1 && components <= 4) {
            element.format = table[components - 1][column];
            GLuint location = element.location;
            glEnableVertexArrayAttrib(id, location);
            if (input.type == Type::Float) {
                glVertexArrayAttribFormat(id, location, static_cast<GLint>(components), GL_FLOAT, GL_FALSE, offset);
            } else {
                // The integer variant hands the values over unchanged; the float one would convert
                // them, which an integer input in the shader cannot read.
                glVertexArrayAttribIFormat(id, location, static_cast<GLint>(components),
                                           input.type == Type::Int ? GL_INT : GL_UNSIGNED_INT, offset);
            }
            // Every attribute reads from buffer binding 0, matching the single interleaved buffer.
            glVertexArrayAttribBinding(id, location, 0);
            offset += components * 4;
        }
        elements_.push_back(element);
    }
}

// The vertex array is bound only along with a change of program; a repeated bind counts on it
// still being the current one.
void VertexShader::bind() {
    if (bindStage(service_.currentVertexShader)) {
        Gl::bindVertexArray(layout_.get());
    }
}

} // namespace Media
