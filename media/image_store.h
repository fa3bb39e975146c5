#pragma once
// The memory of frame-sized CPU images that the render makes anew for every frame (frames read
// back for writers and the preview, the passes of filters summed on the processor), kept when the
// last holder of an image lets go of it: the next frame's image then lands in memory that is
// mapped already, where a new block of a frame's size costs a page fault per page and a zeroing
// pass before its maker writes every byte again. The holders keep the store alive, so it outlives
// every image.
#include "media/image_buffer.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Media {

class ImageStore : public std::enable_shared_from_this<ImageStore> {
public:
    static std::shared_ptr<ImageStore> get();

    // An image of the format and size with the default pitch, its bytes undefined: its maker
    // writes every byte. A kept block serves it when it is at most a third larger; when none does,
    // those a little short of it go as its new block is made.
    std::shared_ptr<ImageBuffer> take(DxgiFormat format, std::uint32_t width, std::uint32_t height);

    std::size_t keptBytes() const;

    // A few frames in flight for a writer and the passes of a blur of a frame: up to sixteen blocks,
    // as much memory as eight frames of 1080p in half floats.
    static constexpr std::size_t keptLimit = 16;
    static constexpr std::size_t keptByteLimit = std::size_t{8} * 1920 * 1080 * 8;

private:
    void give(ImageBuffer* image) noexcept;

    mutable std::mutex mutex_;
    std::vector<System::AlignedBuffer> kept_;
    std::size_t keptBytes_ = 0;
};

} // namespace Media
