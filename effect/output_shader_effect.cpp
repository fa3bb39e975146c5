#include "effect/output_shader_effect.h"

#include "effect/placement_services.h"
#include "foundation/exception.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/piece_textures.h"
#include "media/processor_draw.h"
#include "media/processor_sample.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace Effect {
namespace {

// Indexes of the shared state lists.
constexpr std::size_t defaultSampler = 0;
constexpr std::size_t vertexListSampler = 1;
constexpr std::size_t clampedSampler = 1; // linear, edges clamped
constexpr std::size_t normalBlend = 0;
constexpr std::size_t replaceBlend = 3;
constexpr std::size_t lightingBlend = 10;
constexpr std::size_t solidRasterizer = 0;
constexpr std::size_t cullingRasterizer = 1;

// Modes from 20 on are the script keys of the buffer draw; the frame draw takes them as normal.
int frameBlendMode(int mode) { return mode >= 20 ? 0 : std::clamp(mode, 0, 23); }

// The flat textured form for a draw's footprint grid (none: each pixel measures its own) and blend.
std::size_t flatTexturedForm(const std::array<std::int32_t, 2>& grid, int blend) {
    const bool normal = blend == 0;
    if (grid[0] == 0) return normal ? Shader::ObjectTexturedOver : Shader::ObjectTextured;
    if (grid == std::array<std::int32_t, 2>{1, 1})
        return normal ? Shader::ObjectTexturedOneSampleOver : Shader::ObjectTexturedOneSample;
    if (grid == std::array<std::int32_t, 2>{2, 2})
        return normal ? Shader::ObjectTexturedGridTwoOver : Shader::ObjectTexturedGridTwo;
    if (grid == std::array<std::int32_t, 2>{3, 3})
        return normal ? Shader::ObjectTexturedGridThreeOver : Shader::ObjectTexturedGridThree;
    return normal ? Shader::ObjectTexturedKnownGridOver : Shader::ObjectTexturedKnownGrid;
}

// Direct3D's unbinding of the render targets: later draws bind their own.
void unbindTargets() { Media::Direct3DService::get().unbindRenderTargets(); }

// The world matrix with its rotation and scale part followed by `rotation`, about the object's
// position: A x R x Translate(position) x the group's world, where world = A x Translate(position)
// x the group's world.
Matrix4 rotatedWorld(const PlacementServices& placements, const ObjectTransformContext& placement, const Matrix4& world,
                     const Matrix4& rotation) {
    ObjectTransformContext atOrigin = placement;
    atOrigin.x = atOrigin.y = atOrigin.z = 0;
    const Matrix4 local = placements.getObjectLocalMatrix(placement);
    Matrix4 turned = multiply(multiply(placements.getObjectLocalMatrix(atOrigin), rotation),
                              Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, placement.x, placement.y, placement.z, 1});
    // The group's part of the world matrix, when it has one.
    Matrix4 localInverse;
    if (world != local && invert(local, localInverse)) turned = multiply(turned, multiply(localInverse, world));
    return turned;
}

// Calls f(x, y, z) for every vertex of the list, whichever of the four vertex kinds it holds.
template <typename F>
void forEachPosition(const Media::VertexList& list, F&& f) {
    const auto visit = [&](const auto* kind) {
        if (!kind) return false;
        for (const auto& vertex : kind->vertices) f(vertex.x, vertex.y, vertex.z);
        return true;
    };
    visit(dynamic_cast<const Media::VertexListQuadPosUv*>(&list)) ||
        visit(dynamic_cast<const Media::VertexListQuadPosColor*>(&list)) ||
        visit(dynamic_cast<const Media::VertexListQuadPosUvNorm*>(&list)) ||
        visit(dynamic_cast<const Media::VertexListQuadPosColorNorm*>(&list));
}

// The pixels of a width x height target that the list's quads can cover through the transform,
// with a pixel to spare on each side; none when a corner lies behind the eye.
std::optional<std::array<int, 4>> coveredRegion(const Media::VertexList& list, const Matrix4& transform, int width,
                                                int height) {
    if (list.isEmpty()) return std::nullopt;
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    bool behind = false;
    forEachPosition(list, [&](float vx, float vy, float vz) {
        const Vector4 clip = transformPoint(vx, vy, vz, 1, transform);
        if (!(clip[3] > 0)) {
            behind = true;
            return;
        }
        const float x = (clip[0] / clip[3] + 1) * 0.5f * width, y = (1 - clip[1] / clip[3]) * 0.5f * height;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    });
    if (behind || !(left <= right)) return std::nullopt;
    const auto whole = [](float value) { return static_cast<int>(std::clamp(value, -1e6f, 1e6f)); };
    const int x0 = whole(std::floor(left)) - 1, y0 = whole(std::floor(top)) - 1;
    return std::array<int, 4>{x0, y0, whole(std::ceil(right)) + 1 - x0, whole(std::ceil(bottom)) + 1 - y0};
}

// The pixels of the target whose colours a sampled draw keeps: those it can cover, within the
// target (the whole target when they are not known; one pixel when none is on it).
std::array<int, 4> keptRegion(const Media::VertexList& list, const Matrix4& transform, int width, int height) {
    const auto covered = coveredRegion(list, transform, width, height);
    if (!covered) return {0, 0, width, height};
    const auto [x, y, w, h] = *covered;
    const int left = std::clamp(x, 0, width), top = std::clamp(y, 0, height);
    const int right = std::clamp(x + w, 0, width), bottom = std::clamp(y + h, 0, height);
    if (right <= left || bottom <= top) return {0, 0, 1, 1};
    return {left, top, right - left, bottom - top};
}

// Leaves the target as it is: the draw that keeps colours writes them to its storage image only.
const Media::BlendState& keepsTarget() {
    static const Media::BlendState state{.writeMask = {false, false, false, false}};
    return state;
}

// The texels one pixel's step spans on each of the image's axes (|du/dx| + |du/dy|, the same for
// v) when the quad draws the image flat: its depth in clip space the same at every corner and a
// parallelogram, so the mapping from the target's pixels to the image's texels is affine and the
// span the same for every pixel.
std::optional<std::array<double, 2>> flatFootprint(std::span<const Media::XYZ_UV> quad, const Matrix4& transform,
                                                   int width, int height, std::array<double, 2> imageSize) {
    if (quad.size() != 4) return std::nullopt;
    std::array<std::array<double, 4>, 4> corners{}; // x, y on the target; u, v in texels
    float w = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& vertex = quad[i];
        const Vector4 clip = transformPoint(vertex.x, vertex.y, vertex.z, 1, transform);
        if (!(clip[3] > 0) || (i > 0 && clip[3] != w)) return std::nullopt;
        w = clip[3];
        corners[i] = {(double(clip[0]) / clip[3] + 1) * 0.5 * width, (1 - double(clip[1]) / clip[3]) * 0.5 * height,
                      double(vertex.u) * imageSize[0], double(vertex.v) * imageSize[1]};
    }
    // One mapping for both triangles: the quad is a parallelogram on the target and in the image
    // (a script's quad may be any four corners, whose halves then map apart).
    for (std::size_t axis = 0; axis < 4; ++axis)
        if (!(std::abs(corners[0][axis] + corners[2][axis] - corners[1][axis] - corners[3][axis]) < 1e-3))
            return std::nullopt;
    // Two edges from the first corner, on the target (e) and in the image (t).
    const auto edge = [&](std::size_t to, std::size_t axis) { return corners[to][axis] - corners[0][axis]; };
    const double e1x = edge(1, 0), e1y = edge(1, 1), e2x = edge(3, 0), e2y = edge(3, 1);
    const double t1u = edge(1, 2), t1v = edge(1, 3), t2u = edge(3, 2), t2v = edge(3, 3);
    const double det = e1x * e2y - e2x * e1y;
    if (!(std::abs(det) > 1e-6)) return std::nullopt;
    // Texels per pixel: the image's edges times the inverse of the target's.
    const double dudx = (t1u * e2y - t2u * e1y) / det, dudy = (t2u * e1x - t1u * e2x) / det;
    const double dvdx = (t1v * e2y - t2v * e1y) / det, dvdy = (t2v * e1x - t1v * e2x) / det;
    const std::array<double, 2> span{std::abs(dudx) + std::abs(dudy), std::abs(dvdx) + std::abs(dvdy)};
    if (!std::isfinite(span[0]) || !std::isfinite(span[1])) return std::nullopt;
    return span;
}

