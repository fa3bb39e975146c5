#pragma once
// Shader objects: a pixel shader that draws a full-image quad, a compute shader dispatched over
// storage images, and a vertex shader with its input layout. Each holds its SPIR-V module and
// the GPU programs made from it (one per set of storage-image formats it has been bound with).
// A shader may also be given where its bytecode comes from and load it when first used: the
// program's many built-in shaders then cost nothing at start-up.
#include "media/direct3d_service.h"
#include "media/resource_view.h"
#include "media/shader_compile.h"
#include "platform/gl/gl_object.h"
#include "platform/gl/spirv_module.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Media {

class ConstantBufferCommon;
class PixelShader;
class RenderBuffer;
class ResourceBuffer;

class ShaderBase {
public:
    explicit ShaderBase(Direct3DService& service) : service_(service) {}
    virtual ~ShaderBase();
    ShaderBase(const ShaderBase&) = delete;
    ShaderBase& operator=(const ShaderBase&) = delete;

    // These three load a shader that waits for its first use.
    bool isLoaded() const {
        loadPending();
        return static_cast<bool>(module_);
    }
    const Gl::ShaderReflection& reflection() const {
        loadPending();
        return module_->reflection();
    }
    // True when the shader writes storage images (unordered-access views).
    bool writesImages() const { return isLoaded() && !module_->reflection().storageImages.empty(); }

    using BytecodeSource = std::function<const ShaderBytecode&()>;
    // The shader loads the source's bytecode when it is first used (a draw, a bind, a question
    // about its interface). A source or load that fails then throws there, once; the shader stays
    // empty.
    void loadOnFirstUse(BytecodeSource source);

    // Programs this process linked from their words, and programs it took from the disk cache.
    static int programsLinked() { return programsLinked_.load(); }
    static int programsFromDisk() { return programsFromDisk_.load(); }

protected:
    void load(const ShaderBytecode& bytecode, Gl::ShaderStage expected, const char* call, const char* place);
    // Loads a shader that waits for its first use, under the GPU lock.
    void loadPending() const;
    // What the class does after a load of its own kind (the vertex shader's input layout).
    virtual void loaded() {}
    virtual Gl::ShaderStage classStage() const { return Gl::ShaderStage::Fragment; }
    // The program for the storage images bound now; made on first use. Under the GPU lock.
    std::uint32_t program();
    // Puts this shader's program into its pipeline stage unless the bind cache entry says it is
    // there; true when it bound.
    template <typename Shader>
    bool bindStage(const Shader*& current);
    // Samplers on the units of the textures this shader samples.
    void bindSamplers();
    void releaseAll();

    Direct3DService& service_;
    Gl::ShaderStage stage_ = Gl::ShaderStage::Fragment;
    std::unique_ptr<Gl::SpirvModule> module_;
    std::map<std::vector<unsigned>, Gl::Program> programs_;
    std::uint32_t boundProgram_ = 0; // the program last put into the pipeline for this stage

private:
    void loadNow();

    BytecodeSource pending_; // under the GPU lock
    std::atomic<bool> hasPending_ = false;
    static std::atomic<int> programsLinked_;
    static std::atomic<int> programsFromDisk_;
};

// (shader, blend state or none, blend factor or none)
using DrawRoutine = std::function<void(PixelShader&, const BlendState*, const float*)>;

class PixelShader : public ShaderBase {
public:
    explicit PixelShader(Direct3DService& service = Direct3DService::get());

    void loadFromMemory(const ShaderBytecode& bytecode);
    void compile(std::string_view sourceName, std::string_view text, std::string_view entryPoint);
    // The position-only or textured quad by the shader's inputs; otherwise the routine stays.
    void setDefaultDrawFunction(const Gl::ShaderReflection& reflection);
    // As loadOnFirstUse, with a draw routine that picks the quad by the inputs once loaded.
    void loadOnFirstUse(BytecodeSource source);
    // Binds this shader into the pipeline unless the bind cache says it is there.
    void bind();

    DrawRoutine drawRoutine = [](PixelShader&, const BlendState*, const float*) {};

    void drawNoSource(ResourceBuffer& target, const ConstantBufferCommon* constants, const BlendState* blend);
    void drawSourceWithConstants(ResourceBuffer& target, ResourceBuffer& source, const ConstantBufferCommon* constants,
                                 const BlendState* blend);
    void drawWithConstants(RenderBuffer& target, ResourceBuffer& source, const ConstantBufferCommon* constants,
                           const BlendState* blend);
    void drawToRenderBuffer(RenderBuffer& target, ResourceBuffer& source, const float* blendFactor,
                            const BlendState* blend);
    void draw(ResourceBuffer& target, ResourceBuffer& source, const BlendState* blend);
    void drawRenderBufferSource(RenderBuffer& target, ResourceBuffer& source);
    void drawTwoSourcesToBuffer(ResourceBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                const BlendState* blend);
    void drawTwoSources(RenderBuffer& target, ResourceBuffer& first, ResourceBuffer& second, const BlendState* blend);
    void drawView(RenderBuffer& target, ShaderResourceView view, const BlendState* blend);
    // Two views as resources 0 and 1 (a frame may be one of them, which the buffer forms cannot take).
    void drawTwoViews(RenderBuffer& target, ShaderResourceView first, ShaderResourceView second,
                      const BlendState* blend);
    void drawFromRenderBuffer(ResourceBuffer& target, RenderBuffer& source);

private:
    void drawInto(TextureImage& target, std::initializer_list<ShaderResourceView> views,
                  const ConstantBufferCommon* constants, const BlendState* blend, const float* blendFactor);
};

class ComputeShader : public ShaderBase {
public:
    explicit ComputeShader(Direct3DService& service = Direct3DService::get());
    void loadFromMemory(const ShaderBytecode& bytecode);
    void compile(std::string_view sourceName, std::string_view text, std::string_view entryPoint);
    // Storage images, textures and constant buffers are bound by the caller.
    void dispatch(unsigned x, unsigned y, unsigned z);
    // The most thread groups the device dispatches along x, y and z.
    std::array<unsigned, 3> groupCountLimit() const;

private:
    Gl::ShaderStage classStage() const override { return Gl::ShaderStage::Compute; }
};

struct InputElement {
    std::string semantic;
    unsigned semanticIndex = 0;
    DxgiFormat format = DxgiFormat::Unknown;
    unsigned location = 0;
};

class VertexShader : public ShaderBase {
public:
    explicit VertexShader(Direct3DService& service = Direct3DService::get());
    ~VertexShader() override;
    void loadFromMemory(const ShaderBytecode& bytecode);
    void createInputLayout(const Gl::ShaderReflection& reflection);
    // Binds the shader and its input layout unless the bind cache says they are there.
    void bind();
    const std::vector<InputElement>& inputLayout() const {
        loadPending();
        return elements_;
    }

private:
    void loaded() override { createInputLayout(module_->reflection()); }
    Gl::ShaderStage classStage() const override { return Gl::ShaderStage::Vertex; }

    std::vector<InputElement> elements_;
    Gl::VertexArray layout_;
};

} // namespace Media
