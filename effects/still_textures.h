#pragma once
// The still pictures that the image file sources show, converted to the pixel format. A decoded
// picture is uploaded and converted once and its texels kept on the processor; every frame that
// shows it then starts from a work image that owes those texels to its first use (one upload when
// it is drawn, none when a filter sums it on the processor, instead of an upload and a conversion
// pass). The texels are kept while the image cache hands out the same decoded picture for the
// file: a changed file or size is decoded anew by the cache, and so converted anew here.
#include "media/resource_buffer.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace Effect {

class StillTextures {
public:
    // Textures beyond the limit go, least recently shown first; a picture larger than the limit
    // is converted for each frame and never kept.
    explicit StillTextures(std::size_t byteLimit = defaultByteLimit) : limit_(byteLimit) {}
    ~StillTextures();
    StillTextures(const StillTextures&) = delete;
    StillTextures& operator=(const StillTextures&) = delete;

    // Render threads: a work image of the picture decoded for the file, in the pixel format, the
    // same pixels as converting the picture itself gives.
    std::unique_ptr<Media::ResourceBuffer> copyOf(const std::string& fileName,
                                                  const std::shared_ptr<Media::ImageBuffer>& picture);

    std::size_t keptCount() const;
    std::size_t keptBytes() const;
    static constexpr std::size_t defaultByteLimit = std::size_t{256} << 20;

private:
    struct Entry {
        std::string fileName;
        std::weak_ptr<Media::ImageBuffer> picture; // the decoded picture the texture was made from
        std::uint32_t width = 0, height = 0;
        std::shared_ptr<const Media::ImageBuffer> texels; // in the pixel format
        std::size_t bytes = 0;
    };
    void dropBeyondLimit();

    mutable std::mutex mutex_; // taken inside the GPU lock, never around it
    std::list<Entry> entries_; // most recently shown first
    std::size_t bytes_ = 0;
    std::size_t limit_;
};

} // namespace Effect
