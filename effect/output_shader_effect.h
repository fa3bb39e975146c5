#pragma once
// The drawing base of the output stages (standard, basic and particle outputs, camera control,
// scene change, image loop, off-screen drawing): it places an object's image in the frame, flat,
// through the default view, under a camera, or lit, and runs the camera's resolve and lighting
// passes. It takes the GPU service, the shared state lists and the built-in shaders when it is
// built; an effect built without them (no GPU, as in tools and tests that only read parameters)
// raises when it is asked to draw.
#include "effect/effect_context.h"
#include "effect/effect_matrix.h"
#include "effect/piece_output.h"
#include "effect/placement_services.h"
#include "media/object_constants.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Media {
class DrawResources;
class Direct3DService;
class PieceTextures;
class ImageBuffer;
class RenderBuffer;
class ResourceBuffer;
class SamplerState;
class TextureImage;
class VertexList;
struct VertexBufferCommon;
} // namespace Media

namespace Effect {

class OutputShaderEffect {
public:
    // Draws an object into the frame: flat through the default view, under its group's view, under
    // a camera with depth and transparency, or lit by the frame's lights. Object worker, under the
    // GPU lock.
    void drawObject3D(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image);
    // What a flat draw of the image (no camera, group, vertex list or blend mode, into a single-
    // sampled target) samples at each pixel depends on, as a text: the transform, the sampler,
    // the culling and the sizes. None for any other draw.
    std::optional<std::string> sampledDrawKey(EffectContext& context, Media::RenderBuffer& target,
                                              const Media::ResourceBuffer& image);
    // For a draw that has a sampled-draw key: the colours drawObject3D's shader samples at each
    // pixel of the target before opacity and blending, in a float image of the pixels the draw can
    // cover (within the target); the target itself is left as it was.
    std::unique_ptr<Media::RenderBuffer> sampleObjectColours(EffectContext& context, Media::RenderBuffer& target,
                                                             Media::ResourceBuffer& image);
    // The draw of drawObject3D taking each pixel's colour from the colours sampled for the same
    // draw: the same bytes, without sampling the image again for a placement that stays.
    void drawObjectSampled(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image,
                           Media::RenderBuffer& colours);
    // For an upright flat draw that drawObject3D makes in the object's own pixel grid (see
    // OwnGrid): what its sampled colours depend on besides the image, which a whole-pixel move of
    // the object leaves as it is; none for any other draw. Such a draw's sampled-draw key is this
    // key, and its sampled colours are those of the object's own grid.
    std::optional<std::string> ownGridKey(EffectContext& context, Media::RenderBuffer& target,
                                          const Media::ResourceBuffer& image);
    // What a flat draw of the image by drawObject3D (or drawObjectSampled, the same bytes) leaves
    // over a given frame depends on, as a text: the transform, the sampler, the culling, the
    // sizes, the image's format, the opacity and the blend. None for any other draw.
    std::optional<std::string> flatDrawKey(EffectContext& context, Media::RenderBuffer& target,
                                           const Media::ResourceBuffer& image);
    // The draws of drawObject3D for the pieces of a cut picture, each under the context's placement
    // moved by its offset and with its object index, in one draw: only where every piece would be
    // drawn flat (no camera or vertex list) with the normal blend and the same opacity, sampler,
    // culling and footprint form; false, with nothing drawn, otherwise.
    bool drawPieces(EffectContext& context, Media::RenderBuffer& target, Media::PieceTextures& pieces,
                    std::span<const PiecePlacement> placements);
    // Draws the image flat at its whole-pixel offset (drawing off-screen): no rotation, zoom,
    // camera or group.
    void drawObject2D(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image);
    // Draws an image under a placement into a work image (script render targets); blend modes 20
    // and above replace what lies beneath.
    void drawBuffer(const PlacementServices& placements, const ObjectTransformContext& placement,
                    Media::ResourceBuffer& target, Media::ResourceBuffer& source, Media::VertexList* vertexList);
    // Draws the object under its camera or group view, fully opaque, into a work image.
    void drawWithCamera(EffectContext& context, Media::ResourceBuffer& target, Media::ResourceBuffer& image);
    // The draw of the scene-change transitions: with `blend` false the image replaces what lies
    // beneath.
    void drawTransition(const PlacementServices& placements, const ObjectTransformContext& placement,
                        Media::RenderBuffer& target, Media::ResourceBuffer& image, bool blend);