// The footprint grid of the list's flat draw of the whole image into the target (see drawGridOf),
// when the draw is flat.
std::optional<std::array<int, 2>> flatDrawGrid(const Media::VertexList& list, const Matrix4& transform,
                                               const Media::TextureImage& target, const Media::TextureImage& image) {
    const auto footprint = flatFootprint(static_cast<const Media::VertexListQuadPosUv&>(list).vertices, transform,
                                         static_cast<int>(target.width), static_cast<int>(target.height),
                                         {double(image.width), double(image.height)});
    if (!footprint) return std::nullopt;
    return OutputShaderEffect::drawGridOf(*footprint, {static_cast<int>(image.width), static_cast<int>(image.height)});
}

// The same for a textured list of many quads (the particles): the grid every quad takes, when
// each is drawn flat and all take the same known grid; none otherwise, and for other lists.
std::optional<std::array<int, 2>> listDrawGrid(const Media::VertexList& list, const Matrix4& transform,
                                               const Media::TextureImage& target, const Media::TextureImage& image) {
    const auto* quads = dynamic_cast<const Media::VertexListQuadPosUv*>(&list);
    if (!quads || quads->vertices.empty() || quads->vertices.size() % 4 != 0) return std::nullopt;
    const std::array<int, 2> size{static_cast<int>(image.width), static_cast<int>(image.height)};
    std::optional<std::array<int, 2>> shared;
    for (std::size_t first = 0; first < quads->vertices.size(); first += 4) {
        const auto footprint =
            flatFootprint(std::span(quads->vertices).subspan(first, 4), transform, static_cast<int>(target.width),
                          static_cast<int>(target.height), {double(image.width), double(image.height)});
        if (!footprint) return std::nullopt;
        const auto grid = OutputShaderEffect::drawGridOf(*footprint, size);
        if (grid[0] == 0 || (shared && *shared != grid)) return std::nullopt;
        shared = grid;
    }
    return shared;
}

// What lies beneath the pixels a draw covers, in the copy the frame keeps; the whole frame when
// the covered pixels are not known.
Media::ResourceBuffer& copyBeneath(Media::RenderBuffer& target, const std::optional<std::array<int, 4>>& region) {
    if (!region) return target.copyToKeptBuffer();
    return target.copyToKeptBuffer((*region)[0], (*region)[1], (*region)[2], (*region)[3]);
}

// Where the corners of the image's own quad land on a width x height target when the transform
// keeps it flat and upright: the x of its left and right edges and the y of its top and bottom
// edges (either pair reversed when mirrored); none when the quad turns, tilts or lies behind the eye.
std::optional<Media::ProcessorDraw::Placement> uprightEdges(const Media::VertexList& list, const Matrix4& transform,
                                                            int width, int height) {
    const auto& vertices = static_cast<const Media::VertexListQuadPosUv&>(list).vertices;
    if (vertices.size() != 4) return std::nullopt;
    std::array<std::array<double, 2>, 4> at{}; // by the vertex's corner of the image: u + 2v
    float w = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& vertex = vertices[i];
        const Vector4 clip = transformPoint(vertex.x, vertex.y, vertex.z, 1, transform);
        if (!(clip[3] > 0) || (i > 0 && clip[3] != w)) return std::nullopt;
        w = clip[3];
        const bool right = vertex.u == 1.0f, bottom = vertex.v == 1.0f;
        if (!(right || vertex.u == 0.0f) || !(bottom || vertex.v == 0.0f)) return std::nullopt;
        at[(right ? 1 : 0) + (bottom ? 2 : 0)] = {(double(clip[0]) / clip[3] + 1) * 0.5 * width,
                                                  (1 - double(clip[1]) / clip[3]) * 0.5 * height};
    }
    const auto same = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    if (!same(at[0][0], at[2][0]) || !same(at[1][0], at[3][0]) || !same(at[0][1], at[1][1]) ||
        !same(at[2][1], at[3][1]))
        return std::nullopt;
    return Media::ProcessorDraw::Placement{at[0][0], at[1][0], at[0][1], at[2][1]};
}

// The placement's local matrix seen through the default view of the target.
Matrix4 localOnTarget(const PlacementServices& placements, const ObjectTransformContext& placement,
                      const Media::TextureImage& target) {
    return multiply(
        placements.getObjectLocalMatrix(placement),
        placements.getScreenMatrix(placement, static_cast<int>(target.width), static_cast<int>(target.height)));
}

} // namespace

OutputShaderEffect::OutputShaderEffect() {
    if (Media::DrawResources::exists()) {
        service_ = &Media::Direct3DService::get();
        resources_ = &Media::DrawResources::get();
    }
}

OutputShaderEffect::~OutputShaderEffect() = default;

Media::DrawResources& OutputShaderEffect::resources(const char* place) {
    if (!resources_) throw System::buildMessageException(place, "draw resources are not available.");
    return *resources_;
}

// ---- state operations

void OutputShaderEffect::setRenderState(const Media::SamplerState* sampler, bool hideBackFace, bool hasVertexList) {
    auto& shared = resources("Effect::OutputShaderEffect::setRenderState");
    if (!sampler) sampler = shared.samplerStates[hasVertexList ? vertexListSampler : defaultSampler];
    service_->setSampler(0, sampler);
    service_->setBlendState(*shared.blendStates[normalBlend], nullptr);
    service_->setRasterizerState(*shared.rasterizerStates[hideBackFace ? cullingRasterizer : solidRasterizer]);
}

void OutputShaderEffect::uploadConstants(const Shader::ObjectConstant& block) {
    resources("Effect::OutputShaderEffect::uploadConstants").shaders.uploadObjectConstants(block);
}

void OutputShaderEffect::setShaderResources(Media::RenderBuffer& target) {
    resources("Effect::OutputShaderEffect::setShaderResources");
    Media::ResourceBuffer* views[] = {&target.getDepthBuffer(), &target.getTempBuffer(), &target.getDepthBuffer2()};
    service_->setRenderTargetAndUav(target, 3, views);
}

void OutputShaderEffect::drawQuad(Media::ResourceBuffer* image, Media::VertexList& vertexList) {
    resources("Effect::OutputShaderEffect::drawQuad");
    if (image) service_->bindShaderResource(0, image->createShaderResourceView());
    vertexList.draw();
    service_->bindShaderResource(0, {});
    service_->bindShaderResource(1, {});
    unbindTargets();
}

void OutputShaderEffect::unbindRenderTargets() { unbindTargets(); }

Shader::ObjectConstant OutputShaderEffect::makeObjectConstant(const Matrix4& transform, float alpha, int blendMode) {
    Shader::ObjectConstant block;
    // The shaders take dot products with the rows, so the row-vector matrix goes in transposed.
    block.projection = transpose(transform);
    block.alpha = alpha;
    block.blend = blendMode;
    return block;
}

