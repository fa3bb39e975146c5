#include "media/resource_convert.h"

#include "foundation/exception.h"
#include "foundation/worker_thread.h"
#include "media/yuv_rows.h"
#include "platform/gl/gl_calls.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Media {
namespace {

constexpr const char* convertPlace = "Media::ResourceConvert::convert";

[[noreturn]] void unsupported(DxgiFormat source, DxgiFormat target) {
    throw System::buildFormattedException(convertPlace, "unsupported convert format.", "DXGI format %d -> %d",
                                          static_cast<int>(toNumber(source)), static_cast<int>(toNumber(target)));
}

bool isConvertibleSource(DxgiFormat format) {
    switch (format) {
    case DxgiFormat::R16G16B16A16Float:
    case DxgiFormat::R16G16B16A16Unorm:
    case DxgiFormat::R16G16B16A16Snorm:
    case DxgiFormat::R8G8B8A8Unorm:
    case DxgiFormat::B8G8R8A8Unorm:
    case DxgiFormat::B8G8R8X8Unorm:
    case DxgiFormat::Yuy2: return true;
    default: return false;
    }
}

// A YUY2 picture of odd width whose rows do not hold the whole last pair (or whose pitch is not
// a whole number of pairs) is copied into rows that do, the missing bytes taken from the last
// pixel, so that the upload never reads past a row.
std::shared_ptr<ImageBuffer> wholePairs(const ImageBuffer& image) {
    std::uint32_t pairBytes = (image.width + 1) / 2 * 4;
    if (image.pitch % 4 == 0 && image.pitch >= pairBytes) {
        return nullptr;
    }
    auto copy = ImageBuffer::create(DxgiFormat::Yuy2, image.width, image.height);
    std::uint32_t bytes = std::min(image.pitch, pairBytes);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = copy->row(y);
        std::memcpy(row, image.row(y), bytes);
        if (image.width % 2 == 1) {
            std::uint8_t* last = row + (image.width - 1) * 2; // Y, U of the lone last pixel
            last[2] = last[0];
            if (bytes < pairBytes) {
                last[3] = 128; // no V stored: neutral chroma
            }
        }
    }
    return copy;
}

// Half-float images kept between pictures for the rows converted on the processor: a new buffer
// of a frame's size would fault its pages in again for every frame. A work image holds its rows
// until its first use uploads them, or until a frame takes them instead.
class KeptHalfImages {
public:
    // Rows that come back here when their last user lets them go.
    std::shared_ptr<ImageBuffer> takeShared(std::uint32_t width, std::uint32_t height) {
        return std::shared_ptr<ImageBuffer>(take(width, height).release(),
                                            [this](ImageBuffer* rows) { give(std::unique_ptr<ImageBuffer>(rows)); });
    }

private:
    std::unique_ptr<ImageBuffer> take(std::uint32_t width, std::uint32_t height) {
        std::unique_ptr<ImageBuffer> image;
        {
            std::lock_guard guard(mutex_);
            if (!kept_.empty()) {
                image = std::move(kept_.back());
                kept_.pop_back();
            }
        }
        if (!image) image = std::make_unique<ImageBuffer>();
        image->format = DxgiFormat::R16G16B16A16Float;
        image->getDefaultPitchSize(width, height, 0);
        return image;
    }
    void give(std::unique_ptr<ImageBuffer> image) {
        std::lock_guard guard(mutex_);
        if (kept_.size() < keptCount) kept_.push_back(std::move(image));
    }

    // Pictures converted at once by different renders, each with the one its frame still holds,
    // and the rows converted ahead.
    static constexpr std::size_t keptCount = 5;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ImageBuffer>> kept_;
};

KeptHalfImages& keptHalfImages() {
    // Never destroyed: a work image let go at exit still hands its rows back.
    static auto* images = new KeptHalfImages;
    return *images;
}

// Rows converted ahead, each for one living picture and one colour block, on a thread of their
// own so that the reader that asked goes on decoding. A picture is known by its address while it
// lives: pictures are not changed once a reader has made them.
class RowsAhead {
public:
    // The block a picture of the size was last converted with.
    void remember(std::uint32_t width, std::uint32_t height, const YuvConversionBlock& block) {
        std::lock_guard guard(mutex_);
        last_ = Last{width, height, block};
    }

