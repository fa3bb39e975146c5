#include "io/media_source_reader.h"

#include "foundation/exception.h"
#include "foundation/kept_memory.h"
#include "foundation/log.h"
#include "media/audio_buffer.h"
#include "media/dxgi_format.h"
#include "media/image_buffer.h"
#include "platform/media/ffmpeg_error.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/intreadwrite.h>
}

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Media {
namespace {

constexpr std::int64_t second = 10'000'000; // in 100-ns units
constexpr AVRational timeUnit{1, 10'000'000};
constexpr int largestSide = 16384;
// A block holds one second: a rate beyond this would make every block a huge allocation.
constexpr int highestRate = 3072000;
// Reads the demuxer refuses in a row before the rest of the file counts as unreadable.
constexpr int refusedReadsInARow = 8;
// Frames the decoder fails in a row before it counts as unable to go on.
constexpr int rejectedInARow = 64;
// Packets read at most while looking for a stream's first packet.
constexpr int scannedPackets = 256;

// a x b / (c x d) in 128 bits, cut to [0, limit].
std::int64_t scaledCount(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t limit) {
    if (c <= 0 || d <= 0) return 0;
    __int128 value = static_cast<__int128>(a) * b / (static_cast<__int128>(c) * d);
    return static_cast<std::int64_t>(std::clamp<__int128>(value, 0, limit));
}

// A sum or difference of time stamps or sample counts read from the file, kept far from the ends
// of the 64-bit range so that later sums cannot overflow either.
std::int64_t bounded(__int128 value) {
    constexpr __int128 limit = __int128{1} << 60;
    return static_cast<std::int64_t>(std::clamp<__int128>(value, -limit, limit));
}

// The average frame rate, else the real base rate; 0/0 when neither is usable.
AVRational usableFrameRate(const AVStream& stream) {
    for (AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0) return rate;
    return {0, 0};
}

// Where the stream's first shown sample lies, in AV_TIME_BASE units; AV_NOPTS_VALUE when unknown.
// Matroska's start times still count an audio codec's delay samples, which are never shown.
std::int64_t shownStart(const AVStream& stream) {
    if (stream.start_time == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    std::int64_t start = av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q);
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO && codec.initial_padding > 0 && codec.sample_rate > 0)
        start = bounded(__int128{start} +
                        av_rescale_q(codec.initial_padding, AVRational{1, codec.sample_rate}, AV_TIME_BASE_Q));
    return start;
}

// The file's start: the earliest first shown sample of its pictures and sound, else the
// container's start, else 0.
std::int64_t fileStart(const AVFormatContext& input) {
    std::int64_t earliest = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        const auto type = stream.codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO &&
            (type != AVMEDIA_TYPE_VIDEO || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)))
            continue;
        const std::int64_t start = shownStart(stream);
        if (start != AV_NOPTS_VALUE && (earliest == AV_NOPTS_VALUE || start < earliest)) earliest = start;
    }
    if (earliest != AV_NOPTS_VALUE) return earliest;
    return input.start_time != AV_NOPTS_VALUE ? input.start_time : 0;
}

// The container's duration, else the longest stream's.
std::int64_t fileDuration(const AVFormatContext& input) {
    if (input.duration != AV_NOPTS_VALUE && input.duration > 0)
        return av_rescale_q(input.duration, AV_TIME_BASE_Q, timeUnit);
    std::int64_t longest = 0;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
            longest = std::max(longest, av_rescale_q(stream.duration, stream.time_base, timeUnit));
    }
    return longest;
}

// The clockwise turn (0, 90, 180 or 270 degrees) that the stream's display matrix asks for before
// the picture is shown, as a phone records it; 0 for none or a turn off the right angles.
int displayRotation(const AVStream& stream) {
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(std::int32_t)) return 0;
    // The matrix's angle counts anticlockwise.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isfinite(degrees)) return 0;
    const double quarters = degrees / 90.0;
    const long rounded = std::lround(quarters);
    if (std::abs(quarters - static_cast<double>(rounded)) > 0.01) return 0;
    return static_cast<int>(((rounded % 4) + 4) % 4) * 90;
}

