#pragma once
// A SPIR-V module made ready for OpenGL's GL_ARB_gl_spirv, and what the program needs to know of
// it. HLSL compiled for OpenGL still carries Direct3D habits that GL does not accept, so the
// module is rewritten:
// - separate textures and samplers become combined samplers (GL has no separate sampler objects
//   in shaders); which sampler register each texture was used with is kept, so that the sampler
//   bound at that register can be put on the texture's unit;
// - fragment inputs (and vertex outputs) are placed by semantic name (TEXCOORDn at location n,
//   COLORn at 8 + n), so that both sides meet whoever compiled them;
// - SV_Target1 becomes the second source (location 0, index 1) of dual-source blending;
// - descriptor sets and the semantic decorations are dropped;
// - constant buffers of HLSL text get HLSL's member offsets;
// - a texture sampled through several samplers is bound again on further units (see
//   TextureBinding);
// - storage images take the format of the image bound to them (see specialise).
#include "platform/gl/shader_compiler.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Gl {

enum class ComponentType { Float, Int, Uint, Other };

struct ShaderInput {
    std::string semantic; // "SV_Position", "TEXCOORD", "COLOR", ... (upper case, index split off)
    unsigned semanticIndex = 0;
    ComponentType type = ComponentType::Other;
    unsigned components = 0;
    int location = -1; // -1 for built-ins
};

struct TextureBinding {
    unsigned binding = 0; // the texture unit; register t<binding> unless it is an alias
    int samplerBinding = -1; // register s<n> it is sampled with, -1 when only loaded
    // The register whose texture this unit shows. A texture sampled through a second sampler is
    // an alias: GL ties one sampler to each unit, so the same texture is bound again on a unit of
    // its own past the shader's registers.
    unsigned source = 0;
};

struct StorageImageBinding {
    unsigned binding = 0; // register u<binding>; also the image unit
    unsigned format = 0; // the SPIR-V image format the module declares
};

// What a storage image unit holds when a shader runs.
struct StorageImageFormat {
    unsigned binding = 0;
    unsigned format = 0; // SPIR-V image format of the bound texture
    unsigned scalarChannel = 0; // the channel that a one-component view reads and writes
};

struct ShaderReflection {
    std::string entryPoint;
    std::vector<ShaderInput> inputs; // in the order of the entry point's interface
    unsigned constantBufferSize = 0; // bytes of the block at binding 0, rounded up to 16
    std::vector<unsigned> constantOffsets; // byte offset of each member of that block, in order
    std::array<unsigned, 3> threadGroupSize{1, 1, 1};
    std::vector<TextureBinding> textures;
    std::vector<StorageImageBinding> storageImages;
    bool dualSource = false;
};

class SpirvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SpirvModule {
public:
    // Throws SpirvError. Constant buffers of HLSL modules are given HLSL's packing.
    SpirvModule(std::vector<std::uint32_t> words, ShaderLanguage language);
    const ShaderReflection& reflection() const { return info_; }
    const std::vector<std::uint32_t>& words() const { return module_; }
    const std::vector<std::uint32_t>& originalWords() const { return original_; }

    // The module with each listed storage image declared in the bound texture's format; GL
    // converts image loads and stores through the declared format, which must match the bound
    // texture's size class. A one-component view (RWTexture2D<float>) of a texture that keeps its
    // value in another channel (masks keep it in alpha) reads and writes that channel.
    std::vector<std::uint32_t> specialise(const std::vector<StorageImageFormat>& imageFormats) const;

private:
    std::vector<std::uint32_t> original_;
    std::vector<std::uint32_t> module_;
    ShaderReflection info_;
};

// SPIR-V image formats used for storage images.
namespace ImageFormat {
constexpr unsigned Rgba32f = 1, Rgba16f = 2, R32f = 3, Rgba8 = 4, Rgba16 = 10, Rgba16Snorm = 16;
} // namespace ImageFormat

} // namespace Gl