    void convert(const std::shared_ptr<const ImageBuffer>& picture) {
        auto entry = std::make_shared<Entry>();
        std::shared_ptr<ImageBuffer> evicted; // let go after the unlock
        {
            std::lock_guard guard(mutex_);
            if (!last_ || picture->format != DxgiFormat::Yuy2 || picture->width != last_->width ||
                picture->height != last_->height)
                return;
            std::erase_if(entries_, [](const auto& kept) { return kept->done && kept->picture.expired(); });
            // Work images take the rows in the order they were made: the oldest rows, when they are
            // still there, were passed over.
            const auto oldest =
                std::find_if(entries_.begin(), entries_.end(), [](const auto& kept) { return kept->done; });
            if (entries_.size() >= entryCount && oldest != entries_.end()) {
                evicted = std::move((*oldest)->rows);
                entries_.erase(oldest);
            }
            if (entries_.size() >= entryCount) return;
            entry->picture = picture;
            entry->block = last_->block;
            entries_.push_back(entry);
        }
        try {
            thread().addTask(0, [this, entry, picture] { run(*entry, *picture); });
        } catch (...) {
            finish(*entry, nullptr);
            throw;
        }
    }

    void waitConversions() { thread().waitTasks(); }

    // The rows made for the picture with the block, taken out once they are done; none when there
    // are none.
    std::shared_ptr<ImageBuffer> take(const ImageBuffer& picture, const YuvConversionBlock& block) {
        std::unique_lock lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
            return entry->picture.lock().get() == &picture && std::memcmp(&entry->block, &block, sizeof block) == 0;
        });
        if (found == entries_.end()) return nullptr;
        const auto entry = *found;
        converted_.wait(lock, [&] { return entry->done; });
        std::erase(entries_, entry);
        return std::move(entry->rows); // let go after the unlock, where rows go back to the kept ones
    }

private:
    struct Last {
        std::uint32_t width;
        std::uint32_t height;
        YuvConversionBlock block;
    };
    struct Entry {
        std::weak_ptr<const ImageBuffer> picture;
        YuvConversionBlock block{};
        std::shared_ptr<ImageBuffer> rows; // under the mutex once done
        bool done = false;
    };

    Worker::WorkerThread& thread() {
        static auto* converter = new Worker::WorkerThread("RowsAhead"); // kept, as the row helpers
        return *converter;
    }

    void run(Entry& entry, const ImageBuffer& picture) {
        std::shared_ptr<ImageBuffer> rows;
        try {
            rows = keptHalfImages().takeShared(picture.width, picture.height);
            YuvRows::convert(picture, entry.block, *rows);
        } catch (...) {
            rows.reset(); // the work image converts the picture itself
        }
        finish(entry, std::move(rows));
    }

    void finish(Entry& entry, std::shared_ptr<ImageBuffer> rows) {
        {
            std::lock_guard guard(mutex_);
            entry.rows = std::move(rows);
            entry.done = true;
        }
        converted_.notify_all();
    }

    // The pictures between a render and its reader: the one the image cache holds for the next
    // frame and those the reader decoded ahead.
    static constexpr std::size_t entryCount = 3;
    std::mutex mutex_;
    std::condition_variable converted_;
    std::optional<Last> last_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

RowsAhead& rowsAhead() {
    static auto* ahead = new RowsAhead; // never destroyed, as the kept rows
    return *ahead;
}

} // namespace

void convertPictureAhead(const std::shared_ptr<const ImageBuffer>& picture) {
    if (picture && YuvRows::available()) rowsAhead().convert(picture);
}

void waitPicturesConvertedAhead() { rowsAhead().waitConversions(); }

void requireWorkPixelFormat(DxgiFormat format, std::string_view place) {
    if (format != DxgiFormat::R16G16B16A16Float) {
        throw System::buildFormattedException(
            "Media::Direct3DService::Direct3DService", "unsupported pixel format.",
            "PixelFormat = %d; only 10 (DXGI_FORMAT_R16G16B16A16_FLOAT) is supported.\n%s",
            static_cast<int>(toNumber(format)), std::string(place));
    }
}