// Turns a picture of width x height in the layout clockwise by the degrees into rows `pitch`
// bytes apart. YUY2 is turned per pixel, with the two chroma samples of an output pair averaged.
void rotatePicture(const std::uint8_t* source, std::size_t sourcePitch, int width, int height,
                   Ffmpeg::PixelLayout layout, int degrees, std::uint8_t* target, std::size_t pitch) {
    const bool sideways = degrees == 90 || degrees == 270;
    const int outWidth = sideways ? height : width;
    const int outHeight = sideways ? width : height;
    // The source pixel shown at (x, y) of the turned picture.
    const auto sourceOf = [&](int x, int y) -> std::pair<int, int> {
        switch (degrees) {
        case 90: return {y, height - 1 - x};
        case 180: return {width - 1 - x, height - 1 - y};
        default: return {width - 1 - y, x}; // 270
        }
    };
    for (int y = 0; y < outHeight; ++y) {
        std::uint8_t* row = target + static_cast<std::size_t>(y) * pitch;
        if (layout == Ffmpeg::PixelLayout::Yuy2) {
            for (int x = 0; x < outWidth; x += 2) {
                const auto [x0, y0] = sourceOf(x, y);
                const auto [x1, y1] = x + 1 < outWidth ? sourceOf(x + 1, y) : std::pair<int, int>{x0, y0};
                const std::uint8_t* p0 = source + static_cast<std::size_t>(y0) * sourcePitch;
                const std::uint8_t* p1 = source + static_cast<std::size_t>(y1) * sourcePitch;
                const std::size_t pair0 = static_cast<std::size_t>(x0 & ~1) * 2;
                const std::size_t pair1 = static_cast<std::size_t>(x1 & ~1) * 2;
                std::uint8_t* out = row + static_cast<std::size_t>(x) * 2;
                out[0] = p0[static_cast<std::size_t>(x0) * 2];
                out[1] = static_cast<std::uint8_t>((p0[pair0 + 1] + p1[pair1 + 1] + 1) / 2);
                out[2] = p1[static_cast<std::size_t>(x1) * 2];
                out[3] = static_cast<std::uint8_t>((p0[pair0 + 3] + p1[pair1 + 3] + 1) / 2);
            }
        } else {
            const std::size_t bytes = Ffmpeg::bytesPerPixel(layout);
            for (int x = 0; x < outWidth; ++x) {
                const auto [sx, sy] = sourceOf(x, y);
                std::memcpy(row + static_cast<std::size_t>(x) * bytes,
                            source + static_cast<std::size_t>(sy) * sourcePitch + static_cast<std::size_t>(sx) * bytes,
                            bytes);
            }
        }
    }
}

} // namespace

// The memory of the pictures a reader hands out, taken back when the last user lets a picture go.
// While the pictures handed out are all held (by the image cache, say), fresh memory for the next
// ones is made ready beside the decoding, on three threads (one thread gets a block's pages at about
// a third of the rate three get together). A render stepping forward gives its pictures back as it
// goes (the image cache lets them go), and the pictures read ahead come back in turn, each before
// the next read takes one: while the requests step on, read ahead or not, no spare is made, and only
// the blocks given back are kept. Spares made then only pushed the blocks given back out of the kept
// ones, each a fresh frame of pages to fault in. Each one idle is a frame of resident memory.
class MediaSourceReader::PictureMemory {
public:
    static constexpr std::size_t spareCount = 2;
    static constexpr std::size_t spareCountAhead = 0;
    // The spares, and the pictures a render holds while the next are decoded.
    static constexpr std::size_t keptCount = spareCountAhead + 2;
    static constexpr std::size_t preparerCount = 3;

    // An empty picture, on kept memory of at least `bytes` when there is some.
    std::shared_ptr<ImageBuffer> picture(std::uint32_t bytes, bool stepping) {
        return ImageBuffer::onKeptMemory(memory_, bytes, stepping ? spareCountAhead : spareCount);
    }

    std::size_t preparersStarted() const { return memory_->preparersStarted(); }

private:
    std::shared_ptr<System::KeptMemory> memory_ = System::KeptMemory::create(keptCount, preparerCount);
};

// Frames read on beyond the requests while they step forward alike. The thread reads through the
// reader's own read under its lock, so each picture is the one a request of that frame at that
// moment would have made; it only reads while a request is not waiting for something else.
class MediaSourceReader::ReadAhead {
public:
    ReadAhead(MediaSourceReader& reader, int pictures) : reader_(reader), pictures_(std::size_t(pictures)) {}

    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The picture of the frame when it was read ahead, waiting for it while it is being read; none
    // otherwise, and then every picture read ahead is dropped and no read starts until served().
    std::optional<std::shared_ptr<ImageBuffer>> take(int frame) {
        const FileStamp now = stampOf(reader_.path_);
        std::unique_lock lock(mutex_);
        if (now != stamp_) {
            // The file changed under its reader: what was read before does not count.
            dropLocked();
            stamp_ = now;
        }
        for (;;) {
            auto found = std::find_if(ready_.begin(), ready_.end(), [&](const Ahead& a) { return a.frame == frame; });
            if (found != ready_.end()) {
                dropped_ += found - ready_.begin();
                auto picture = std::move(found->picture);
                ready_.erase(ready_.begin(), found + 1);
                wake_.notify_all();
                return picture;
            }
            if (reading_ != frame || generation_ != readingGeneration_) break;
            landed_.wait(lock);
        }
        dropLocked();
        paused_ = true;
        return std::nullopt;
    }

    // After a request of the frame was served: the steps so far, and the next reads.
    void served(int frame) {
        std::unique_lock lock(mutex_);
        paused_ = false;
        const int step = frame - last_;
        last_ = frame;
        const bool alike = step >= 1 && step <= largestStep && step == lastStep_;
        lastStep_ = step;
        if (!alike) {
            dropLocked();
            step_ = 0;
            return;
        }
        if (step_ != step || (ready_.empty() && !reading_)) {
            dropLocked();
            step_ = step;
            next_ = frame + step;
        }
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { threadMain(); });
            } catch (...) {
                step_ = 0; // no thread: reads only what is asked
                return;
            }
        }
        wake_.notify_all();
    }

    // Whether a request of the frame goes on in the steps of those before.
    bool continuesSteps(int frame) const {
        std::lock_guard lock(mutex_);
        return lastStep_ >= 1 && lastStep_ <= largestStep && frame - last_ == lastStep_;
    }

    // Forgets every step and picture (a new file or stream); waits for a read under way.
    void reset() {
        std::unique_lock lock(mutex_);
        dropLocked();
        step_ = 0;
        lastStep_ = 0;
        last_ = std::numeric_limits<int>::min() / 2;
        landed_.wait(lock, [&] { return !reading_; });
    }

    std::int64_t dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

    std::size_t readyCount() const {
        std::lock_guard lock(mutex_);
        return ready_.size();
    }

