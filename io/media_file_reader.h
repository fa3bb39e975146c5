#pragma once
// The general media reader ("Media Foundation file reader", the name users' settings know it by):
// movies and sound files of the kinds FFmpeg reads. An open file keeps one stream reader for its
// video and a second one over the same file for its audio, so that the two are read on different
// threads without waiting for each other.
#include "io/input_plugin.h"

#include <memory>

namespace Media {
class MediaSourceReader;
}

namespace Plugin {

class MediaFileReader : public InputPlugin {
public:
    class InputMediaFile : public InputFile {
    public:
        InputMediaFile();
        ~InputMediaFile() override;
        // Empty without a video (audio) reader.
        std::shared_ptr<Media::ImageBuffer> readVideo(int frame) override;
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block) override;

        // Declared in this order so that the audio reader goes first.
        std::unique_ptr<Media::MediaSourceReader> videoReader;
        std::unique_ptr<Media::MediaSourceReader> audioReader;
    };

    MediaFileReader();
    // The file with the track's video and audio stream (the last of each kind when the file has
    // fewer); empty when FFmpeg cannot open it.
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
};

} // namespace Plugin
