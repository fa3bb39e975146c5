#include "media/image_store.h"

namespace Media {

std::shared_ptr<ImageStore> ImageStore::get() {
    static const std::shared_ptr<ImageStore> store = std::make_shared<ImageStore>();
    return store;
}

std::shared_ptr<ImageBuffer> ImageStore::take(DxgiFormat format, std::uint32_t width, std::uint32_t height) {
    constexpr const char* place = "Media::ImageStore::take";
    auto image = std::make_unique<ImageBuffer>();
    image->format = format;
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t bytes = height * ImageBuffer::defaultPitch(format, width, place);
        // The block that fits best, and only one not much larger than the image: a frame's block
        // taken by a few rows (a blur's rows between two passes) would make the next frame's
        // image map a block of its own, one more frame of resident memory.
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->capacity() >= bytes && std::size_t{it->capacity()} * 3 <= std::size_t{bytes} * 4 &&
                (best == kept_.end() || it->capacity() < best->capacity()))
                best = it;
        if (best != kept_.end()) {
            keptBytes_ -= best->capacity();
            image->data = std::move(*best);
            kept_.erase(best);
        } else {
            // A block a little short of the image (a frame's own size beside the grown sizes of a
            // blur's passes, say) would lie idle beside the new one: the new one serves both.
            std::erase_if(kept_, [&](const System::AlignedBuffer& block) {
                if (block.capacity() >= bytes || std::size_t{block.capacity()} * 4 < std::size_t{bytes} * 3)
                    return false;
                keptBytes_ -= block.capacity();
                return true;
            });
        }
    }
    image->getDefaultPitchSize(width, height, 0);
    return std::shared_ptr<ImageBuffer>(image.release(),
                                        [store = shared_from_this()](ImageBuffer* done) { store->give(done); });
}

std::size_t ImageStore::keptBytes() const {
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

void ImageStore::give(ImageBuffer* image) noexcept {
    std::unique_ptr<ImageBuffer> owned(image);
    std::lock_guard lock(mutex_);
    const std::size_t bytes = image->data.capacity();
    if (bytes == 0) return;
    // Past the limits the smallest blocks go first: a frame's block is the one worth keeping.
    while (!kept_.empty() && (kept_.size() >= keptLimit || keptBytes_ + bytes > keptByteLimit)) {
        auto smallest = std::min_element(kept_.begin(), kept_.end(),
                                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (smallest->capacity() >= bytes) return;
        keptBytes_ -= smallest->capacity();
        kept_.erase(smallest);
    }
    if (keptBytes_ + bytes > keptByteLimit) return;
    keptBytes_ += bytes;
    kept_.push_back(std::move(image->data));
}

} // namespace Media
