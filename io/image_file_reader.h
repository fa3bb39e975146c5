#pragma once
// The built-in reader of still images ("WIC image file reader", the name users' settings know it
// by): an image file looks like a video of one frame, loaded through the image service. Nothing is
// kept open: every read loads the file as it is now.
#include "io/input_plugin.h"

namespace Plugin {

class ImageFileReader : public InputPlugin {
public:
    ImageFileReader();
    // Loads the file once for its size and format; a file that cannot be decoded throws, so no
    // other reader is tried. The track is ignored.
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;

    class InputImageFile : public InputFile {
    public:
        explicit InputImageFile(std::string path) : path_(std::move(path)) {}
        // The file loaded again; the frame number is ignored.
        std::shared_ptr<Media::ImageBuffer> readVideo(int frame) override;

    private:
        std::string path_;
    };
};

} // namespace Plugin
