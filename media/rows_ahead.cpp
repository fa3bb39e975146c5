#include "media/rows_ahead.h"

#include "foundation/kept_memory.h"
#include "foundation/worker_thread.h"
#include "media/yuv_rows.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Media {
namespace {

// Half-float images kept between pictures for the rows converted on the processor: a new buffer
// of a frame's size would fault its pages in again for every frame, and the first ones of a render
// are made ready beside the conversions. A work image holds its rows until its first use uploads
// them, or until a frame takes them instead.
class KeptHalfImages {
public:
    // Rows that come back here when their last user lets them go.
    std::shared_ptr<ImageBuffer> takeShared(std::uint32_t width, std::uint32_t height) {
        constexpr auto format = DxgiFormat::R16G16B16A16Float;
        const std::uint32_t bytes = ImageBuffer::defaultPitch(format, width, "Media::KeptHalfImages") * height;
        auto image = ImageBuffer::onKeptMemory(memory_, bytes, spareCount);
        image->format = format;
        image->getDefaultPitchSize(width, height, 0);
        return image;
    }

private:
    // The rows converted ahead, and those of the work images of the frames being rendered and of
    // the frame before.
    static constexpr std::size_t keptCount = 7;
    static constexpr std::size_t spareCount = 2;
    static constexpr std::size_t preparerCount = 2;
    std::shared_ptr<System::KeptMemory> memory_ = System::KeptMemory::create(keptCount, preparerCount);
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
    // frame, the three the media reader decodes ahead and the one it is decoding. With fewer, the
    // oldest rows, those of the next frame, were let go whenever the reader was ahead.
    static constexpr std::size_t entryCount = 5;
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

std::shared_ptr<ImageBuffer> yuvRowsFor(const ImageBuffer& picture, const YuvConversionBlock& block) {
    auto rows = rowsAhead().take(picture, block);
    if (!rows) {
        rows = keptHalfImages().takeShared(picture.width, picture.height);
        YuvRows::convert(picture, block, *rows);
    }
    rowsAhead().remember(picture.width, picture.height, block);
    return rows;
}

} // namespace Media
