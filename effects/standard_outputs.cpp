#include "effects/standard_outputs.h"

#include "effect/input_movie_effect.h"
#include "effects/audio_filters.h"
#include "effects/box_blur_rows.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"
#include "model/object.h"
#include "render/object_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Effect {
namespace {

// Rows of a larger image's rectangle, copied as they are: a frame that is a crop of an image held on
// the processor owes these, so that it is made (on the processor or into its texture) in one pass.
class CroppedRows final : public Media::RowsOnUse {
public:
    CroppedRows(std::shared_ptr<const Media::ImageBuffer> pixels, std::uint32_t width, std::uint32_t height,
                std::array<int, 2> origin, std::size_t pixelBytes)
        : RowsOnUse(pixels->format, width, height),
          pixels_(std::move(pixels)),
          origin_(origin),
          pixelBytes_(pixelBytes) {}

    void writeRows(Media::ImageBuffer& image, std::uint32_t first, std::uint32_t end,
                   std::uint32_t imageRow) const override {
        const std::size_t bytes = pixelBytes_ * width, offset = pixelBytes_ * static_cast<std::size_t>(origin_[0]);
        for (std::uint32_t y = first; y < end; ++y) {
            std::uint8_t* row = image.row(imageRow + (y - first));
            std::memcpy(row, pixels_->row(y + static_cast<std::uint32_t>(origin_[1])) + offset, bytes);
            // Every byte of the row is written, the padding too.
            if (image.pitch > bytes) std::memset(row + bytes, 0, image.pitch - bytes);
        }
    }

    Stored stored() const override {
        return {pixels_->row(static_cast<std::uint32_t>(origin_[1])) +
                    pixelBytes_ * static_cast<std::size_t>(origin_[0]),
                pixels_->pitch};
    }

private:
    std::shared_ptr<const Media::ImageBuffer> pixels_;
    std::array<int, 2> origin_;
    std::size_t pixelBytes_;
};

// The same over rows an image owes and makes only in order (a blur's): the frame has them made band
// by band as it takes them, so that the image's rows never stand whole on the processor. A blur's
// rows are copied straight from its last pass; others go through a few rows of the image's width.
class CroppedRowsOnUse final : public Media::RowsOnUse {
public:
    CroppedRowsOnUse(std::shared_ptr<const Media::RowsOnUse> rows, std::uint32_t width, std::uint32_t height,
                     std::array<int, 2> origin)
        : RowsOnUse(rows->format, width, height), rows_(std::move(rows)), origin_(origin) {}

    bool madeInOrder() const override { return true; }

    void writeRows(Media::ImageBuffer& image, std::uint32_t first, std::uint32_t end,
                   std::uint32_t imageRow) const override {
        // A blur's rows go straight into the image's.
        const auto top = static_cast<std::uint32_t>(origin_[1]);
        if (BoxBlurRows::writeColumns(*rows_, image, first + top, end + top, imageRow,
                                      static_cast<std::uint32_t>(origin_[0]), width))
            return;
        constexpr std::uint32_t bandRows = 16;
        thread_local std::shared_ptr<Media::ImageBuffer> band;
        if (!band || band->format != format || band->width != rows_->width)
            band = Media::ImageBuffer::create(format, rows_->width, bandRows);
        const std::size_t pixelBytes = Media::ImageBuffer::bytesPerPixel(format, "Effect::CroppedRowsOnUse");
        const std::size_t bytes = pixelBytes * width, offset = pixelBytes * static_cast<std::size_t>(origin_[0]);
        for (std::uint32_t y = first; y < end; y += bandRows) {
            const std::uint32_t count = std::min(bandRows, end - y);
            rows_->writeRows(*band, y + top, y + top + count, 0);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint8_t* row = image.row(imageRow + (y - first) + i);
                std::memcpy(row, band->row(i) + offset, bytes);
                if (image.pitch > bytes) std::memset(row + bytes, 0, image.pitch - bytes);
            }
        }
    }

private:
    std::shared_ptr<const Media::RowsOnUse> rows_;
    std::array<int, 2> origin_;
};

} // namespace

