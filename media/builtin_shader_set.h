#pragma once
// The built-in shaders that work on whole images: 26 image pixel shaders, the quads with their
// vertex shaders, a shared 16-byte constant buffer and three pixel compute shaders. Effects name
// the image shaders by their index (see ImageShader). The sources are the GLSL files of shaders/.
//
// And the 3D object group: the shaders that draw textured or coloured quads in a camera's space
// (the vertex lists bind them as three sets), the lighting pass and the transparency resolve, the
// shared quad buffers of the vertex lists and the object constant buffer.
#include "media/constant_buffer_common.h"
#include "media/object_constants.h"
#include "media/shader.h"
#include "media/vertex_buffer_common.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Shader {

enum ImageShader : std::size_t {
    YuvToRgb = 0,
    RgbToYuv = 1,
    Copy = 2,
    Fill = 3,
    White = 4,
    OffsetCopy = 5,
    OffsetCopyClamped = 6,
    TwoSources = 7,
    TintAlpha = 8,
    Opacity = 9,
    OffsetOpacity = 10,
    Sample = 11,
    Premultiply = 12,
    StraightAlpha = 13,
    Opaque = 14,
    ValidPremultiplied = 15,
    Saturate = 16,
    ReduceHorizontal = 17,
    ReduceVertical = 18,
    Resample = 19,
    BrightPass = 20,
    ToExponential = 21,
    FromExponential = 22,
    LuminanceMatte = 23,
    Blend = 24,
    BlendOffset = 25,
};

// The object pixel shaders. Flat: no depth. Depth: the per-pixel depth test with one layer of
// transparency in the frame's helper images. Normal: depth plus the normals for the lighting pass.
enum ObjectPixelShader : std::size_t {
    ObjectTextured = 0,
    ObjectTexturedDepth = 1,
    ObjectTexturedNormal = 2,
    ObjectLighting = 3,
    ObjectResolve = 4,
    ObjectColor = 5,
    ObjectColorDepth = 6,
    ObjectColorNormal = 7,
    // Flat textured draws that know every pixel's footprint: one filtered sample, or the grid of
    // the object block's drawGrid.
    ObjectTexturedOneSample = 8,
    ObjectTexturedKnownGrid = 9,
    // The same draws reading each pixel's colour from the colours sampled before (see the keep
    // forms below).
    ObjectTexturedSampled = 10,
    // The flat textured draws of the pieces of a cut picture (with VertexPieces): per-pixel
    // footprints, one filtered sample, or the known grid.
    ObjectPieces = 11,
    ObjectPiecesOneSample = 12,
    ObjectPiecesKnownGrid = 13,
    // The flat textured forms for the normal blend alone: without the other modes' code, which the
    // software rasteriser would run under a mask for every pixel.
    ObjectTexturedOver = 14,
    ObjectTexturedOneSampleOver = 15,
    ObjectTexturedKnownGridOver = 16,
    // The flat textured draws, per-pixel footprints or the known grid, that store each pixel's
    // colour in the kept-colours image (at image unit 1) instead of drawing it.
    ObjectTexturedKeep = 17,
    ObjectTexturedKnownGridKeep = 18,
    // The known-grid forms for a grid of 2 x 2 samples, the grid of most draws made smaller (to
    // between about a third and 95 % of the image's size), and of 3 x 3 (to a fifth to a third),
    // with the loop unrolled.
    ObjectTexturedGridTwo = 19,
    ObjectTexturedGridTwoOver = 20,
    ObjectTexturedGridThree = 21,
    ObjectTexturedGridThreeOver = 22,
    // The pieces' draw for a grid of 2 x 2 samples.
    ObjectPiecesGridTwo = 23,
    // The flat draws in the object's own pixel grid with the normal blend (see
    // Shader::ObjectConstant::ownMap): the known grid, and the grids of 2 x 2 and 3 x 3 unrolled.
    ObjectOwnGrid = 24,
    ObjectOwnGridTwo = 25,
    ObjectOwnGridThree = 26,
};

// The object vertex shaders; 0 and 1, and 3 and 4, compute the same.
enum ObjectVertexShader : std::size_t {
    VertexTextured = 0,
    VertexTexturedDepth = 1,
    VertexTexturedNormal = 2,
    VertexColor = 3,
    VertexColorDepth = 4,
    VertexColorNormal = 5,
    VertexLighting = 6,
    VertexPieces = 7,
    // The flat draws in the object's own pixel grid: the block's grid values as flat outputs.
    VertexOwnGrid = 8,
};

enum ComputePixelShader : std::size_t {
    PutPixel = 0,
    CopyPixel = 1,
    CopyPixelFrom = 2,
};