std::array<int, 2> OutputShaderEffect::drawGridOf(const std::array<double, 2>& footprint,
                                                  const std::array<int, 2>& size) {
    constexpr std::array<int, 2> perPixel{0, 0};
    // One filtered sample with room to spare below the shaders' one-sample threshold (1.05).
    constexpr double oneTexel = 1.001;
    if (footprint[0] <= oneTexel && footprint[1] <= oneTexel) return {1, 1};
    // How far a pixel's own measure may stray: the rounding of the interpolated coordinates and
    // of their differences between neighbouring pixels, which grows with the image's size.
    const auto margin = [&](std::size_t axis) { return 0.01 + 4e-6 * std::max(size[axis], 1); };
    const auto near = [](double value, double step, double room) { return std::abs(value - step) < room; };
    if (near(footprint[0], 1.05, margin(0)) || near(footprint[1], 1.05, margin(1))) return perPixel;
    // Under the threshold on both axes every pixel takes the grid of 1 x 1 (not the single
    // sample above, which reads the same through another path): left to the pixels.
    if (footprint[0] < 1.05 && footprint[1] < 1.05) return perPixel;
    std::array<int, 2> grid{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // The shaders' count, int(min(footprint x 0.5 + 1.5, 16)), away from its steps.
        const double count = footprint[axis] * 0.5 + 1.5;
        const double room = margin(axis) * 0.5;
        if (count >= 16 + room) {
            grid[axis] = 16;
            continue;
        }
        if (near(count, std::floor(count), room) || near(count, std::ceil(count), room)) return perPixel;
        grid[axis] = static_cast<int>(count);
    }
    return grid;
}

Media::VertexList& OutputShaderEffect::quadFor(EffectContext* context, const Media::ResourceBuffer& image) {
    if (context && context->vertexList) return *context->vertexList;
    return *Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(image.width),
                                                      static_cast<float>(image.height));
}

Matrix4 OutputShaderEffect::orientedWorldMatrix(EffectContext& context, const ObjectTransformContext& placement) {
    const auto& placements = context.facts.placements("Effect::OutputShaderEffect::drawObject3D");
    const Matrix4 world = placements.getObjectWorldMatrix(placement);
    if (placement.orientation == 0) return world;
    const ControlFacts controls = placements.getControlFacts(placement);
    if (!controls.cameraDirection) return world;
    // Under a camera any orientation ends the object's anchors; 3 also turns it to face the camera.
    context.anchorsDone = true;
    if (placement.orientation != 3) return world;
    // The view's rotation inverted (its transpose) turns the object's axes into the view's.
    const Matrix3 view = lookAtRotation(*controls.cameraDirection, {0, 1, 0});
    const Matrix4 facing{view[0], view[3], view[6], 0, view[1], view[4], view[7], 0,
                         view[2], view[5], view[8], 0, 0,       0,       0,       1};
    return rotatedWorld(placements, placement, world, facing);
}

OutputShaderEffect::ObjectView OutputShaderEffect::objectView(EffectContext& context,
                                                              const Media::TextureImage& target) {
    const auto& placements = context.facts.placements("Effect::OutputShaderEffect::objectView");
    ObjectView view;
    placements.getObjectTransformContext(context, view.placement);
    view.world = orientedWorldMatrix(context, view.placement);
    view.controls = placements.getControlFacts(view.placement);
    // The camera's or the group's view, else the default view of this target.
    view.viewProjection = view.controls.cameraDirection || view.controls.group
                              ? placements.getViewProjectionMatrix(view.placement)
                              : placements.getScreenMatrix(view.placement, static_cast<int>(target.width),
                                                           static_cast<int>(target.height));
    return view;
}

// ---- draws

void OutputShaderEffect::drawObject3D(EffectContext& context, Media::RenderBuffer& target,
                                      Media::ResourceBuffer& image) {
    resources("Effect::OutputShaderEffect::drawObject3D");
    auto lock = service_->lock();
    if (const auto own = ownGrid(context, target, image)) {
        drawOwnGrid(target, image, *own, own->origin, own->alpha, false);
        return;
    }
    const auto [placement, world, controls, viewProjection] = objectView(context, target);
    const bool camera = controls.cameraDirection.has_value();

    const int blendMode = frameBlendMode(placement.blendMode);
    const Matrix4 transform = multiply(world, viewProjection);
    Shader::ObjectConstant block = makeObjectConstant(transform, placement.alpha, blendMode);
    const bool lit = camera && !target.lights.empty();
    if (lit) {
        Matrix4 inverse{};
        if (!invert(world, inverse)) inverse = Matrix4{};
        // Normals turn by the inverse transpose: dot products with the rows of the inverse.
        block.normalWorld = inverse;
        block.shine = placement.gloss;
    }
    // The image's own quad: a vertex list's quads may each map the image their own way.
    auto& quad = quadFor(&context, image);
    if (!camera)
        if (const auto grid = context.vertexList ? listDrawGrid(quad, transform, target, image)
                                                 : flatDrawGrid(quad, transform, target, image))
            block.drawGrid = *grid;
    uploadConstants(block);
    setRenderState(placement.sampler, placement.hideBackFace, context.vertexList != nullptr);

    // The blend modes read what lies beneath from a copy of the frame, which the frame keeps for
    // the next blended draw; only the pixels the object covers need to be current.
    if (blendMode != 0) {
        const auto region =
            coveredRegion(quad, transform, static_cast<int>(target.width), static_cast<int>(target.height));
        service_->bindShaderResource(1, copyBeneath(target, region).createShaderResourceView());
    }
    if (lit) {
        Media::ResourceBuffer* views[] = {&target.getDepthBuffer(), &target.getTempBuffer(), &target.getDepthBuffer2(),
                                          &target.getFloatBuffer(), &target.getFloatBuffer2()};
        service_->setRenderTargetAndUav(target, 5, views);
        quad.bindShaderSet3();
        service_->bindShaderResource(0, image.createShaderResourceView());
        quad.drawWithNormal();
        service_->bindShaderResource(0, {});
        service_->bindShaderResource(1, {});
        unbindTargets();
    } else if (!camera) {
        service_->setRenderTarget(target);
        quad.bindShaderSet1();
        // A draw that knows its pixels' footprint takes the form of the textured shader that
        // measures nothing per pixel; a textured list (the particles' thousands of quads) takes
        // the form for its blend, which for the normal blend leaves out the other modes' code; a
        // coloured list's own shaders stay.
        auto& shaders = resources("Effect::OutputShaderEffect::drawObject3D").shaders;
        const bool texturedList =
            context.vertexList && service_->currentPixelShader == &shaders.objectPixel(Shader::ObjectTextured);
        if (!context.vertexList || block.drawGrid[0] > 0 || texturedList)
            shaders.objectPixel(flatTexturedForm(block.drawGrid, blendMode)).bind();
        if (context.vertexList || placement.sampler ||
            !drawInsideClamped(target, image, quad, transform, block.drawGrid))
            drawQuad(&image, quad);
    } else {
        setShaderResources(target);
        quad.bindShaderSet2();
        drawQuad(&image, quad);
    }
}