private:
    struct Ahead {
        int frame;
        std::shared_ptr<ImageBuffer> picture;
    };
    struct FileStamp {
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::string& path) {
        std::error_code error;
        FileStamp stamp;
        stamp.time = std::filesystem::last_write_time(path, error);
        if (!error) stamp.size = std::filesystem::file_size(path, error);
        return error ? FileStamp{} : stamp;
    }

    // The frames past the end repeat the last one: nothing to read ahead there.
    bool wanted() const {
        return !paused_ && step_ > 0 && ready_.size() < pictures_ && next_ < reader_.video_.frameNum;
    }

    void dropLocked() {
        dropped_ += static_cast<std::int64_t>(ready_.size());
        ready_.clear();
        ++generation_;
    }

    void threadMain() {
        pthread_setname_np(pthread_self(), "MovieReadAhead");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || wanted(); });
            if (quit_) return;
            const int frame = next_;
            reading_ = frame;
            readingGeneration_ = generation_;
            lock.unlock();
            std::shared_ptr<ImageBuffer> picture;
            try {
                std::lock_guard read(reader_.readMutex_);
                picture = reader_.readVideoLocked(frame, true);
            } catch (...) {
                // The request of this frame reads it again and reports the failure.
            }
            lock.lock();
            const bool current = readingGeneration_ == generation_;
            reading_.reset();
            if (current && picture) {
                ready_.push_back({frame, std::move(picture)});
                next_ = frame + step_;
            } else if (current) {
                step_ = 0; // nothing there: read only what is asked until the steps resume
            }
            landed_.notify_all();
        }
    }

    static constexpr int largestStep = 4;
    MediaSourceReader& reader_;
    const std::size_t pictures_;
    mutable std::mutex mutex_;
    std::condition_variable wake_; // a read wanted, or the end
    std::condition_variable landed_; // a read ahead ended
    std::deque<Ahead> ready_; // in frame order, each a step after the one before
    FileStamp stamp_;
    int last_ = std::numeric_limits<int>::min() / 2; // the last frame served
    int lastStep_ = 0;
    int step_ = 0; // 0: no reading ahead
    int next_ = 0; // the next frame to read ahead
    std::optional<int> reading_; // the frame being read ahead
    std::uint64_t generation_ = 0; // changes whenever what was read ahead is dropped
    std::uint64_t readingGeneration_ = 0;
    bool paused_ = false; // a request reads for itself
    bool quit_ = false;
    std::int64_t dropped_ = 0;
    std::thread thread_; // last: started once the rest is made
};

MediaSourceReader::MediaSourceReader() : pictureMemory_(std::make_shared<PictureMemory>()) {}
MediaSourceReader::~MediaSourceReader() = default;

void MediaSourceReader::setReadAhead(int pictures) {
    readAhead_.reset();
    if (pictures > 0) readAhead_ = std::make_unique<ReadAhead>(*this, pictures);
}

std::int64_t MediaSourceReader::droppedAheadCount() const { return readAhead_ ? readAhead_->dropped() : 0; }

std::size_t MediaSourceReader::readyAheadCount() const { return readAhead_ ? readAhead_->readyCount() : 0; }

std::size_t MediaSourceReader::sparePreparersStarted() const { return pictureMemory_->preparersStarted(); }

bool MediaSourceReader::open(const std::string& path) {
    constexpr const char* place = "Media::MediaSourceReader::open";
    if (readAhead_) readAhead_->reset();
    decoder_.reset();
    input_.reset();
    try {
        input_ = Ffmpeg::openInput(path, place);
        packet_ = Ffmpeg::makePacket(place);
        current_ = Ffmpeg::makeFrame(place);
        decoded_ = Ffmpeg::makeFrame(place);
    } catch (const std::exception&) {
        input_.reset();
        return false;
    }
    duration_ = fileDuration(*input_);
    path_ = path;
    getStreamIndexList();
    hasVideo_ = !videoStreams_.empty();
    hasAudio_ = !audioStreams_.empty();
    return true;
}

void MediaSourceReader::getStreamIndexList() {
    videoStreams_.clear();
    audioStreams_.clear();
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const AVStream& stream = *input_->streams[i];
        // A cover picture is stored as a video stream of one frame; it is no video.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
            videoStreams_.push_back(static_cast<int>(i));
        else if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audioStreams_.push_back(static_cast<int>(i));
    }
}

bool MediaSourceReader::selectVideoStream(std::size_t index) {
    return selectFrom(videoStreams_, index, "Media::MediaSourceReader::selectVideoStream",
                      &MediaSourceReader::setVideoDecode, &MediaSourceReader::getVideoInfo);
}

bool MediaSourceReader::selectAudioStream(std::size_t index) {
    return selectFrom(audioStreams_, index, "Media::MediaSourceReader::selectAudioStream",
                      &MediaSourceReader::setAudioDecode, &MediaSourceReader::getAudioInfo);
}

