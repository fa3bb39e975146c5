#include "io/media_file_reader.h"

#include "io/media_source_reader.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <algorithm>

namespace Plugin {
namespace {

// Pictures decoded ahead of the requests, about 4 MB each at 1080p. One is enough: a decoder on
// several threads holds the next frames half decoded anyway, and gives them as soon as it is asked
// again; each picture more waited as a frame of resident memory.
constexpr int aheadPictures = 1;

} // namespace

MediaFileReader::InputMediaFile::InputMediaFile() = default;
MediaFileReader::InputMediaFile::~InputMediaFile() = default;

std::shared_ptr<Media::ImageBuffer> MediaFileReader::InputMediaFile::readVideo(int frame) {
    return videoReader ? videoReader->readVideo(frame) : nullptr;
}

std::shared_ptr<Media::AudioBlockBuffer> MediaFileReader::InputMediaFile::readAudio(int block) {
    return audioReader ? audioReader->readAudio(block) : nullptr;
}

MediaFileReader::MediaFileReader()
    : InputPlugin("Media Foundation file reader",
                  {
                      {"AviFile (*.avi)", "*.avi"},
                      {"Mp4File (*.mp4)", "*.mp4"},
                      {"MpgFile (*.mpg)", "*.mpg"},
                      {"WavFile (*.wav)", "*.wav"},
                      {"Mp3File (*.mp3)", "*.mp3"},
                  },
                  "", deliversVideo | deliversAudio) {}

std::shared_ptr<InputFile> MediaFileReader::openFile(const std::string& path, unsigned track) {
    auto reader = std::make_unique<Media::MediaSourceReader>();
    if (!reader->open(path)) return {};
    auto file = std::make_shared<InputMediaFile>();
    file->flag |= InputFile::multiTrack;

    if (reader->hasVideo()) {
        file->videoTrackNum = static_cast<int>(reader->videoStreams().size());
        if (reader->selectVideoStream(std::min<std::size_t>(reader->videoStreams().size() - 1, track))) {
            const auto& video = reader->videoInfo();
            file->flag |= InputFile::hasVideo;
            file->frameNum = video.frameNum;
            file->rate = video.rate;
            file->scale = video.scale;
            file->videoFormat = video.format;
            file->width = video.width;
            file->height = video.height;
            // Played or saved frames come in steps: their decoding runs ahead of the requests.
            reader->setReadAhead(aheadPictures);
            file->videoReader = std::move(reader);
        }
    }

    // The audio goes through a reader of its own when the first one serves the video. When that
    // second open fails, the file keeps its video and has no audio.
    std::unique_ptr<Media::MediaSourceReader> audio = std::move(reader);
    if (!audio && file->videoReader->hasAudio()) {
        audio = std::make_unique<Media::MediaSourceReader>();
        if (!audio->open(path)) audio.reset();
    }
    if (audio && audio->hasAudio()) {
        file->audioTrackNum = static_cast<int>(audio->audioStreams().size());
        if (audio->selectAudioStream(std::min<std::size_t>(audio->audioStreams().size() - 1, track))) {
            const auto& sound = audio->audioInfo();
            file->flag |= InputFile::hasAudio;
            file->sampleNum = sound.sampleNum;
            file->audioFormat = sound.format;
            file->audioBits = sound.bits;
            file->audioChannels = sound.channels;
            file->audioRate = sound.sampleRate;
            file->audioReader = std::move(audio);
        }
    }
    return file;
}

} // namespace Plugin
