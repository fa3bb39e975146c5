/*
 * Keeps the converted texels of decoded still pictures on the processor, in a list ordered by last
 * use and held within a byte budget. A request first drops the entries whose decoded picture is
 * gone, then searches by file name. A hit hands out a new work image that owes the kept texels; a
 * miss converts the picture, reads the result back and stores it. List and byte count change
 * together under one mutex, taken after the GPU lock.
 */
#include "effects/still_textures.h"

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/yuv_format.h"

#include <algorithm>

namespace Effect {
namespace {

// Widening the width first keeps the product from wrapping in 32 bits; 1920 by 1080 gives
// 16,588,800 bytes.
std::size_t textureBytes(const Media::ResourceBuffer& texture) {
    return std::size_t{texture.width} * texture.height * 8; // four 16-bit channels
}

} // namespace

StillTextures::~StillTextures() = default;

namespace {

// A work image of the texels, which it uploads on its first use.
std::unique_ptr<Media::ResourceBuffer> owing(const std::shared_ptr<const Media::ImageBuffer>& texels) {
    constexpr const char* place = "Effect::StillTextures::copyOf";
    auto image = std::make_unique<Media::ResourceBuffer>(texels->width, texels->height, texels->format);
    image->uploadOnFirstUse(texels, place);
    return image;
}

} // namespace

std::unique_ptr<Media::ResourceBuffer> StillTextures::copyOf(const std::string& fileName,
                                                             const std::shared_ptr<Media::ImageBuffer>& picture) {
    if (!picture) return nullptr;
    auto gpu = Media::Direct3DService::get().lock();
    std::lock_guard guard(mutex_);
    // A texture whose picture the image cache let go (emptied by "キャッシュを破棄", or beyond its
    // limit) can never be handed out again.
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!entry->picture.expired()) {
            ++entry;
            continue;
        }
        bytes_ -= entry->bytes;
        entry = entries_.erase(entry);
    }
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.fileName == fileName; });
    if (found != entries_.end()) {
        const auto kept = found->picture.lock();
        // The name alone proves nothing: the entry counts only while it refers to this very
        // picture object at the same size, otherwise it is replaced below.
        if (kept == picture && found->width == picture->width && found->height == picture->height) {
            // Splicing relinks the node without copying it, so found stays valid for the next
            // line.
            entries_.splice(entries_.begin(), entries_, found);
            return owing(found->texels);
        }
        bytes_ -= found->bytes;
        entries_.erase(found);
    }
    auto converted = std::make_unique<Media::ResourceBuffer>(*picture, Media::YuvColorSetting{});
    const std::size_t bytes = textureBytes(*converted);
    if (bytes == 0 || bytes > limit_) return converted;
    auto texels = converted->readPixels("Effect::StillTextures::copyOf");
    entries_.push_front(Entry{fileName, picture, picture->width, picture->height, texels, bytes});
    bytes_ += bytes;
    dropBeyondLimit();
    return owing(texels);
}

void StillTextures::dropBeyondLimit() {
    // Eviction starts at the back; the entry just pushed to the front fits the limit by itself and
    // so survives.
    while (bytes_ > limit_ && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

std::size_t StillTextures::keptCount() const {
    std::lock_guard guard(mutex_);
    return entries_.size();
}

std::size_t StillTextures::keptBytes() const {
    std::lock_guard guard(mutex_);
    return bytes_;
}

} // namespace Effect