// A failure to set the stream up is caught: the reader then serves no stream.
bool MediaSourceReader::selectFrom(const std::vector<int>& list, std::size_t index, const char* place,
                                   void (MediaSourceReader::*setDecode)(), void (MediaSourceReader::*getInfo)()) {
    if (index >= list.size()) throw System::buildMessageException(place, "invalid stream index");
    try {
        selectStream(list[index]);
        (this->*setDecode)();
        (this->*getInfo)();
        return true;
    } catch (const std::exception&) {
        decoder_.reset();
        layout_.reset();
        resampler_.reset();
        return false;
    }
}

void MediaSourceReader::selectStream(int stream) {
    if (readAhead_) readAhead_->reset();
    stream_ = stream;
    // The demuxer then hands out the packets of this stream only.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        input_->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream& selected = *input_->streams[stream];
    startTimestamp_ = av_rescale_q(fileStart(*input_), AV_TIME_BASE_Q, selected.time_base);
    hasCurrent_ = false;
    sampleLength_ = 0;
    lastPosition_ = 0;
    draining_ = ended_ = false;
    untimed_ = false;
}

// The stream's decoder; the message when libavcodec has none or it does not open.
void MediaSourceReader::openDecoder(const char* place, const char* message, int flags2) {
    try {
        decoder_ = Ffmpeg::openDecoder(*input_->streams[stream_], place, flags2);
    } catch (const std::exception&) {
        decoder_.reset();
    }
    if (!decoder_) throw System::buildMessageException(place, message);
}

void MediaSourceReader::setVideoDecode() {
    constexpr const char* place = "Media::MediaSourceReader::setVideoDecode";
    openDecoder(place, "can not video decode.");
    layout_ = Ffmpeg::deliveredLayout(decoder_->pix_fmt);
    if (!layout_) throw System::buildMessageException(place, "can not video decode.");
}

void MediaSourceReader::getVideoInfo() {
    constexpr const char* place = "Media::MediaSourceReader::getVideoInfo";
    const AVStream& stream = *input_->streams[stream_];
    int width = decoder_->width;
    int height = decoder_->height;
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide)
        throw System::buildFormattedException(place, "invalid video size.", "width=%d height=%d", width, height);
    AVRational rate = usableFrameRate(stream);
    if (rate.num == 0)
        throw System::buildFormattedException(place, "invalid video frame rate.", "rate=%d/%d",
                                              stream.avg_frame_rate.num, stream.avg_frame_rate.den);
    video_.format = static_cast<int>(
        toNumber(*layout_ == Ffmpeg::PixelLayout::Yuy2 ? DxgiFormat::Yuy2 : DxgiFormat::B8G8R8X8Unorm));
    video_.bytesPerPixel = static_cast<int>(Ffmpeg::bytesPerPixel(*layout_));
    decodedWidth_ = width;
    decodedHeight_ = height;
    // Frames are handed over turned as the display matrix says, so a turned picture is delivered
    // with its sides swapped.
    rotation_ = displayRotation(stream);
    if (rotation_ == 90 || rotation_ == 270) std::swap(width, height);
    video_.width = width;
    video_.height = height;
    video_.pitch = static_cast<int>(Ffmpeg::packedPitch(*layout_, width));
    video_.rate = static_cast<std::uint32_t>(rate.num);
    video_.scale = static_cast<std::uint32_t>(rate.den);
    if (const auto counted = countUntimedFrames()) {
        // Its header has no length either, or one guessed from the bit rate.
        const std::int64_t frames = std::min<std::int64_t>(*counted, std::numeric_limits<std::int32_t>::max());
        untimed_ = true;
        duration_ = timeOfFrame(frames);
        video_.frameNum = static_cast<int>(frames);
        System::Log::warn("Media::MediaSourceReader",
                          "the movie has no time stamps: its frames are counted from its start, and a step back "
                          "reads it again from there [%s]",
                          path_);
        return;
    }
    video_.frameNum = static_cast<int>(
        scaledCount(video_.rate, duration_, video_.scale, second, std::numeric_limits<std::int32_t>::max()));
}

// When the stream's first packet has no time stamp (a raw elementary stream), reads its packets to
// the end, one a frame as the parser cuts them, and counts them; notes where the first one lies.
// Nothing for a stream with time stamps. The first read after this seeks.
std::optional<std::int64_t> MediaSourceReader::countUntimedFrames() {
    std::int64_t frames = 0;
    untimedStart_ = 0;
    for (int refused = 0, packets = 0; refused < refusedReadsInARow && (frames > 0 || packets < scannedPackets);) {
        const int read = av_read_frame(input_.get(), packet_.get());
        if (read < 0) {
            if (read == AVERROR_EOF || (input_->pb && (avio_feof(input_->pb) || input_->pb->error < 0))) break;
            ++refused;
            continue;
        }
        refused = 0;
        ++packets;
        const bool ours = packet_->stream_index == stream_;
        const bool timed = packet_->pts != AV_NOPTS_VALUE || packet_->dts != AV_NOPTS_VALUE;
        const std::int64_t position = packet_->pos;
        av_packet_unref(packet_.get());
        if (!ours) continue;
        if (frames == 0) {
            if (timed) break;
            untimedStart_ = std::max<std::int64_t>(position, 0);
        }
        ++frames;
    }
    hasCurrent_ = false;
    if (frames == 0) return std::nullopt;
    return frames;
}