BasicOutput::BasicOutput(const char* name, EffectMedia media) {
    writeEffectHeader(*this, name, EffectRole::Output, media);
    setPositionItems(positionList, {&x, &y, &z});
    zoomItem = &zoom;
}

ObjectTransformContext BasicOutput::getOutputView(EffectContext& context) {
    ObjectTransformContext view = context.transform;
    const auto value = [&](const EffectItemNumber& item) { return static_cast<float>(item.getValue(context)); };
    if (!context.keepPosition) {
        view.x += value(x);
        view.y += value(y);
        view.z += value(z);
    }
    if (!context.keepPlacement) {
        view.rotationX += value(rotationX);
        view.rotationY += value(rotationY);
        view.rotationZ += value(rotationZ);
        view.centerX += value(centerX);
        view.centerY += value(centerY);
        view.centerZ += value(centerZ);
        const float scale = static_cast<float>(zoom.getValue(context) * 0.01);
        if (scale != 1.0f) {
            view.zoomX *= scale;
            view.zoomY *= scale;
            view.zoomZ *= scale;
        }
        // A positive aspect narrows the object, a negative one flattens it.
        const double a = aspect.getValue(context);
        if (a > 0) view.zoomX *= static_cast<float>((100 - a) * 0.01);
        if (a < 0) view.zoomY *= static_cast<float>((a + 100) * 0.01);
    }
    view.alpha *= static_cast<float>(1 - transparency.getValue(context) * 0.01);
    // 0 keeps the mode the object inherited.
    if (blendMode.value != 0) view.blendMode = std::clamp(blendMode.value, 0, 23);
    return view;
}

std::optional<std::array<int, 2>> BasicOutput::landsAsFrame(EffectContext& context, const Media::RenderBuffer& target,
                                                            const Media::ResourceBuffer& image) {
    if (context.offscreen || context.vertexList || context.transform.cameraControl || context.transform.groupControl ||
        !context.object || context.object->clipping)
        return std::nullopt;
    if (target.samples != 1 || image.samples != 1 || target.format != image.format || image.width < target.width ||
        image.height < target.height || target.width == 0 || target.height == 0 || !target.hasTexture() ||
        !image.hasTexture())
        return std::nullopt;
    // Over what lies beneath, only an opaque image leaves its own colours alone; over a frame that
    // holds nothing yet, the normal blend leaves any image's colours as they are.
    const auto* source = context.object->effects.empty()
                             ? nullptr
                             : dynamic_cast<const InputMovieEffect*>(context.object->effects.front().get());
    const bool opaque = source && source->isYuy2 && !Render::hasVideoFilter(context);
    if (!opaque && !target.holdsOnlyZeroes()) return std::nullopt;
    const ObjectTransformContext view = getOutputView(context);
    if (view.rotationX != 0 || view.rotationY != 0 || view.rotationZ != 0 || view.zoomX != 1 || view.zoomY != 1 ||
        view.zoomZ != 1 || view.alpha != 1 || view.blendMode != 0 || view.sampler || view.hideBackFace)
        return std::nullopt;
    // Every corner of the image's quad on a whole pixel of the target, unscaled, at one depth
    // inside the view, so that each pixel centre samples its own texel's centre. The room is far
    // below the rasteriser's grid of vertex positions: the projection of an odd side is off by a
    // millionth.
    constexpr double cornerRoom = 1.0 / 4096;
    const auto& placements = context.facts.placements("Effect::BasicOutput::landsAsFrame");
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(view),
                 placements.getScreenMatrix(view, static_cast<int>(target.width), static_cast<int>(target.height)));
    const auto quad =
        Media::VertexListQuadPosUvCommon::getQuad(static_cast<float>(image.width), static_cast<float>(image.height));
    if (!quad || quad->vertices.size() != 4) return std::nullopt;
    const float w = transformPoint(quad->vertices[0].x, quad->vertices[0].y, quad->vertices[0].z, 1, transform)[3];
    std::optional<std::array<double, 2>> corner; // where the image's top-left lands
    for (const auto& vertex : quad->vertices) {
        const Vector4 clip = transformPoint(vertex.x, vertex.y, vertex.z, 1, transform);
        if (!(clip[3] > 0) || clip[3] != w || !(std::abs(clip[2]) <= clip[3])) return std::nullopt;
        const double x = (double(clip[0]) / clip[3] + 1) * 0.5 * target.width - double(vertex.u) * image.width;
        const double y = (1 - double(clip[1]) / clip[3]) * 0.5 * target.height - double(vertex.v) * image.height;
        if (!corner) corner = {std::round(x), std::round(y)};
        if (std::abs(x - (*corner)[0]) > cornerRoom || std::abs(y - (*corner)[1]) > cornerRoom) return std::nullopt;
    }
    // The image covers the whole target.
    const double left = (*corner)[0], top = (*corner)[1];
    if (left > 0 || top > 0 || left + image.width < target.width || top + image.height < target.height)
        return std::nullopt;
    return std::array<int, 2>{static_cast<int>(-left), static_cast<int>(-top)};
}