std::array<int, 4> OutputShaderEffect::insideTaps(double left, double right, double top, double bottom,
                                                  const std::array<int, 2>& size, const std::array<int, 2>& grid,
                                                  const std::array<int, 2>& target) {
    // The texel coordinate of pixel p's centre, (p + 0.5 - edge) x scale, moves by at most
    // scale x (grid - 1) / (2 grid) to the grid's outer samples; both taps of each lie inside
    // while it stays within [0.5, texels - 0.5).
    constexpr double room = 0.25; // texels, far beyond the interpolated coordinates' rounding
    const auto span = [&](double from, double to, int texels, int count, int pixels) {
        const double scale = texels / (to - from);
        const double reach = double(count - 1) / (2.0 * count);
        const double first = std::ceil(from - 0.5 + (0.5 + room) / scale + reach);
        const double last = std::floor(from - 0.5 + (texels - 0.5 - room) / scale - reach);
        return std::array<int, 2>{static_cast<int>(std::clamp(first, 0.0, double(pixels))),
                                  static_cast<int>(std::clamp(last + 1, 0.0, double(pixels)))};
    };
    if (!(left < right) || !(top < bottom) || grid[0] <= 0 || grid[1] <= 0) return {0, 0, 0, 0};
    const auto [x0, x1] = span(left, right, size[0], grid[0], target[0]);
    const auto [y0, y1] = span(top, bottom, size[1], grid[1], target[1]);
    return {x0, y0, x1, y1};
}

bool OutputShaderEffect::drawInsideClamped(Media::RenderBuffer& target, Media::ResourceBuffer& image,
                                           Media::VertexList& quad, const Matrix4& transform,
                                           const std::array<std::int32_t, 2>& grid) {
    // A single filtered sample a pixel costs too little for the tests to outweigh the extra draws.
    if (grid[0] * grid[1] < 2) return false;
    const int width = static_cast<int>(target.width), height = static_cast<int>(target.height);
    const auto edges = uprightEdges(quad, transform, width, height);
    const auto covered = coveredRegion(quad, transform, width, height);
    if (!edges || !covered) return false;
    // The sampler with clamped edges reads the same texels with the same weights as the border
    // sampler wherever no tap leaves the image.
    const auto [x0, y0, x1, y1] =
        insideTaps(edges->left, edges->right, edges->top, edges->bottom,
                   {static_cast<int>(image.width), static_cast<int>(image.height)}, grid, {width, height});
    // Below some size the extra draws cost more than the tests they save.
    constexpr int least = 64;
    if (x1 - x0 < least || y1 - y0 < least) return false;
    const int left = std::clamp((*covered)[0], 0, width), top = std::clamp((*covered)[1], 0, height);
    const int right = std::clamp((*covered)[0] + (*covered)[2], 0, width);
    const int bottom = std::clamp((*covered)[1] + (*covered)[3], 0, height);
    auto& shared = resources("Effect::OutputShaderEffect::drawInsideClamped");
    const auto* border = service_->samplerAt(0);
    service_->bindShaderResource(0, image.createShaderResourceView());
    // The same quad in every part, so that each pixel is worked out as by a single draw.
    const auto part = [&](int l, int t, int r, int b) {
        if (r <= l || b <= t) return;
        service_->scissorTo(l, t, r - l, b - t);
        quad.draw();
    };
    // Whatever ends the parts, later draws find the whole target and the default sampler.
    struct Restore {
        Media::Direct3DService& service;
        const Media::SamplerState* sampler;
        ~Restore() {
            service.scissorOff();
            service.setSampler(0, sampler);
        }
    } restore{*service_, border};
    service_->setSampler(0, shared.samplerStates[clampedSampler]);
    part(x0, y0, x1, y1);
    service_->setSampler(0, border);
    part(left, top, right, y0);
    part(left, y1, right, bottom);
    part(left, y0, x0, y1);
    part(x1, y0, right, y1);
    service_->bindShaderResource(0, {});
    service_->bindShaderResource(1, {});
    unbindTargets();
    return true;
}

std::optional<OutputShaderEffect::OwnGrid> OutputShaderEffect::ownGrid(EffectContext& context,
                                                                       const Media::TextureImage& target,
                                                                       const Media::ResourceBuffer& image, bool copy) {
    if (context.vertexList || target.samples != 1 || image.width == 0 || image.height == 0) return std::nullopt;
    const auto [placement, world, controls, viewProjection] = objectView(context, target);
    if (controls.cameraDirection || controls.group || (!copy && frameBlendMode(placement.blendMode) != 0))
        return std::nullopt;
    auto draw =
        ownGridOf(multiply(world, viewProjection), {static_cast<int>(target.width), static_cast<int>(target.height)},
                  {static_cast<int>(image.width), static_cast<int>(image.height)});
    if (!draw) return std::nullopt;
    draw->alpha = copy ? 1.0f : placement.alpha;
    draw->sampler = placement.sampler;
    draw->hideBackFace = !copy && placement.hideBackFace;
    draw->key += "," + std::to_string(toNumber(image.format)) + "," +
                 std::to_string(reinterpret_cast<std::uintptr_t>(placement.sampler)) +
                 (placement.hideBackFace ? "h" : "s");
    return draw;
}

std::optional<OutputShaderEffect::OwnGrid> OutputShaderEffect::ownGridOf(const Matrix4& transform,
                                                                         const std::array<int, 2>& target,
                                                                         const std::array<int, 2>& size) {
    const int width = target[0], height = target[1];
    const int iw = size[0], ih = size[1];
    const auto edges =
        uprightEdges(*Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(iw), static_cast<float>(ih)),
                     transform, width, height);
    if (!edges || !(edges->left < edges->right) || !(edges->top < edges->bottom)) return std::nullopt;
    // The edges to whole steps of a pixel, so that the float rounding of the placement's own
    // arithmetic, which differs from place to place, gives the same phase and scale.
    const auto snap = [](double value) { return std::round(value * phaseSteps) / phaseSteps; };
    const double left = snap(edges->left), top = snap(edges->top);
    const double spanX = snap(edges->right - edges->left), spanY = snap(edges->bottom - edges->top);
    if (!(spanX > 0) || !(spanY > 0) || std::abs(left) > 1e6 || std::abs(top) > 1e6) return std::nullopt;
    OwnGrid draw;
    draw.origin = {static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))};
    const double phaseX = left - draw.origin[0], phaseY = top - draw.origin[1];
    const double coverX = std::ceil(phaseX + spanX), coverY = std::ceil(phaseY + spanY);
    // An object far larger than the frame would need a work image of its size when kept; its
    // edges in the grid must stay exact in a float.
    if (coverX * coverY > 4.0 * width * height || coverX > 16384 || coverY > 16384) return std::nullopt;
    draw.size = {static_cast<int>(coverX), static_cast<int>(coverY)};
    // Texels per pixel, and the shaders' grid for that footprint.
    const std::array<double, 2> footprint{iw / spanX, ih / spanY};
    // One filtered sample a pixel costs too little to be worth keeping: such draws stay as they are.
    if (footprint[0] < 1.05 && footprint[1] < 1.05) return std::nullopt;
    for (std::size_t axis = 0; axis < 2; ++axis)
        draw.grid[axis] = static_cast<std::int32_t>(std::min(footprint[axis] * 0.5 + 1.5, 16.0));
    draw.map = {static_cast<float>(1 / spanX), static_cast<float>(1 / spanY), static_cast<float>(-phaseX / spanX),
                static_cast<float>(-phaseY / spanY)};
    draw.cover = {static_cast<float>(phaseX), static_cast<float>(phaseY), static_cast<float>(phaseX + spanX),
                  static_cast<float>(phaseY + spanY)};
    const auto steps = [](double value) { return std::to_string(std::llround(value * phaseSteps)); };
    draw.key = "own:" + std::to_string(iw) + "x" + std::to_string(ih) + "," + steps(phaseX) + "," + steps(phaseY) +
               "," + steps(spanX) + "," + steps(spanY);
    return draw;
}

