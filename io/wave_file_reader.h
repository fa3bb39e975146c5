#pragma once
// The built-in reader of RIFF WAVE files ("Wave File Reader"): 16- and 24-bit integer PCM and
// 32-bit float, stored plainly or in the extensible layout, are read directly as one-second
// blocks; other formats are decoded to 16-bit PCM by libavcodec, and a format no decoder takes is
// refused at the open, so that no compressed data is ever played as PCM noise. A file whose data
// chunk runs past its end is read as far as it goes.
#include "foundation/file.h"
#include "io/compressed_audio_reader.h"
#include "io/input_plugin.h"

#include <cstdint>

namespace Plugin {

class WaveFileReader : public InputPlugin {
public:
    WaveFileReader();
    // A new file with audio, or empty when it cannot be read (the reason is in the log). The track
    // is ignored.
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;

    class WavFileInput : public InputFile {
    public:
        // Parses the file and opens its read handle; false (the failure logged) when it offers no
        // audio.
        bool open(const std::string& path);
        // One second from block x audioRate on, the part past the data silent; empty without a
        // read handle. Runs under the audio staging buffer's mutex.
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block) override;

        class FileParse;

    private:
        System::Handle file_; // open from a successful open to the end
        std::int64_t dataOffset_ = 0; // of the data chunk's content
        std::int64_t dataSize_ = 0; // the bytes of it that the file holds
        CompressedAudioReader compressed_; // open for formats that are not read directly
    };
};

} // namespace Plugin
