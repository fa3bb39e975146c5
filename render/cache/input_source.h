#pragma once
// What the media caches read of files: the input service's open-file cache and readers. The input
// service lives in a higher layer, which installs its answers here at start-up; the caches take
// them when they are built.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Media {
class AudioBuffer;
class ImageBuffer;
} // namespace Media

namespace Cache {

class InputSource {
public:
    virtual ~InputSource() = default;

    // The key of a file's track: the path for track 0, else ":", the track character and the
    // path. Throws "invalid track index" for a track above 50.
    virtual std::string makeMultiTrackFileName(std::string_view path, unsigned int track) = 0;
    // The frame of the video input `name` (opened through the open-file cache) at a time in
    // seconds, by the file's own time-to-frame operation; none when it does not open as video.
    virtual std::optional<int> videoFrameAt(const std::string& name, double time) = 0;
    // Frame `frame` of the video input `name` (a still image is a one-frame video input); empty
    // when it does not open or the frame cannot be read.
    virtual std::shared_ptr<Media::ImageBuffer> readVideo(const std::string& name, int frame) = 0;
    // The sampling rate of the audio input `name` (opened through the open-file cache); 0 when it
    // does not open as audio. The base raises "not implement.": a source that the audio cache
    // reads must answer both audio questions.
    virtual unsigned int audioRate(const std::string& name);
    // Block `block` of the audio input `name`: planar samples from block x rate on, one second at
    // the input's own rate; empty when it does not open or nothing was read. A failed read may
    // raise; the audio cache's loader logs it. The base raises "not implement.".
    virtual std::shared_ptr<Media::AudioBuffer> readAudio(const std::string& name, int block);
    // The samples per channel of the audio input `name`; 0 when it does not open as audio. The
    // base raises "not implement.": a source that the waveform cache reads must answer it.
    virtual std::int64_t audioSampleCount(const std::string& name);
};

// Installed on the main thread before the caches are built and removed after they are gone.
void setInputSource(InputSource* source);
InputSource* inputSource();

} // namespace Cache