void OutputShaderEffect::drawOwnGrid(Media::TextureImage& target, Media::ResourceBuffer& image, const OwnGrid& draw,
                                     const std::array<int, 2>& origin, float alpha, bool replace) {
    auto& shared = resources("Effect::OutputShaderEffect::drawOwnGrid");
    auto lock = service_->lock();
    if (!replace && drawOwnGridOnProcessor(target, image, draw, origin, alpha)) return;
    const double width = target.width, height = target.height;
    // A quad of whole pixels over the object's grid at the origin; the shader draws the pixels
    // whose centres lie within the object's edges in that grid.
    auto& quad =
        *Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(draw.size[0]), static_cast<float>(draw.size[1]));
    const auto sx = static_cast<float>(2 / width), sy = static_cast<float>(-2 / height);
    const auto tx = static_cast<float>(2 * (origin[0] + 0.5 * draw.size[0]) / width - 1);
    const auto ty = static_cast<float>(1 - 2 * (origin[1] + 0.5 * draw.size[1]) / height);
    Shader::ObjectConstant block =
        makeObjectConstant(Matrix4{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0, 0, tx, ty, 0, 1}, alpha, 0);
    block.keptOrigin = origin;
    block.drawGrid = draw.grid;
    block.ownMap = draw.map;
    block.ownCover = draw.cover;
    uploadConstants(block);
    setRenderState(draw.sampler, draw.hideBackFace, false);
    if (replace) service_->setBlendState(*shared.blendStates[replaceBlend], nullptr);
    service_->setRenderTarget(target);
    quad.bindShaderSet1();
    shared.shaders.objectVertex(Shader::VertexOwnGrid).bind();
    shared.shaders
        .objectPixel(draw.grid == std::array<std::int32_t, 2>{2, 2}   ? Shader::ObjectOwnGridTwo
                     : draw.grid == std::array<std::int32_t, 2>{3, 3} ? Shader::ObjectOwnGridThree
                                                                      : Shader::ObjectOwnGrid)
        .bind();
    // As drawInsideClamped: where no tap leaves the image, the sampler with clamped edges reads
    // what the border sampler would, with less work a tap; the strips around take the border one.
    const int tw = static_cast<int>(target.width), th = static_cast<int>(target.height);
    const auto [x0, y0, x1, y1] =
        insideTaps(origin[0] + double(draw.cover[0]), origin[0] + double(draw.cover[2]),
                   origin[1] + double(draw.cover[1]), origin[1] + double(draw.cover[3]),
                   {static_cast<int>(image.width), static_cast<int>(image.height)}, draw.grid, {tw, th});
    constexpr int least = 64; // below it the extra draws cost more than the tests they save
    if (draw.sampler || draw.grid[0] * draw.grid[1] < 2 || x1 - x0 < least || y1 - y0 < least) {
        drawQuad(&image, quad);
        return;
    }
    const int left = std::clamp(origin[0], 0, tw), top = std::clamp(origin[1], 0, th);
    const int right = std::clamp(origin[0] + draw.size[0], 0, tw), bottom = std::clamp(origin[1] + draw.size[1], 0, th);
    const auto* border = service_->samplerAt(0);
    service_->bindShaderResource(0, image.createShaderResourceView());
    const auto part = [&](int l, int t, int r, int b) {
        if (r <= l || b <= t) return;
        service_->scissorTo(l, t, r - l, b - t);
        quad.draw();
    };
    struct Restore {
        Media::Direct3DService& service;
        const Media::SamplerState* sampler;
        ~Restore() {
            service.scissorOff();
            service.setSampler(0, sampler);
        }
    } restore{*service_, border};
    service_->setSampler(0, shared.samplerStates[clampedSampler]);
    part(x0, y0, x1, y1);
    service_->setSampler(0, border);
    part(left, top, right, y0);
    part(left, y1, right, bottom);
    part(left, y0, x0, y1);
    part(x1, y0, right, y1);
    service_->bindShaderResource(0, {});
    service_->bindShaderResource(1, {});
    unbindTargets();
}

bool OutputShaderEffect::drawOwnGridOnProcessor(Media::TextureImage& target, Media::ResourceBuffer& image,
                                                const OwnGrid& draw, const std::array<int, 2>& origin, float alpha) {
    constexpr const char* place = "Effect::OutputShaderEffect::drawOwnGridOnProcessor";
    constexpr auto half = Media::DxgiFormat::R16G16B16A16Float;
    // The processor's sampler is the default one's (the border sampler, in whose inside the
    // clamped one's parts read the same).
    if (draw.sampler || draw.hideBackFace || !Media::ProcessorSample::coversGrid(draw.grid) ||
        !Media::ProcessorSample::supported() || target.format != half || image.format != half || target.samples != 1 ||
        !target.heldOnProcessor() || !image.heldOnProcessor())
        return false;
    const Media::ProcessorSample::OwnGrid grid{origin, draw.size, draw.grid, draw.map, draw.cover};
    // Over rows or a clear the frame owes, the draw goes with the rows as they are made.
    if (auto rows = target.rowsToDrawOver()) {
        target.uploadOnFirstUse(Media::ProcessorSample::gridRows(std::move(rows), image.readPixels(place), grid, alpha),
                                place);
        return true;
    }
    auto* pixels = target.pixelsToChange(place);
    if (!pixels) return false;
    Media::ProcessorSample::drawOwnGrid(*pixels, *image.readPixels(place), grid, alpha);
    return true;
}

std::unique_ptr<Media::RenderBuffer> OutputShaderEffect::sampleOwnGrid(const OwnGrid& draw,
                                                                       Media::ResourceBuffer& image) {
    auto& shared = resources("Effect::OutputShaderEffect::sampleOwnGrid");
    auto lock = service_->lock();
    // Float texels hold the sampled colours exactly; a new image is clear, which the pixels
    // outside the object keep.
    auto colours = std::make_unique<Media::RenderBuffer>();
    colours->format = Media::DxgiFormat::R32G32B32A32Float;
    colours->samples = 1;
    colours->createTexture2D(static_cast<std::uint32_t>(draw.size[0]), static_cast<std::uint32_t>(draw.size[1]));
    // The object's grid at the image's origin; each colour times an opacity of 1 replaces the
    // clear texel.
    drawOwnGrid(*colours, image, draw, {0, 0}, 1.0f, true);
    service_->setBlendState(*shared.blendStates[normalBlend], nullptr);
    return colours;
}

void OutputShaderEffect::placeOwnGrid(Media::TextureImage& target, Media::RenderBuffer& colours, const OwnGrid& draw) {
    auto& shared = resources("Effect::OutputShaderEffect::placeOwnGrid");
    auto lock = service_->lock();
    const double width = target.width, height = target.height;
    const int cw = static_cast<int>(colours.width), ch = static_cast<int>(colours.height);
    // A quad of the work image's size, its edges on the frame's pixel edges at the origin.
    auto& quad = *Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(cw), static_cast<float>(ch));
    const auto sx = static_cast<float>(2 / width), sy = static_cast<float>(-2 / height);
    const auto tx = static_cast<float>(2 * (draw.origin[0] + 0.5 * cw) / width - 1);
    const auto ty = static_cast<float>(1 - 2 * (draw.origin[1] + 0.5 * ch) / height);
    Shader::ObjectConstant block =
        makeObjectConstant(Matrix4{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0, 0, tx, ty, 0, 1}, draw.alpha, 0);
    block.keptOrigin = draw.origin;
    uploadConstants(block);
    setRenderState(nullptr, false, false);
    service_->setRenderTarget(target);
    quad.bindShaderSet1();
    shared.shaders.objectPixel(Shader::ObjectTexturedSampled).bind();
    service_->bindShaderResource(0, colours.createShaderResourceView());
    quad.draw();
    service_->bindShaderResource(0, {});
    unbindTargets();
}