    // The camera control's passes after the objects under it were drawn into the frame: the
    // transparency layer resolved over the frame, and the frame lit by its first 8 lights. The
    // corners are the view rays of the frame's top-left, top-right, bottom-right and bottom-left.
    void setCameraRenderState(Media::RenderBuffer& target);
    void setCameraConstants(Media::RenderBuffer& target, const std::array<Vector3, 4>& corners);

    // The state operations the draws share.
    // Sampler 0 (the given one, else the shared sampler 1 with a vertex list and 0 without),
    // blend state 0, rasterizer 1 when back faces are hidden, else 0.
    void setRenderState(const Media::SamplerState* sampler, bool hideBackFace, bool hasVertexList);
    void uploadConstants(const Shader::ObjectConstant& block);
    // The target with its depth, transparency and transparency-depth images as storage images.
    void setShaderResources(Media::RenderBuffer& target);
    // Binds the image (when given), lets the list draw itself, then unbinds images and targets.
    void drawQuad(Media::ResourceBuffer* image, Media::VertexList& vertexList);
    // Leaves the frame unbound: later draws bind their own targets.
    static void unbindRenderTargets();

    // The light block the lighting pass reads: the first 8 lights, and the ambient colour.
    static Shader::LightConstant makeLightConstant(const std::vector<Media::LightRecord>& lights);
    // The object block of a draw: transposed transform, alpha and blend mode.
    static Shader::ObjectConstant makeObjectConstant(const Matrix4& transform, float alpha, int blendMode);
    // The footprint grid of the object shaders (Shader::ObjectConstant::drawGrid) for a flat draw
    // whose every pixel spans `footprint` texels of an image of `size` texels per axis: the grid
    // each pixel would work out itself, or {0, 0} (each pixel measures it) when the pixels' own
    // measures, a little off by rounding, could fall on either side of a step of the grid.
    static std::array<int, 2> drawGridOf(const std::array<double, 2>& footprint, const std::array<int, 2>& size);
    // The pixels x0 <= x < x1, y0 <= y < y1 of a width x height target (as {x0, y0, x1, y1}) on
    // which every sample of a flat draw's footprint grid reads texels of the image alone, both
    // taps of its filter inside the image, with room for the rounding of the coordinates: the
    // image's texels `size` span the target's x from `left` to `right` and y from `top` to
    // `bottom` (upright, not mirrored). Empty (x0 >= x1 or y0 >= y1) when there are none.
    static std::array<int, 4> insideTaps(double left, double right, double top, double bottom,
                                         const std::array<int, 2>& size, const std::array<int, 2>& grid,
                                         const std::array<int, 2>& target);

protected:
    OutputShaderEffect();
    ~OutputShaderEffect();
    OutputShaderEffect(const OutputShaderEffect&) = delete;
    OutputShaderEffect& operator=(const OutputShaderEffect&) = delete;

private:
    // How the context's object is placed: its placement, world matrix, governing controls and
    // the view it is seen through on the target.
    struct ObjectView {
        ObjectTransformContext placement;
        Matrix4 world;
        ControlFacts controls;
        Matrix4 viewProjection;
    };
    ObjectView objectView(EffectContext& context, const Media::TextureImage& target);
    // The draw of kept colours over the region on the GPU, with the draw's opacity and the normal blend.
    void drawColoursOnGpu(Media::RenderBuffer& target, Media::VertexList& quad, const Matrix4& transform,
                          const ObjectTransformContext& placement, const std::array<int, 4>& region,
                          Media::RenderBuffer& colours);
    // The flat draw of the image's own quad, upright, with the default sampler and a known footprint
    // grid of more than one sample, made as several scissored draws of the same quad: the pixels
    // whose every sample falls a margin inside the image through the clamping sampler, which there
    // reads the same texels with the same weights as the border sampler without its per-texel
    // tests, and the pixels around them through the border sampler. False, with nothing drawn, for
    // any other draw and when the inside is small. The target and the shaders are bound.
    bool drawInsideClamped(Media::RenderBuffer& target, Media::ResourceBuffer& image, Media::VertexList& quad,
                           const Matrix4& transform, const std::array<std::int32_t, 2>& grid);
    // An upright, unmirrored flat draw of the image's own quad with the normal blend whose pixels
    // each span more than a texel is made in the object's own pixel grid: its left and top edges
    // at their sub-pixel phase and its size, both rounded to phaseSteps, over whole pixels from a
    // whole-pixel origin. Each pixel's texture coordinate and footprint follow from its place in
    // that grid alone, not from where the object lies on the frame, so a whole-pixel move leaves
    // every pixel's colour as it was, and the colours sampled once into a work image of the grid
    // (kept) stand for the draw wherever it moves by whole pixels.
    struct OwnGrid {
        std::array<int, 2> origin{}; // the frame's pixel at the grid's pixel (0, 0)
        std::array<int, 2> size{}; // the grid's pixels that the object can cover
        std::array<std::int32_t, 2> grid{};
        std::array<float, 4> map{}; // see Shader::ObjectConstant::ownMap
        std::array<float, 4> cover{}; // see Shader::ObjectConstant::ownCover
        float alpha = 1;
        const Media::SamplerState* sampler = nullptr;
        bool hideBackFace = false;
        std::string key; // what the work image depends on besides the image
    };
    static constexpr double phaseSteps = 1024;
    // With `copy`, for the camera copy: fully opaque, both faces, whatever the blend mode.
    std::optional<OwnGrid> ownGrid(EffectContext& context, const Media::TextureImage& target,
                                   const Media::ResourceBuffer& image, bool copy = false);
    // The same for the image's own quad of `size` texels under the transform onto a target of
    // `target` pixels, leaving out the placement's part (opacity, sampler, culling, format).
    static std::optional<OwnGrid> ownGridOf(const Matrix4& transform, const std::array<int, 2>& target,
                                            const std::array<int, 2>& size);
    // The draw into the target with the grid's pixel (0, 0) at `origin`, with the opacity and the
    // normal blend, or, with `replace`, leaving each drawn pixel's colour as it is.
    void drawOwnGrid(Media::TextureImage& target, Media::ResourceBuffer& image, const OwnGrid& draw,
                     const std::array<int, 2>& origin, float alpha, bool replace);
    // The same on the processor, with the same bytes, when the frame and the image are held there
    // and the form is one the processor makes; false, with nothing drawn, otherwise.
    bool drawOwnGridOnProcessor(Media::TextureImage& target, Media::ResourceBuffer& image, const OwnGrid& draw,
                                const std::array<int, 2>& origin, float alpha);
    // The work image of the draw (drawOwnGrid at its origin): its pixels' colours before opacity,
    // zero where it covers none.
    std::unique_ptr<Media::RenderBuffer> sampleOwnGrid(const OwnGrid& draw, Media::ResourceBuffer& image);
    // The work image laid over the frame at the draw's origin with its opacity and the normal blend.
    void placeOwnGrid(Media::TextureImage& target, Media::RenderBuffer& colours, const OwnGrid& draw);
    // The same on the processor, with the same bytes, when the frame is held there (the colours are
    // read back unless they are held there too); false, with nothing drawn, otherwise.
    bool layOwnGridOnProcessor(Media::RenderBuffer& target, Media::RenderBuffer& colours, const OwnGrid& draw);
    // A flat draw's placement, transform and the key of what it samples (see sampledDrawKey);
    // none for any other draw.
    struct FlatDraw {
        ObjectTransformContext placement;
        Matrix4 transform;
        std::string key;
    };
    std::optional<FlatDraw> flatDraw(EffectContext& context, Media::RenderBuffer& target,
                                     const Media::ResourceBuffer& image, const char* place);
    // The resources, raising when the effect was built without them.
    Media::DrawResources& resources(const char* place);
    // The world matrix of the context's placement, turned towards the camera for orientation 3
    // (which also ends the object's anchors).
    Matrix4 orientedWorldMatrix(EffectContext& context, const ObjectTransformContext& placement);
    Media::VertexList& quadFor(EffectContext* context, const Media::ResourceBuffer& image);

    Media::Direct3DService* service_ = nullptr;
    Media::DrawResources* resources_ = nullptr;
    // The lighting pass's full-frame quad, made on first use.
    std::unique_ptr<Media::VertexBufferCommon> lightingQuad_;
};

} // namespace Effect