void BasicOutput::copyIntoFrame(Media::RenderBuffer& target, Media::ResourceBuffer& image,
                                const std::array<int, 2>& origin) {
    constexpr const char* place = "Effect::BasicOutput::outputVideo";
    if (image.width == target.width && image.height == target.height) {
        target.overwriteWith(image, place);
        return;
    }
    // From the rows the processor holds, without an upload and a draw; else copied on the GPU.
    if (target.format == Media::DxgiFormat::R16G16B16A16Float)
        if (auto rows = image.rowsOwed(); rows && rows->madeInOrder()) {
            target.uploadOnFirstUse(
                std::make_shared<CroppedRowsOnUse>(std::move(rows), target.width, target.height, origin), place);
            return;
        }
    if (image.heldOnProcessor() && target.format == Media::DxgiFormat::R16G16B16A16Float) {
        auto pixels = image.readPixels(place);
        const std::size_t pixelBytes = Media::ImageBuffer::bytesPerPixel(pixels->format, place);
        target.uploadOnFirstUse(
            std::make_shared<CroppedRows>(std::move(pixels), target.width, target.height, origin, pixelBytes), place);
        return;
    }
    auto crop =
        image.copyOfRegion(origin[0], origin[1], static_cast<int>(target.width), static_cast<int>(target.height));
    target.overwriteWith(*crop, place);
}

void BasicOutput::outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    if (context.offscreen)
        drawObject2D(context, target, image);
    else if (const auto origin = landsAsFrame(context, target, image))
        copyIntoFrame(target, image, *origin);
    else
        drawObject3D(context, target, image);
}

bool BasicOutput::outputPieces(EffectContext& context, Media::RenderBuffer& target, Media::PieceTextures& pieces,
                               std::span<const PiecePlacement> placements) {
    return !context.offscreen && drawPieces(context, target, pieces, placements);
}

VideoOutput::VideoOutput() : BasicOutput("標準描画", EffectMedia::Video) { kind = EffectKind::StandardDrawing; }

std::shared_ptr<EffectBase> VideoOutput::createInstance() { return std::make_shared<VideoOutput>(); }

MovieOutput::MovieOutput() : BasicOutput("映像再生", EffectMedia::VideoAudio) {}

std::shared_ptr<EffectBase> MovieOutput::createInstance() { return std::make_shared<MovieOutput>(); }

void MovieOutput::outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) {
    applyVolumeAndPan(context, volume.getValue(context), 0);
    mixAudio(context, mix, audio);
}

AudioOutput::AudioOutput() { writeEffectHeader(*this, "音声再生", EffectRole::Output, EffectMedia::Audio); }

std::shared_ptr<EffectBase> AudioOutput::createInstance() { return std::make_shared<AudioOutput>(); }

void AudioOutput::outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) {
    applyVolumeAndPan(context, volume.getValue(context), pan.getValue(context));
    mixAudio(context, mix, audio);
}

} // namespace Effect