bool OutputShaderEffect::layOwnGridOnProcessor(Media::RenderBuffer& target, Media::RenderBuffer& colours,
                                               const OwnGrid& draw) {
    constexpr const char* place = "Effect::OutputShaderEffect::layOwnGridOnProcessor";
    if (!Media::ProcessorDraw::supported() || target.format != Media::DxgiFormat::R16G16B16A16Float ||
        !target.heldOnProcessor())
        return false;
    auto* pixels = target.pixelsToChange(place);
    if (!pixels) return false;
    // The pixels are the work image's rectangle.
    const auto [x, y] = draw.origin;
    const auto covered = Media::ProcessorDraw::covered(x, y, x + double(colours.width), y + double(colours.height),
                                                       target.width, target.height);
    Media::ProcessorDraw::drawColours(*pixels, *colours.readPixels(place), draw.origin, covered, draw.alpha);
    return true;
}

std::optional<OutputShaderEffect::FlatDraw> OutputShaderEffect::flatDraw(EffectContext& context,
                                                                         Media::RenderBuffer& target,
                                                                         const Media::ResourceBuffer& image,
                                                                         const char* place) {
    resources(place);
    if (context.vertexList || target.samples != 1 || image.width == 0 || image.height == 0) return std::nullopt;
    const auto [placement, world, controls, viewProjection] = objectView(context, target);
    if (controls.cameraDirection || controls.group || frameBlendMode(placement.blendMode) != 0) return std::nullopt;
    FlatDraw draw{placement, multiply(world, viewProjection), {}};
    draw.key.assign(sizeof(draw.transform), '\0');
    std::memcpy(draw.key.data(), draw.transform.data(), sizeof(draw.transform));
    draw.key += std::to_string(reinterpret_cast<std::uintptr_t>(placement.sampler));
    draw.key += placement.hideBackFace ? "h" : "s";
    for (const auto size : {target.width, target.height, image.width, image.height})
        draw.key += "," + std::to_string(size);
    return draw;
}

std::optional<std::string> OutputShaderEffect::sampledDrawKey(EffectContext& context, Media::RenderBuffer& target,
                                                              const Media::ResourceBuffer& image) {
    if (auto own = ownGrid(context, target, image)) return std::move(own->key);
    const auto draw = flatDraw(context, target, image, "Effect::OutputShaderEffect::sampledDrawKey");
    if (!draw) return std::nullopt;
    // A draw that reads one filtered sample a pixel costs no more than reading kept colours, which
    // take a float image of the pixels it covers: it draws as usual, unless the frame is held on
    // the processor and the draw is upright there and covers a small part of it (a title, say).
    // The kept colours are then laid on the processor, and the frame need not go up to the
    // rasteriser and back for this draw; over much of the frame they would take more memory than
    // the frame itself.
    auto& quad = quadFor(&context, image);
    const int width = static_cast<int>(target.width), height = static_cast<int>(target.height);
    const auto onProcessor = [&] {
        if (!Media::ProcessorDraw::supported() || target.format != Media::DxgiFormat::R16G16B16A16Float ||
            !target.heldOnProcessor() || draw->placement.sampler || draw->placement.hideBackFace)
            return false;
        const auto edges = uprightEdges(quad, draw->transform, width, height);
        if (!edges) return false;
        const auto pixels = Media::ProcessorDraw::covered(
            std::min(edges->left, edges->right), std::min(edges->top, edges->bottom),
            std::max(edges->left, edges->right), std::max(edges->top, edges->bottom), target.width, target.height);
        return 4 * std::int64_t{pixels.right - pixels.left} * (pixels.bottom - pixels.top) <=
               std::int64_t{width} * height;
    };
    if (flatDrawGrid(quad, draw->transform, target, image) == std::array<int, 2>{1, 1} && !onProcessor())
        return std::nullopt;
    return draw->key;
}

std::unique_ptr<Media::RenderBuffer> OutputShaderEffect::sampleObjectColours(EffectContext& context,
                                                                             Media::RenderBuffer& target,
                                                                             Media::ResourceBuffer& image) {
    const char* place = "Effect::OutputShaderEffect::sampleObjectColours";
    auto& shared = resources(place);
    auto lock = service_->lock();
    if (const auto own = ownGrid(context, target, image)) {
        auto colours = sampleOwnGrid(*own, image);
        // Kept on the processor too, for frames whose draws are made there.
        colours->uploadOnFirstUse(colours->readBack(place), place);
        return colours;
    }
    const auto [placement, world, controls, viewProjection] = objectView(context, target);
    const Matrix4 transform = multiply(world, viewProjection);
    const int width = static_cast<int>(target.width), height = static_cast<int>(target.height);
    auto& quad = quadFor(&context, image);
    const auto region = keptRegion(quad, transform, width, height);
    Shader::ObjectConstant block = makeObjectConstant(transform, 1.0f, 0);
    block.keptOrigin = {region[0], region[1]};
    if (const auto grid = flatDrawGrid(quad, transform, target, image)) block.drawGrid = *grid;
    // Float texels hold the sampled colours exactly. The image covers only the draw's pixels: the
    // draw itself goes to a target of the frame's size, so that every position the rasteriser
    // works out (which depend on where the target's origin lies) is the frame's own, and each
    // pixel stores its colour at its place in the image. That target holds nothing: the frame's
    // pixels are neither read nor written, and a frame held on the processor stays there.
    auto colours = std::make_unique<Media::RenderBuffer>();
    colours->format = Media::DxgiFormat::R32G32B32A32Float;
    colours->samples = 1;
    colours->createTexture2D(static_cast<std::uint32_t>(region[2]), static_cast<std::uint32_t>(region[3]));
    uploadConstants(block);
    setRenderState(placement.sampler, placement.hideBackFace, false);
    service_->setBlendState(keepsTarget(), nullptr);
    service_->setEmptyRenderTarget(target.width, target.height);
    service_->setComputeUnorderedAccessView(1, *colours);
    quad.bindShaderSet1();
    shared.shaders
        .objectPixel(block.drawGrid[0] == 0 ? Shader::ObjectTexturedKeep : Shader::ObjectTexturedKnownGridKeep)
        .bind();
    drawQuad(&image, quad);
    service_->clearComputeUnorderedAccessView(1);
    // Later draws that keep the bound state must not inherit the masked writes.
    service_->setBlendState(*shared.blendStates[normalBlend], nullptr);
    // Kept on the processor too, for frames whose draws are made there.
    colours->uploadOnFirstUse(colours->readBack(place), place);
    return colours;
}