void ResourceConvert::convert(const ImageBuffer& image, ResourceBuffer& target, const YuvColorSetting& setting) {
    if (!isConvertibleSource(image.format) || target.format != DxgiFormat::R16G16B16A16Float) {
        unsupported(image.format, target.format);
    }
    std::uint32_t width = std::min(image.width, ResourceBuffer::maxSide);
    std::uint32_t height = std::min(image.height, ResourceBuffer::maxSide);
    // YUY2 pictures are converted on the processor, before the GPU lock is taken, and uploaded as
    // the work image's own texels: no texture of the picture and no conversion pass. The rows
    // reproduce the software rasteriser's arithmetic, and only there does a full-frame pass cost
    // more than the rows and their larger upload: another GPU converts the picture itself.
    // The rows are uploaded on the work image's first use: a picture copied whole into a frame is
    // uploaded into the frame alone.
    std::shared_ptr<ImageBuffer> rows;
    if (image.format == DxgiFormat::Yuy2 && width == image.width && height == image.height && width != 0 &&
        height != 0 && YuvRows::available() && service.rasterisesOnProcessor()) {
        const YuvConversionBlock& block = YUVformat::inputBlock(setting, height, false);
        rows = rowsAhead().take(image, block);
        if (!rows) {
            rows = keptHalfImages().takeShared(width, height);
            YuvRows::convert(image, block, *rows);
        }
        rowsAhead().remember(width, height, block);
    }
    auto lock = service.lock();
    if (rows) {
        if (target.width != width || target.height != height || !target.hasTexture()) {
            target.width = width;
            target.height = height;
            target.createTexture2D();
        }
        target.uploadOnFirstUse(std::move(rows), convertPlace);
        return;
    }
    if (target.width != width || target.height != height || !target.hasTexture()) {
        target.width = width;
        target.height = height;
        target.createTexture2D();
    }
    if (width == 0 || height == 0) {
        return;
    }
    if (width != image.width || height != image.height) {
        unsupported(image.format, target.format);
    }

    std::shared_ptr<ImageBuffer> repacked = image.format == DxgiFormat::Yuy2 ? wholePairs(image) : nullptr;
    const ImageBuffer& pixels = repacked ? *repacked : image;
    auto source = makeResourceBuffer(width, height, image.format);
    source->upload(pixels, convertPlace);

    ConstantBufferCommon constants;
    switch (image.format) {
    case DxgiFormat::R16G16B16A16Float:
    case DxgiFormat::R16G16B16A16Unorm: shaders.image(Shader::Copy).draw(target, *source, nullptr); break;
    case DxgiFormat::R16G16B16A16Snorm:
        constants.create(&YUVformat::inputBlock(setting, height, true), sizeof(YuvConversionBlock));
        shaders.image(Shader::YuvToRgb).drawSourceWithConstants(target, *source, &constants, nullptr);
        break;
    case DxgiFormat::Yuy2:
        constants.create(&YUVformat::inputBlock(setting, height, false), sizeof(YuvConversionBlock));
        shaders.packedYuvToRgb().drawSourceWithConstants(target, *source, &constants, nullptr);
        break;
    case DxgiFormat::R8G8B8A8Unorm:
    case DxgiFormat::B8G8R8A8Unorm: shaders.image(Shader::Premultiply).draw(target, *source, nullptr); break;
    default: shaders.image(Shader::Opaque).draw(target, *source, nullptr); break;
    }
}

std::shared_ptr<ImageBuffer> ResourceConvert::convert(RenderBuffer& frame, DxgiFormat targetFormat) {
    bool yc48 = targetFormat == DxgiFormat::R16G16B16A16Snorm;
    if (frame.format != DxgiFormat::R16G16B16A16Float || (!yc48 && targetFormat != DxgiFormat::Yuy2)) {
        unsupported(frame.format, targetFormat);
    }
    auto lock = service.lock();
    ConstantBufferCommon constants;
    constants.create(
        &YUVformat::outputBlock(service.outputYUVColorSpace, service.outputYUVColorRange, frame.height, yc48),
        sizeof(YuvConversionBlock));
    constants.bind(0);
    auto converted = frame.drawnCopy(yc48 ? DxgiFormat::R16G16B16A16Snorm : DxgiFormat::R8G8B8A8Unorm,
                                     shaders.image(Shader::RgbToYuv));
    return yc48 ? converted->readImageBuffer() : converted->readYuy2ImageBuffer();
}

void copyRenderBufferToImage(CpuImageHolder& holder, RenderBuffer& frame) {
    auto lock = Direct3DService::get().lock();
    auto pixels = frame.drawnCopy(DxgiFormat::R8G8B8A8Unorm, DrawResources::get().shaders.image(Shader::Copy));
    std::lock_guard guard(holder.mutex);
    if (!holder.image) {
        holder.image = std::make_shared<ImageBuffer>();
    }
    holder.image->format = DxgiFormat::R8G8B8A8Unorm;
    holder.image->getDefaultPitchSize(pixels->width, pixels->height, 0);
    // Read straight into the holder's image, which keeps its memory from frame to frame.
    if (pixels->hasTexture()) {
        pixels->readEightBitInto(*holder.image);
    } else {
        std::memset(holder.image->data.data(), 0, holder.image->data.size());
    }
}

} // namespace Media
