#include "effects/arrangement_filters.h"

#include "effects/filter_gpu.h"
#include "media/builtin_quads.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/piece_textures.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_buffer_common.h"
#include "model/object.h"
#include "render/object_list.h"

#include <array>
#include <utility>
#include <vector>

namespace Effect {

namespace {
constexpr const char* category = "配置";
constexpr std::size_t wrapSampler = 2;
constexpr std::size_t normalBlend = 0;
constexpr std::size_t solidRasterizer = 0;
constexpr float transparent[4] = {0, 0, 0, 0};

// The index and count of split objects: each source object becomes `pieces` objects.
void multiplyPieces(EffectContext& context, long long pieces) {
    context.extra[0] = static_cast<int>(context.extra[0] * pieces);
    context.extra[1] = static_cast<int>(context.extra[1] * pieces);
}

// A piece at its place, through the filters after `filter`, drawn as an object; the filter's own
// index moves on to the next piece.
void drawPiece(EffectContext& context, const EffectBase& filter, ImageHandle piece, float dx, float dy) {
    EffectContext copy = context;
    copy.transform.x += dx;
    copy.transform.y += dy;
    auto processed = Render::processObjectImageWithoutAnchors(copy, std::move(piece), &filter, &context);
    if (processed) Render::drawObjectImage(copy, processed.get());
    ++context.extra[0];
}

// Whether a video filter runs on the pieces after `filter`: the later effects of its object and
// of the listed filter objects, as the object's walk would reach them.
bool filtersAfter(const EffectContext& context, const EffectBase& filter) {
    if (!context.objectList) return false;
    bool after = false;
    for (const auto& object : *context.objectList) {
        if (!object) continue;
        for (const auto& effect : object->effects) {
            if (!after) {
                after = effect.get() == &filter;
                continue;
            }
            if (effect && !effect->disable && effect->isVideoFilter()) return true;
        }
    }
    return false;
}

// A piece that no later filter changes, drawn at its place as drawPiece would draw it.
void drawUnfilteredPiece(EffectContext& context, Media::ResourceBuffer& piece, float dx, float dy) {
    EffectContext copy = context;
    copy.transform.x += dx;
    copy.transform.y += dy;
    Render::drawObjectImage(copy, &piece);
    ++context.extra[0];
}

} // namespace

// Stands at the top of the filter menu: no menu folder.
TempDraw::TempDraw() { writeEffectHeader(*this, "オフスクリーン描画", EffectRole::Filter, EffectMedia::Video); }

std::shared_ptr<EffectBase> TempDraw::createInstance() { return std::make_shared<TempDraw>(); }

ImageHandle TempDraw::filterVideo(EffectContext& context, ImageHandle image) {
    const char* place = "Effect::TempDraw::filterVideo";
    if (context.offscreen || !image) return image;
    auto* frame = context.transform.target;
    if (!frame) return image;
    auto result = createWorkImage(frame->width, frame->height, place);
    result->clearRenderTarget(transparent);
    drawWithCamera(context, *result, *image);
    context.offscreen = true;
    context.anchorsDone = true;
    auto& p = context.transform;
    p.x = p.y = p.z = 0;
    p.rotationX = p.rotationY = p.rotationZ = 0;
    p.centerX = p.centerY = p.centerZ = 0;
    p.zoomX = p.zoomY = p.zoomZ = 1;
    return result;
}

ImageLoop::ImageLoop() {
    writeEffectHeader(*this, "画像ループ", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(individual, false);
    label = category;
}

std::shared_ptr<EffectBase> ImageLoop::createInstance() { return std::make_shared<ImageLoop>(); }

ImageHandle ImageLoop::drawRepeated(Media::ResourceBuffer& source, long long width, long long height, float repeatX,
                                    float repeatY, float u, float v) {
    const char* place = "Effect::ImageLoop::filterVideo";
    auto result = createWorkImage(width, height, place);
    auto& resources = filterDrawResources(place);
    auto& service = Media::Direct3DService::get();
    auto lock = service.lock();
    // Clip-space corners with their texture coordinates, top-left first as a strip: the wrap
    // sampler repeats the picture across the whole image.
    const float vertices[] = {-1, 1,  0, u, v,           1, 1,  0, u + repeatX, v,
                              -1, -1, 0, u, v + repeatY, 1, -1, 0, u + repeatX, v + repeatY};
    Media::VertexBufferCommon quad;
    quad.create(vertices, 20, 4, Media::PrimitiveTopology::TriangleStrip);
    service.setRenderTarget(*result);
    service.setSampler(0, resources.samplerStates[wrapSampler]);
    service.bindSamplerOnUnit(0, 0);
    service.setBlendState(*resources.blendStates[normalBlend], nullptr);
    service.setRasterizerState(*resources.rasterizerStates[solidRasterizer]);
    service.builtinQuads().texturedShader.bind();
    resources.shaders.image(Shader::Sample).bind();
    service.bindShaderResource(0, source.createShaderResourceView());
    service.drawVertexBuffer(quad);
    service.bindShaderResource(0, {});
    unbindRenderTargets();
    return result;
}

ImageHandle ImageLoop::filterVideo(EffectContext& context, ImageHandle image) {
    if (!image) return image;
    const long long nx = roundToInt(columns.getValue(context)), ny = roundToInt(rows.getValue(context));
    const float u = static_cast<float>(offsetX.getValue(context)), v = static_cast<float>(offsetY.getValue(context));
    const long long w = image->width, h = image->height;
    if (!individual.value)
        return drawRepeated(*image, nx * w, ny * h, static_cast<float>(nx), static_cast<float>(ny), u, v);

    multiplyPieces(context, nx * ny);
    // Held across all pieces, as the render engine holds it across an object: the context stays
    // current, where each release would make the driver finish the frame's queued draws.
    auto gpu = Media::Direct3DService::get().lock();
    auto tile = drawRepeated(*image, w, h, 1, 1, u, v);
    image.reset();
    const auto at = [&](long long i, long long j) {
        return std::pair{static_cast<float>((j - (nx - 1) * 0.5) * w), static_cast<float>((i - (ny - 1) * 0.5) * h)};
    };
    // With no filter to change a cell, every cell draws the one tile: no copies, and the draws
    // follow each other on the frame without a pass elsewhere between them.
    const bool unfiltered = !filtersAfter(context, *this);
    for (long long i = 0; i < ny; ++i)
        for (long long j = 0; j < nx; ++j) {
            if (unfiltered) {
                const auto [dx, dy] = at(i, j);
                drawUnfilteredPiece(context, *tile, dx, dy);
                continue;
            }
            auto copy = createWorkImage(w, h, "Effect::ImageLoop::filterVideo");
            copy->copyRegion(*tile, 0, 0, static_cast<int>(w), static_cast<int>(h));
            const auto [dx, dy] = at(i, j);
            drawPiece(context, *this, std::move(copy), dx, dy);
        }
    context.keepPlacement = true;
    Render::addOutputAnchors(context, static_cast<int>(nx * w), static_cast<int>(ny * h));
    return nullptr;
}

void ObjectDivide::drawUnfilteredPieces(EffectContext& context, const Media::ResourceBuffer& image, long long nx,
                                        long long ny) {
    const long long width = image.width, height = image.height;
    std::vector<std::array<int, 4>> rectangles;
    std::vector<PiecePlacement> placements;
    rectangles.reserve(static_cast<std::size_t>(nx * ny));
    placements.reserve(static_cast<std::size_t>(nx * ny));
    int index = context.extra[0];
    for (long long r = 0; r < ny; ++r) {
        const long long y0 = r * height / ny, h = (r + 1) * height / ny - y0;
        for (long long c = 0; c < nx; ++c) {
            const long long x0 = c * width / nx, w = (c + 1) * width / nx - x0;
            // A piece without area (more divisions than pixels) draws nothing but keeps its index.
            if (w <= 0 || h <= 0) {
                ++index;
                continue;
            }
            checkWorkImageSize(w, h, "Effect::ObjectDivide::filterVideo");
            rectangles.push_back(
                {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h)});
            placements.push_back(
                {static_cast<float>((w - width) * 0.5 + x0), static_cast<float>((h - height) * 0.5 + y0), index++});
        }
    }
    // One draw for all pieces where the output can promise each piece's own draw: every draw that
    // binds another texture costs the driver far more than the piece's pixels.
    if (auto pieces = Media::PieceTextures::cut(image, rectangles))
        if (Render::drawObjectPieces(context, *pieces, placements)) {
            context.extra[0] = index;
            return;
        }
    // Every piece lives until the last is drawn: a piece's texture that went back to the pool
    // could come back for the next piece while the frame's queued draws still read it, and the
    // driver would have to finish them first.
    std::vector<std::unique_ptr<Media::ResourceBuffer>> kept;
    kept.reserve(rectangles.size());
    for (std::size_t i = 0; i < rectangles.size(); ++i) {
        const auto& [x, y, w, h] = rectangles[i];
        context.extra[0] = placements[i].index;
        kept.push_back(image.copyOfRegion(x, y, w, h));
        drawUnfilteredPiece(context, *kept.back(), placements[i].dx, placements[i].dy);
    }
    context.extra[0] = index;
}

ObjectDivide::ObjectDivide() {
    writeEffectHeader(*this, "オブジェクト分割", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> ObjectDivide::createInstance() { return std::make_shared<ObjectDivide>(); }

ImageHandle ObjectDivide::filterVideo(EffectContext& context, ImageHandle image) {
    if (!image) return image;
    const long long nx = roundToInt(columns.getValue(context)), ny = roundToInt(rows.getValue(context));
    const long long width = image->width, height = image->height;
    multiplyPieces(context, nx * ny);
    // Held across all pieces, as the render engine holds it across an object: the context stays
    // current, where each release would make the driver finish the frame's queued draws.
    auto gpu = Media::Direct3DService::get().lock();
    if (!filtersAfter(context, *this)) {
        drawUnfilteredPieces(context, *image, nx, ny);
        context.keepPlacement = true;
        Render::addOutputAnchors(context, static_cast<int>(width), static_cast<int>(height));
        return nullptr;
    }
    for (long long r = 0; r < ny; ++r) {
        const long long y0 = r * height / ny, h = (r + 1) * height / ny - y0;
        for (long long c = 0; c < nx; ++c) {
            const long long x0 = c * width / nx, w = (c + 1) * width / nx - x0;
            // More divisions than pixels leave pieces without area: nothing to draw, but the
            // piece keeps its index so the others keep theirs.
            if (w <= 0 || h <= 0) {
                ++context.extra[0];
                continue;
            }
            auto piece = createWorkImage(w, h, "Effect::ObjectDivide::filterVideo");
            piece->copyRegion(*image, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w),
                              static_cast<int>(h));
            drawPiece(context, *this, std::move(piece), static_cast<float>((w - width) * 0.5 + x0),
                      static_cast<float>((h - height) * 0.5 + y0));
        }
    }
    context.keepPlacement = true;
    Render::addOutputAnchors(context, static_cast<int>(width), static_cast<int>(height));
    return nullptr;
}

} // namespace Effect