void MediaSourceReader::setAudioDecode() {
    // Every decoded piece keeps all its samples: which ones are shown follows from where the
    // piece lies, the same after a seek as in order (the decoder's own skipping restarts at
    // every flush).
    openDecoder("Media::MediaSourceReader::setAudioDecode", "can not audio decode.", AV_CODEC_FLAG2_SKIP_MANUAL);
}

void MediaSourceReader::getAudioInfo() {
    constexpr const char* place = "Media::MediaSourceReader::getAudioInfo";
    int channels = decoder_->ch_layout.nb_channels;
    int rate = decoder_->sample_rate;
    if (channels <= 0 || rate <= 0 || rate > highestRate)
        throw System::buildFormattedException(place, "invalid audio stream format.", "channel=%d rate=%d", channels,
                                              rate);
    resampler_ = std::make_unique<Ffmpeg::AudioResampler>(rate, channels);
    audio_.format = AudioFormat::IeeeFloat;
    audio_.bits = 32;
    audio_.channels = resampler_->channels();
    audio_.sampleRate = rate;
    audio_.blockAlign = audio_.bits * audio_.channels / 8;
    const AVStream& stream = *input_->streams[stream_];
    readFirstPacket();
    // Sample 0 of the stream lies where its first shown sample lies after the file's start
    // (later than the pictures, say).
    const std::int64_t shown = shownStart(stream);
    startOffset_ = shown == AV_NOPTS_VALUE
                       ? 0
                       : std::max<std::int64_t>(0, bounded(av_rescale_q(bounded(__int128{shown} - fileStart(*input_)),
                                                                        AV_TIME_BASE_Q, AVRational{1, rate})));
    // The length: where the header says the stream ends, or where its last packet ends less what
    // that packet marks to be dropped, whichever is earlier. Neither counts the priming samples.
    std::optional<std::int64_t> end;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0 && stream.start_time != AV_NOPTS_VALUE)
        end = positionOfIndex(indexOf(bounded(__int128{stream.start_time} + stream.duration), 0));
    else if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0 && input_->start_time != AV_NOPTS_VALUE)
        end = positionOfIndex(indexOf(
            av_rescale_q(bounded(__int128{input_->start_time} + input_->duration), AV_TIME_BASE_Q, stream.time_base),
            0));
    if (const auto last = lastPacketEnd()) end = end ? std::min(*end, *last) : *last;
    audio_.sampleNum = std::max<std::int64_t>(
        0, end ? *end : scaledCount(rate, duration_, second, 1, std::numeric_limits<std::int64_t>::max()));
    hasCurrent_ = false;
    sampleLength_ = 0; // the next read seeks back to the start
}