// The constant blocks of the image shaders (std140). Each fits the shared 16-byte buffer; shaders
// 0 and 1 take the 80-byte YUV conversion block of Media::YUVformat instead.
struct ColorConstants { // 3, 8
    float color[4];
};
struct OffsetConstants { // 5, 6
    std::int32_t offset[2];
};
struct OpacityConstants { // 9
    float alpha;
};
struct OffsetOpacityConstants { // 10
    float alpha;
    std::int32_t padding;
    std::int32_t offset[2];
};
struct ReductionConstants { // 17, 18
    std::int32_t step;
    std::int32_t offset;
};
struct ResampleConstants { // 19
    float inverseRatio[2];
};
struct BrightPassConstants { // 20
    float threshold;
    float ratio;
    float limit;
};
struct ExponentConstants { // 21 (base), 22 (baseInverse)
    float base;
};
struct LuminanceMatteConstants { // 23
    float limitMin;
    float limitMax;
    float scale[2];
};
struct BlendConstants { // 24, 25
    std::int32_t blend;
    float alpha;
    std::int32_t offset[2];
};
static_assert(offsetof(OffsetOpacityConstants, offset) == 8 && sizeof(OffsetOpacityConstants) == 16);
static_assert(offsetof(LuminanceMatteConstants, scale) == 8 && sizeof(LuminanceMatteConstants) == 16);
static_assert(offsetof(BlendConstants, offset) == 8 && sizeof(BlendConstants) == 16);

// The constant blocks of the compute shaders, bound by the caller at slot 0.
struct PutPixelConstants { // 0
    float color[4];
    std::int32_t pos[2];
    std::int32_t blend;
    std::int32_t padding;
};
struct CopyPixelConstants { // 1, 2
    std::int32_t dstPos[2];
    std::int32_t srcPos[2];
    std::int32_t blend;
    std::int32_t padding[3];
};
static_assert(offsetof(PutPixelConstants, pos) == 16 && offsetof(PutPixelConstants, blend) == 24);
static_assert(sizeof(PutPixelConstants) == 32 && sizeof(CopyPixelConstants) == 32);
static_assert(offsetof(CopyPixelConstants, srcPos) == 8 && offsetof(CopyPixelConstants, blend) == 16);

class BuiltinShaderSet {
public:
    static constexpr std::size_t imageShaderCount = 26;
    static constexpr std::size_t computeShaderCount = 3;
    static constexpr std::size_t objectPixelShaderCount = 27;
    static constexpr std::size_t objectVertexShaderCount = 9;

    // Every shader is compiled and loaded when first used (the fragment-interlock forms, which
    // decide how object quads are drawn, at once).
    explicit BuiltinShaderSet(Media::Direct3DService& service = Media::Direct3DService::get());
    BuiltinShaderSet(const BuiltinShaderSet&) = delete;
    BuiltinShaderSet& operator=(const BuiltinShaderSet&) = delete;

    Media::PixelShader& image(std::size_t index) { return *imageShaders_.at(index); }
    Media::ComputeShader& compute(std::size_t index) { return *computeShaders_.at(index); }
    // Image shader 0 for the GPU form of YUY2 pictures, whose texels hold pixel pairs.
    Media::PixelShader& packedYuvToRgb() { return *packedYuv_; }

    Media::VertexShader& positionVertexShader;
    Media::VertexShader& texturedVertexShader;
    Media::VertexBufferCommon& positionQuad;
    Media::VertexBufferCommon& texturedQuad;

    // The shared scratch buffer of the small parameter blocks and its CPU copy.
    Media::ConstantBufferCommon constantBuffer;
    std::array<std::uint32_t, 4> constants{};

    // Copies the block into the CPU copy, uploads it and binds the buffer at pixel-shader slot 0.
    template <typename Block>
    void setConstants(const Block& block) {
        static_assert(sizeof(Block) <= sizeof(constants), "the shared constant buffer holds 16 bytes");
        constants.fill(0);
        std::memcpy(constants.data(), &block, sizeof(Block));
        uploadConstants();
    }
    void uploadConstants();

    // The 3D object group.
    Media::PixelShader& objectPixel(std::size_t index) { return *objectPixelShaders_.at(index); }
    Media::VertexShader& objectVertex(std::size_t index) { return *objectVertexShaders_.at(index); }
    // The one-quad buffers of the vertex lists (four vertices of 28 and of 40 bytes, a strip),
    // refreshed from their CPU copies for every single-quad draw.
    Media::VertexBufferCommon objectQuad{28, 4, Media::PrimitiveTopology::TriangleStrip};
    Media::VertexBufferCommon objectNormalQuad{40, 4, Media::PrimitiveTopology::TriangleStrip};
    // The object block (Shader::ObjectConstant), read by the object vertex and pixel shaders.
    Media::ConstantBufferCommon objectConstantBuffer;
    // Uploads the block and binds it at uniform binding 0.
    void uploadObjectConstants(const ObjectConstant& block);
    // True when the depth and normal shaders keep the fragments of one pixel in draw order
    // themselves (fragment interlock); otherwise overlapping quads must go in separate draws.
    bool orderedObjects() const { return orderedObjects_; }
    // The GLSL of an object pixel shader compiled to SPIR-V, with or without fragment interlock.
    static const Media::ShaderBytecode& compileObjectPixel(std::size_t index, bool ordered);

private:
    Media::Direct3DService& service_;
    std::array<std::unique_ptr<Media::PixelShader>, imageShaderCount> imageShaders_;
    std::unique_ptr<Media::PixelShader> packedYuv_;
    std::array<std::unique_ptr<Media::ComputeShader>, computeShaderCount> computeShaders_;
    std::array<std::unique_ptr<Media::PixelShader>, objectPixelShaderCount> objectPixelShaders_;
    std::array<std::unique_ptr<Media::VertexShader>, objectVertexShaderCount> objectVertexShaders_;
    bool orderedObjects_ = false;

    void loadObjectShaders();
    bool loadOrderedObjectShaders();
};

} // namespace Shader