void OutputShaderEffect::drawObjectSampled(EffectContext& context, Media::RenderBuffer& target,
                                           Media::ResourceBuffer& image, Media::RenderBuffer& colours) {
    resources("Effect::OutputShaderEffect::drawObjectSampled");
    auto lock = service_->lock();
    if (const auto own = ownGrid(context, target, image)) {
        if (!(colours.heldOnProcessor() && layOwnGridOnProcessor(target, colours, *own)))
            placeOwnGrid(target, colours, *own);
        return;
    }
    const auto [placement, world, controls, viewProjection] = objectView(context, target);
    const Matrix4 transform = multiply(world, viewProjection);
    auto& quad = quadFor(&context, image);
    const auto region = keptRegion(quad, transform, static_cast<int>(target.width), static_cast<int>(target.height));
    // On the processor where the frame and the colours are there and the quad is upright: its
    // pixels are then the rectangle's.
    if (Media::ProcessorDraw::supported() && target.format == Media::DxgiFormat::R16G16B16A16Float &&
        target.heldOnProcessor() && colours.heldOnProcessor() && !placement.sampler && !placement.hideBackFace) {
        constexpr const char* place = "Effect::OutputShaderEffect::drawObjectSampled";
        const auto edges =
            uprightEdges(quad, transform, static_cast<int>(target.width), static_cast<int>(target.height));
        const auto covered = [&] {
            return Media::ProcessorDraw::covered(
                std::min(edges->left, edges->right), std::min(edges->top, edges->bottom),
                std::max(edges->left, edges->right), std::max(edges->top, edges->bottom), target.width, target.height);
        };
        // Over rows the frame owes, the draw goes with them instead of making the frame whole.
        if (auto rows = edges ? target.rowsOwed() : nullptr) {
            target.uploadOnFirstUse(Media::ProcessorDraw::colourRows(std::move(rows), colours.readPixels(place),
                                                                     {region[0], region[1]}, covered(),
                                                                     placement.alpha),
                                    place);
            return;
        }
        if (auto* pixels = edges ? target.pixelsToChange(place) : nullptr) {
            Media::ProcessorDraw::drawColours(*pixels, *colours.readPixels(place), {region[0], region[1]}, covered(),
                                              placement.alpha);
            return;
        }
    }
    drawColoursOnGpu(target, quad, transform, placement, region, colours);
}

void OutputShaderEffect::drawColoursOnGpu(Media::RenderBuffer& target, Media::VertexList& quad,
                                          const Matrix4& transform, const ObjectTransformContext& placement,
                                          const std::array<int, 4>& region, Media::RenderBuffer& colours) {
    auto& shared = resources("Effect::OutputShaderEffect::drawObjectSampled");
    // The same quad and opacity as the direct draw, so that the same pixels are covered alike.
    Shader::ObjectConstant block = makeObjectConstant(transform, placement.alpha, 0);
    block.keptOrigin = {region[0], region[1]};
    uploadConstants(block);
    setRenderState(placement.sampler, placement.hideBackFace, false);
    service_->setRenderTarget(target);
    quad.bindShaderSet1();
    shared.shaders.objectPixel(Shader::ObjectTexturedSampled).bind();
    service_->bindShaderResource(0, colours.createShaderResourceView());
    quad.draw();
    service_->bindShaderResource(0, {});
    unbindTargets();
}

std::optional<std::string> OutputShaderEffect::ownGridKey(EffectContext& context, Media::RenderBuffer& target,
                                                          const Media::ResourceBuffer& image) {
    resources("Effect::OutputShaderEffect::ownGridKey");
    auto lock = service_->lock();
    auto own = ownGrid(context, target, image);
    if (!own) return std::nullopt;
    return std::move(own->key);
}

std::optional<std::string> OutputShaderEffect::flatDrawKey(EffectContext& context, Media::RenderBuffer& target,
                                                           const Media::ResourceBuffer& image) {
    auto draw = flatDraw(context, target, image, "Effect::OutputShaderEffect::flatDrawKey");
    if (!draw) return std::nullopt;
    std::string key = std::move(draw->key);
    key += "," + std::to_string(Media::toNumber(image.format)) + "," + std::to_string(draw->placement.blendMode) + ",";
    key.append(reinterpret_cast<const char*>(&draw->placement.alpha), sizeof(draw->placement.alpha));
    return key;
}

bool OutputShaderEffect::drawPieces(EffectContext& context, Media::RenderBuffer& target, Media::PieceTextures& pieces,
                                    std::span<const PiecePlacement> placements) {
    const char* place = "Effect::OutputShaderEffect::drawPieces";
    auto& shared = resources(place);
    const auto& list = pieces.pieces();
    if (context.vertexList || list.empty() || placements.size() != list.size()) return false;
    auto lock = service_->lock();
    // Each piece's placement and form as drawObject3D would work them out for it alone.
    std::vector<std::array<float, 16>> transforms(list.size());
    ObjectTransformContext shown;
    std::array<int, 2> grid{};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EffectContext copy = context;
        copy.transform.x += placements[i].dx;
        copy.transform.y += placements[i].dy;
        copy.extra[0] = placements[i].index;
        const auto [placement, world, controls, viewProjection] = objectView(copy, target);
        if (controls.cameraDirection || frameBlendMode(placement.blendMode) != 0) return false;
        const Matrix4 transform = multiply(world, viewProjection);
        const std::array<int, 2> size{list[i].width, list[i].height};
        const auto& quad =
            *Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(size[0]), static_cast<float>(size[1]));
        std::array<int, 2> pieceGrid{};
        if (const auto footprint = flatFootprint(quad.vertices, transform, static_cast<int>(target.width),
                                                 static_cast<int>(target.height), {double(size[0]), double(size[1])}))
            pieceGrid = drawGridOf(*footprint, size);
        // A piece that its own draw would make in its own pixel grid is left to that draw.
        if (!controls.group &&
            ownGridOf(transform, {static_cast<int>(target.width), static_cast<int>(target.height)}, size))
            return false;
        if (i == 0) {
            shown = placement;
            grid = pieceGrid;
        } else if (placement.alpha != shown.alpha || placement.sampler != shown.sampler ||
                   placement.hideBackFace != shown.hideBackFace || pieceGrid != grid) {
            return false;
        }
        // The rows as the object block holds its projection.
        transforms[i] = transpose(transform);
    }
    Shader::ObjectConstant block = makeObjectConstant(Matrix4{}, shown.alpha, 0);
    block.drawGrid = grid;
    uploadConstants(block);
    setRenderState(shown.sampler, shown.hideBackFace, false);
    service_->setRenderTarget(target);
    shared.shaders.objectVertex(Shader::VertexPieces).bind();
    shared.shaders
        .objectPixel(grid[0] == 0                                ? Shader::ObjectPieces
                     : grid == std::array<std::int32_t, 2>{1, 1} ? Shader::ObjectPiecesOneSample
                     : grid == std::array<std::int32_t, 2>{2, 2} ? Shader::ObjectPiecesGridTwo
                                                                 : Shader::ObjectPiecesKnownGrid)
        .bind();
    pieces.draw(transforms);
    unbindTargets();
    return true;
}

void OutputShaderEffect::drawObject2D(EffectContext& context, Media::RenderBuffer& target,
                                      Media::ResourceBuffer& image) {
    const char* place = "Effect::OutputShaderEffect::drawObject2D";
    auto& shared = resources(place);
    const auto& placements = context.facts.placements(place);
    auto lock = service_->lock();
    // The image's pixel that lands on the frame's pixel p is p + offset.
    const ObjectTransformContext& at = context.transform;
    const auto whole = [](double value) { return static_cast<std::int32_t>(std::lround(value)); };
    const std::int32_t ox = whole((double(image.width) - target.width) * 0.5 + (at.centerX - at.x));
    const std::int32_t oy = whole((double(image.height) - target.height) * 0.5 + (at.centerY - at.y));
    ObjectTransformContext placement;
    placements.getObjectTransformContext(context, placement);
    const auto* blend = shared.blendStates[normalBlend];
    if (placement.blendMode == 0) {
        shared.shaders.setConstants(Shader::OffsetOpacityConstants{placement.alpha, 0, {ox, oy}});
        shared.shaders.image(Shader::OffsetOpacity).drawWithConstants(target, image, nullptr, blend);
        return;
    }
    Media::ResourceBuffer& beneath = copyBeneath(
        target, std::array<int, 4>{-ox, -oy, static_cast<int>(image.width), static_cast<int>(image.height)});
    shared.shaders.setConstants(
        Shader::BlendConstants{std::clamp(placement.blendMode, 0, 23), placement.alpha, {ox, oy}});
    shared.shaders.image(Shader::BlendOffset).drawTwoSources(target, image, beneath, blend);
}