// The first packet of the stream: its time stamp, and the priming samples it marks to be skipped
// (an encoder's, as MP4 and MP3 mark them), else the codec's delay (Opus in Matroska). A stream is
// selected right after the open, while the demuxer still hands out the packets from the start.
void MediaSourceReader::readFirstPacket() {
    const AVStream& stream = *input_->streams[stream_];
    firstTimestamp_ = AV_NOPTS_VALUE;
    primingSamples_ = std::max(stream.codecpar->initial_padding, 0);
    for (int packets = 0; packets < scannedPackets; ++packets) {
        if (av_read_frame(input_.get(), packet_.get()) < 0) break;
        const bool ours = packet_->stream_index == stream_;
        if (ours) {
            std::size_t size = 0;
            const std::uint8_t* data = av_packet_get_side_data(packet_.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (data && size >= 4) primingSamples_ = AV_RL32(data);
            firstTimestamp_ = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        }
        av_packet_unref(packet_.get());
        if (ours) break;
    }
    if (firstTimestamp_ == AV_NOPTS_VALUE)
        firstTimestamp_ = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : startTimestamp_;
}

// Where the last packet of the stream ends, less the samples it marks to be dropped (an encoder's
// padding); empty when the end of the file cannot be reached in a few packets.
std::optional<std::int64_t> MediaSourceReader::lastPacketEnd() {
    const AVStream& stream = *input_->streams[stream_];
    if (duration_ <= 0) return std::nullopt;
    // A little before the end: enough packets for the last one, few enough to read at once.
    const std::int64_t near = toTimestamp(std::max<std::int64_t>(0, duration_ - second));
    if (av_seek_frame(input_.get(), stream_, near, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
    std::optional<std::int64_t> end;
    bool reachedEnd = false;
    for (int packets = 0; packets < scannedPackets * 64; ++packets) {
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            reachedEnd = true;
            break;
        }
        if (packet_->stream_index == stream_ && packet_->pts != AV_NOPTS_VALUE && packet_->duration > 0) {
            std::size_t size = 0;
            const std::uint8_t* data = av_packet_get_side_data(packet_.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            const std::int64_t dropped = data && size >= 8 ? AV_RL32(data + 4) : 0;
            const std::int64_t length =
                bounded(av_rescale_q(packet_->duration, stream.time_base, AVRational{1, audio_.sampleRate}));
            end = positionOfIndex(bounded(__int128{indexOf(packet_->pts, length)} + length - dropped));
        }
        av_packet_unref(packet_.get());
    }
    if (!reachedEnd) return std::nullopt;
    return end;
}

// The sample index from the start of the first packet of a piece that starts at the time stamp.
// Where the time base is coarser than a sample (Matroska's milliseconds), the index is set on the
// grid of whole pieces of `length` samples from the first packet: an encoder cuts its pieces
// alike, and the stamp alone would be off by up to half its unit.
std::int64_t MediaSourceReader::indexOf(std::int64_t timestamp, std::int64_t length) const {
    const AVRational base = input_->streams[stream_]->time_base;
    const AVRational sample{1, audio_.sampleRate};
    const std::int64_t index = bounded(av_rescale_q(bounded(__int128{timestamp} - firstTimestamp_), base, sample));
    const bool coarse = static_cast<std::int64_t>(base.num) * audio_.sampleRate > base.den;
    if (!coarse || length <= 0) return index;
    return static_cast<std::int64_t>(std::llround(static_cast<double>(index) / static_cast<double>(length))) * length;
}

std::int64_t MediaSourceReader::positionOfIndex(std::int64_t index) const {
    return bounded(__int128{index} - primingSamples_ + startOffset_);
}

std::int64_t MediaSourceReader::toTime(std::int64_t timestamp) const {
    return av_rescale_q(timestamp - startTimestamp_, input_->streams[stream_]->time_base, timeUnit);
}

std::int64_t MediaSourceReader::toTimestamp(std::int64_t time) const {
    return av_rescale_q(time, timeUnit, input_->streams[stream_]->time_base) + startTimestamp_;
}

// Where the frame's picture starts, on the stream's frame grid.
std::int64_t MediaSourceReader::timeOfFrame(std::int64_t frame) const {
    return std::llround(static_cast<double>(frame) * second * video_.scale / video_.rate);
}

// Back to the first packet with a fresh decoder: the frames then come as on the first reading, and
// their count tells their times.
void MediaSourceReader::restartUntimed(const char* place) {
    Ffmpeg::check(av_seek_frame(input_.get(), stream_, untimedStart_, AVSEEK_FLAG_BYTE), "av_seek_frame", place);
    openDecoder(place, "can not video decode.");
    untimedFrames_ = 0;
    draining_ = ended_ = false;
}

void MediaSourceReader::seekTo(std::int64_t time, const char* place) {
    if (untimed_) {
        restartUntimed(place);
        return;
    }
    std::int64_t timestamp = toTimestamp(time);
    int result = av_seek_frame(input_.get(), stream_, timestamp, AVSEEK_FLAG_BACKWARD);
    // Before the first key frame some demuxers find nothing backwards; the nearest one then.
    if (result < 0) result = av_seek_frame(input_.get(), stream_, timestamp, 0);
    Ffmpeg::check(result, "av_seek_frame", place);
    avcodec_flush_buffers(decoder_.get());
    draining_ = ended_ = false;
}

void MediaSourceReader::warnRejected(int code, const char* call) {
    if (warned_) return;
    warned_ = true;
    System::Log::warn("Media::MediaSourceReader", "skipped data the decoder rejected [%s] (%s: %s)", path_, call,
                      Ffmpeg::errorText(code));
}

// The next decoded frame of the selected stream. Packets the decoder rejects are skipped; at the
// end of the file, or where the demuxer can read no further, the decoder gives its last frames.
// Only a failing read of the file itself throws.
bool MediaSourceReader::decodeNext(AVFrame& frame, const char* place) {
    int refused = 0;
    int rejected = 0;
    for (;;) {
        int received = avcodec_receive_frame(decoder_.get(), &frame);
        if (received == 0) {
            ++decodedCount_;
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            warnRejected(received, "avcodec_receive_frame");
            if (++rejected < rejectedInARow) continue;
            ended_ = true;
            return false;
        }
        rejected = 0;
        if (draining_) { // a drained decoder answers EOF; this one waits for nothing more
            ended_ = true;
            return false;
        }
        int read = av_read_frame(input_.get(), packet_.get());
        if (read < 0) {
            bool atEnd = read == AVERROR_EOF || (input_->pb && avio_feof(input_->pb));
            bool ioFailure =
                !atEnd && ((input_->pb && input_->pb->error < 0) || read == AVERROR(EIO) || read == AVERROR(ENOMEM));
            if (ioFailure) throw Ffmpeg::buildError("av_read_frame", place, read);
            // Damaged data the demuxer may get past; else the end of what can be read.
            if (!atEnd && ++refused < refusedReadsInARow) continue;
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        refused = 0;
        if (packet_->stream_index == stream_) {
            int sent = avcodec_send_packet(decoder_.get(), packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) warnRejected(sent, "avcodec_send_packet");
        }
        av_packet_unref(packet_.get());
    }
}

std::shared_ptr<ImageBuffer> MediaSourceReader::readVideo(int frame) {
    if (!readAhead_) {
        std::lock_guard lock(readMutex_);
        return readVideoLocked(frame);
    }
    if (auto picture = readAhead_->take(frame)) {
        readAhead_->served(frame);
        return std::move(*picture);
    }
    // A request that the thread had no time to read ahead (it asked while the thread was still
    // waking) still steps on: its picture comes back in turn like those read ahead.
    const bool stepping = readAhead_->continuesSteps(frame);
    std::shared_ptr<ImageBuffer> picture;
    {
        std::lock_guard lock(readMutex_);
        picture = readVideoLocked(frame, stepping);
    }
    readAhead_->served(frame);
    return picture;
}

std::shared_ptr<ImageBuffer> MediaSourceReader::readVideoLocked(int frame, bool stepping) {
    if (!decoder_ || !layout_ || video_.rate == 0) return {};
    std::int64_t time = std::clamp<std::int64_t>(timeOfFrame(frame), 0, duration_);
    std::int64_t previous = std::exchange(lastPosition_, time);
    bool seek = !hasCurrent_ || (time < previous && !covers(time)) || currentTime_ - time > second ||
                (time - currentTime_ > second && seekingSkipsAhead(time));
    if (seek) seekVideoPosition(time);
    getVideoSample(time);
    if (!hasCurrent_) return {};

    auto size = static_cast<std::uint32_t>(video_.pitch) * static_cast<std::uint32_t>(video_.height);
    // Room for what the converter writes past the last row; the size then shrinks to the rows.
    const auto bytes = size + static_cast<std::uint32_t>(Ffmpeg::FrameConverter::trailingBytes);
    auto image = pictureMemory_->picture(bytes, stepping);
    image->format = static_cast<DxgiFormat>(video_.format);
    image->data.allocMemory(bytes);
    image->getDefaultPitchSize(video_.width, video_.height, video_.pitch);
    if (rotation_ == 0) {
        converter_.convert(*current_, *layout_, image->data.data(), video_.pitch, video_.width, video_.height);
        return image;
    }
    const std::size_t pitch = Ffmpeg::packedPitch(*layout_, decodedWidth_);
    unturned_.resize(pitch * static_cast<std::size_t>(decodedHeight_) + Ffmpeg::FrameConverter::trailingBytes);
    converter_.convert(*current_, *layout_, unturned_.data(), pitch, decodedWidth_, decodedHeight_);
    rotatePicture(unturned_.data(), pitch, decodedWidth_, decodedHeight_, *layout_, rotation_, image->data.data(),
                  static_cast<std::size_t>(video_.pitch));
    return image;
}

// Half a frame's tolerance, so that time stamps a little off the frame grid still find their frame.
std::int64_t MediaSourceReader::halfFrame() const { return second * video_.scale / video_.rate / 2; }

bool MediaSourceReader::covers(std::int64_t time) const {
    std::int64_t lookup = time + halfFrame();
    return hasCurrent_ && lookup >= currentTime_ && lookup < currentTime_ + currentDuration_;
}

// A jump ahead seeks unless the file has ended or cannot seek by time, or its index says the key
// frame before the target is not past the current frame (decoding on is then no longer than
// decoding from there).
bool MediaSourceReader::seekingSkipsAhead(std::int64_t time) const {
    if (ended_ || untimed_) return false;
    const AVIndexEntry* entry =
        avformat_index_get_entry_from_timestamp(input_->streams[stream_], toTimestamp(time), AVSEEK_FLAG_BACKWARD);
    return !entry || toTime(entry->timestamp) > currentTime_;
}

// Seeks to the key frame at or before the time. Where the demuxer lands after the time (inexact
// seeking) or past the end of the readable data (a cut file), it seeks again further back.
void MediaSourceReader::seekVideoPosition(std::int64_t time) {
    for (std::int64_t margin = 0;; margin = margin == 0 ? second : margin * 2) {
        hasCurrent_ = false;
        std::int64_t at = std::max<std::int64_t>(0, time - margin);
        seekTo(at, "Media::MediaSourceReader::seekVideoPosition");
        bool found = nextVideoFrame();
        if (at == 0 || (found && currentTime_ <= time + halfFrame())) return;
    }
}

bool MediaSourceReader::nextVideoFrame() {
    if (!decodeNext(*decoded_, "Media::MediaSourceReader::getVideoSample")) return false;
    const AVRational base = input_->streams[stream_]->time_base;
    std::int64_t timestamp = decoded_->best_effort_timestamp;
    std::int64_t time = untimed_                      ? timeOfFrame(untimedFrames_)
                        : timestamp != AV_NOPTS_VALUE ? toTime(timestamp)
                        : hasCurrent_                 ? currentTime_ + currentDuration_
                                                      : 0;
    std::int64_t length = untimed_ ? timeOfFrame(++untimedFrames_) - time
                                   : av_rescale_q(Ffmpeg::frameDuration(*decoded_), base, timeUnit);
    std::swap(current_, decoded_);
    av_frame_unref(decoded_.get());
    hasCurrent_ = true;
    currentTime_ = time;
    currentDuration_ = length > 0 ? length : 2 * halfFrame();
    return true;
}

// Decodes on until the current frame covers the time; at the end of the stream the last frame
// stays current.
void MediaSourceReader::getVideoSample(std::int64_t time) {
    std::int64_t lookup = time + halfFrame();
    while (!(hasCurrent_ && lookup < currentTime_ + currentDuration_))
        if (!nextVideoFrame()) break;
}

std::shared_ptr<AudioBlockBuffer> MediaSourceReader::readAudio(int block) {
    std::lock_guard lock(readMutex_);
    if (!decoder_ || !resampler_) return {};
    const int rate = audio_.sampleRate;
    std::int64_t time = std::clamp<std::int64_t>(static_cast<std::int64_t>(block) * second, 0, duration_);
    std::int64_t previous = std::exchange(lastPosition_, time);
    std::int64_t position = static_cast<std::int64_t>(rate) * block;
    std::int64_t currentTime = sampleLength_ != 0 ? samplePosition_ * second / rate : 0;
    // Also when the block begins before the current piece: what it needs is decoded already.
    bool seek = sampleLength_ == 0 || time < previous || position < samplePosition_ || currentTime - time > second ||
                (time - currentTime > second && !ended_);
    if (seek) seekAudioPosition(time, position);

    RawAudioBlockBuffer raw;
    raw.format = AudioFormat::IeeeFloat;
    raw.bits = 32;
    raw.channels = audio_.channels;
    raw.resize(rate);
    raw.clear();
    auto* out = reinterpret_cast<float*>(raw.data.data());
    const int channels = audio_.channels;
    std::int64_t filled = 0;
    // Past the length lie the encoder's padding samples: silence.
    const std::int64_t wanted = std::clamp<std::int64_t>(audio_.sampleNum - position, 0, rate);
    while (filled < wanted) {
        getAudioSample(position);
        if (sampleLength_ == 0) break;
        // A piece that begins after the position (a gap in the time stamps) closes the gap.
        std::int64_t offset = std::max<std::int64_t>(0, position - samplePosition_);
        if (offset >= sampleLength_) break;
        std::int64_t count = std::min<std::int64_t>(wanted - filled, sampleLength_ - offset);
        std::memcpy(out + filled * channels, samples_.data() + offset * channels,
                    static_cast<std::size_t>(count * channels) * sizeof(float));
        filled += count;
        position += count;
    }
    return std::make_shared<AudioBlockBuffer>(raw);
}

// Seeks so that the decoder has run through a pre-roll before the position: a decoder that
// restarts right at it gives other samples than the same place read in order (the overlap of
// the piece before is missing). Again further back when the demuxer lands after that point.
void MediaSourceReader::seekAudioPosition(std::int64_t, std::int64_t position) {
    constexpr const char* place = "Media::MediaSourceReader::seekAudioPosition";
    const AVStream& stream = *input_->streams[stream_];
    const int rate = audio_.sampleRate;
    // The codec's own pre-roll (Opus asks for 80 ms), at least a few pieces of AAC or MP3.
    const std::int64_t preroll = std::max<std::int64_t>(
        {stream.codecpar->seek_preroll, 4 * std::int64_t{stream.codecpar->frame_size}, std::int64_t{rate} / 10});
    for (std::int64_t margin = std::min<std::int64_t>(preroll, std::int64_t{rate} * 60);; margin *= 2) {
        sampleLength_ = 0;
        // The index of the first sample to decode, counted from the first packet.
        const std::int64_t index = bounded(__int128{position} - margin + primingSamples_ - startOffset_);
        const bool fromStart = index <= 0;
        const std::int64_t timestamp =
            fromStart ? firstTimestamp_
                      : bounded(__int128{firstTimestamp_} + av_rescale_q(index, AVRational{1, rate}, stream.time_base));
        int result = av_seek_frame(input_.get(), stream_, timestamp, AVSEEK_FLAG_BACKWARD);
        if (result < 0) result = av_seek_frame(input_.get(), stream_, timestamp, 0);
        Ffmpeg::check(result, "av_seek_frame", place);
        // From the start a new decoder gives exactly what the first read gave; a flushed one keeps
        // state no flush resets (AAC's noise generator).
        if (fromStart)
            openDecoder("Media::MediaSourceReader::setAudioDecode", "can not audio decode.",
                        AV_CODEC_FLAG2_SKIP_MANUAL);
        else
            avcodec_flush_buffers(decoder_.get());
        draining_ = ended_ = false;
        const bool found = nextAudioSample();
        if (fromStart || (found && samplePosition_ <= position - margin)) return;
        if (margin > std::int64_t{rate} * 3600) return; // the demuxer cannot go back: as far as it went
    }
}

// The next decoded piece. Its position follows the piece before; the first after an open or a
// seek takes it from its time stamp.
bool MediaSourceReader::nextAudioSample() {
    for (;;) {
        if (!decodeNext(*decoded_, "Media::MediaSourceReader::getAudioSample")) {
            sampleLength_ = 0;
            return false;
        }
        std::int64_t end = samplePosition_ + sampleLength_;
        bool follows = sampleLength_ != 0;
        std::int64_t timestamp = decoded_->best_effort_timestamp;
        samples_.clear();
        int count = resampler_->convert(*decoded_, samples_);
        av_frame_unref(decoded_.get());
        if (count == 0) continue;
        if (follows) {
            samplePosition_ = end;
        } else {
            samplePosition_ = timestamp == AV_NOPTS_VALUE ? 0 : positionOfIndex(indexOf(timestamp, count));
        }
        sampleLength_ = count;
        return true;
    }
}

void MediaSourceReader::getAudioSample(std::int64_t position) {
    while (!(sampleLength_ != 0 && position < samplePosition_ + sampleLength_))
        if (!nextAudioSample()) break;
}

} // namespace Media
