#pragma once
// What programs other than ours read in a media file: ffprobe's facts per stream and the frames and
// samples that ffmpeg decodes. Any test folder may use these (every test program links them).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output, bytes
    std::string messages; // standard error
};

// Runs the program found on PATH with the words (the first is the program), without a shell.
ToolRun runTool(const std::vector<std::string>& words);

// One stream as `ffprobe -count_frames -show_streams` tells it: key to value ("codec_type",
// "codec_tag_string", "nb_read_frames", "width", "sample_rate", ...). Throws when ffprobe fails.
using ProbedStream = std::map<std::string, std::string>;
std::vector<ProbedStream> probeStreams(const std::filesystem::path& file);

// The first video stream decoded by ffmpeg as raw frames of the pixel format ("bgr24", "rgba"...),
// one after another; and the first audio stream as raw samples ("s16le", "f32le"). Throw when
// ffmpeg fails.
std::string decodeVideo(const std::filesystem::path& file, const std::string& pixelFormat);
std::string decodeAudio(const std::filesystem::path& file, const std::string& sampleFormat);

} // namespace TestSupport