void OutputShaderEffect::drawBuffer(const PlacementServices& placements, const ObjectTransformContext& placement,
                                    Media::ResourceBuffer& target, Media::ResourceBuffer& source,
                                    Media::VertexList* vertexList) {
    const char* place = "Effect::OutputShaderEffect::drawBuffer";
    auto& shared = resources(place);
    auto lock = service_->lock();
    const Matrix4 transform = localOnTarget(placements, placement, target);
    // Script targets take the modes as they stand, the alpha keys among them.
    uploadConstants(makeObjectConstant(transform, placement.alpha, placement.blendMode));
    setRenderState(placement.sampler, placement.hideBackFace, vertexList != nullptr);
    std::unique_ptr<Media::ResourceBuffer> beneath;
    if (placement.blendMode != 0) {
        beneath = target.clone();
        service_->bindShaderResource(1, beneath->createShaderResourceView());
        if (placement.blendMode >= 20) service_->setBlendState(*shared.blendStates[replaceBlend], nullptr);
    }
    auto& quad = vertexList ? *vertexList : quadFor(nullptr, source);
    service_->setRenderTarget(target);
    quad.bindShaderSet1();
    drawQuad(&source, quad);
}

void OutputShaderEffect::drawWithCamera(EffectContext& context, Media::ResourceBuffer& target,
                                        Media::ResourceBuffer& image) {
    auto& shared = resources("Effect::OutputShaderEffect::drawWithCamera");
    auto lock = service_->lock();
    // Flat, the copy is the frame's draw at full opacity, made alike.
    if (const auto own = ownGrid(context, target, image, true)) {
        drawOwnGrid(target, image, *own, own->origin, 1.0f, false);
        return;
    }
    const auto [placement, world, controls, viewProjection] = objectView(context, target);
    const Matrix4 transform = multiply(world, viewProjection);
    Shader::ObjectConstant block = makeObjectConstant(transform, 1.0f, 0);
    auto& quad = quadFor(&context, image);
    // A flat draw of the image's own quad takes the form of its footprint grid, as drawObject3D's
    // does: the same samples, without measuring each pixel's footprint or the other modes' code.
    if (!context.vertexList && !controls.cameraDirection)
        if (const auto grid = flatDrawGrid(quad, transform, target, image)) block.drawGrid = *grid;
    uploadConstants(block);
    setRenderState(placement.sampler, false, context.vertexList != nullptr);
    service_->setRenderTarget(target);
    quad.bindShaderSet1();
    if (block.drawGrid[0] > 0) shared.shaders.objectPixel(flatTexturedForm(block.drawGrid, 0)).bind();
    drawQuad(&image, quad);
}

void OutputShaderEffect::drawTransition(const PlacementServices& placements, const ObjectTransformContext& placement,
                                        Media::RenderBuffer& target, Media::ResourceBuffer& image, bool blend) {
    const char* place = "Effect::OutputShaderEffect::drawTransition";
    auto& shared = resources(place);
    auto lock = service_->lock();
    const Matrix4 transform = localOnTarget(placements, placement, target);
    uploadConstants(makeObjectConstant(transform, placement.alpha, 0));
    setRenderState(placement.sampler, false, false);
    if (!blend) service_->setBlendState(*shared.blendStates[replaceBlend], nullptr);
    auto& quad = quadFor(nullptr, image);
    service_->setRenderTarget(target);
    quad.bindShaderSet1();
    drawQuad(&image, quad);
}

// ---- camera passes

void OutputShaderEffect::setCameraRenderState(Media::RenderBuffer& target) {
    auto& shared = resources("Effect::OutputShaderEffect::setCameraRenderState");
    auto lock = service_->lock();
    setShaderResources(target);
    // The resolve shader draws its own full-frame quad into the bound target.
    Media::PixelShader& resolve = shared.shaders.objectPixel(Shader::ObjectResolve);
    service_->setRasterizerState(*shared.rasterizerStates[solidRasterizer]);
    resolve.drawRoutine(resolve, shared.blendStates[normalBlend], nullptr);
    unbindTargets();
}

Shader::LightConstant OutputShaderEffect::makeLightConstant(const std::vector<Media::LightRecord>& lights) {
    Shader::LightConstant block;
    const std::size_t used = std::min<std::size_t>(lights.size(), block.source.size());
    // What the lights leave of the default ambient: the product of their factors, so one ambient
    // light (factor 0) leaves none, and the ambient lights' own colours.
    float remaining = 1.0f;
    std::array<float, 3> ambient{};
    for (std::size_t i = 0; i < used; ++i) {
        const auto& light = lights[i];
        block.source[i] = light;
        remaining *= light.factor;
        if (light.kind == 0)
            for (int c = 0; c < 3; ++c) ambient[c] += light.colour[c];
    }
    block.lightNum = static_cast<std::int32_t>(used);
    for (int c = 0; c < 3; ++c) block.ambient[c] = ambient[c] + remaining;
    return block;
}

void OutputShaderEffect::setCameraConstants(Media::RenderBuffer& target, const std::array<Vector3, 4>& corners) {
    auto& shared = resources("Effect::OutputShaderEffect::setCameraConstants");
    auto lock = service_->lock();
    // The four corners of the frame as a strip (top-left, top-right, bottom-left, bottom-right),
    // each with its view ray; the last four floats of a vertex are not read.
    const std::array<std::array<float, 2>, 4> positions{{{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}};
    const std::array<std::size_t, 4> corner{0, 1, 3, 2};
    std::vector<float> vertices;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector3& ray = corners[corner[i]];
        vertices.insert(vertices.end(), {positions[i][0], positions[i][1], 0, ray[0], ray[1], ray[2], 0, 0, 0, 0});
    }
    if (!lightingQuad_) {
        lightingQuad_ = std::make_unique<Media::VertexBufferCommon>(40, 4, Media::PrimitiveTopology::TriangleStrip);
    }
    std::memcpy(lightingQuad_->vertices.data(), vertices.data(), lightingQuad_->vertices.size());
    lightingQuad_->refresh();

    const Shader::LightConstant block = makeLightConstant(target.lights);
    Media::ConstantBufferCommon lightConstants;
    lightConstants.create(&block, sizeof(block));
    lightConstants.bind(0);

    service_->setRasterizerState(*shared.rasterizerStates[solidRasterizer]);
    service_->setBlendState(*shared.blendStates[lightingBlend], nullptr);
    shared.shaders.objectVertex(Shader::VertexLighting).bind();
    shared.shaders.objectPixel(Shader::ObjectLighting).bind();
    // The opaque surfaces in the frame, then the transparency layer in its helper image.
    const std::pair<Media::TextureImage*, Media::ResourceBuffer*> passes[] = {
        {&target, &target.getFloatBuffer()}, {&target.getTempBuffer(), &target.getFloatBuffer2()}};
    for (const auto& [pass, normals] : passes) {
        service_->setRenderTarget(*pass);
        service_->bindShaderResource(0, normals->createShaderResourceView());
        service_->drawVertexBuffer(*lightingQuad_);
        service_->bindShaderResource(0, {});
        unbindTargets();
    }
}

} // namespace Effect
