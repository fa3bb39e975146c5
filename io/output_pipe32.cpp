/*
 * Runs output plug-ins inside a separate 32-bit host program and answers the host's questions
 * while it writes a file. Construction loads the plug-in over a channel, the save dialog yields a
 * job that borrows the same channel, and save() sends one output command and then acts as a
 * server: it reads a request code, serves it and loops until the host sends its result. Both ends
 * rely on the exact order of the fields, so a frame or sound block that cannot be delivered is
 * still answered, with a size of 0.
 */
#include "io/output_pipe32.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/output_service.h"
#include "io/shared_output_buffers.h"

#include <algorithm>
#include <limits>

namespace Plugin {
namespace {

using Pipe32::Command;
using Pipe32::PixelCode;
using Pipe32::Request;

constexpr const char* loadPlace = "Plugin::OutputPipe32Process::ControlSection::loadPlugin";
constexpr const char* processPlace = "Plugin::OutputPipe32Process::ControlSection::processOutputFile";
constexpr const char* videoPlace = "Plugin::OutputPipe32Process::ControlSection::getVideo";
constexpr const char* audioPlace = "Plugin::OutputPipe32Process::ControlSection::getAudio";

// The program's pixel format for a wire code the host may ask for; Unknown for 0 and any other.
Media::DxgiFormat formatOfCode(std::int32_t code) {
    // The wire codes are the program's own format numbers, so a listed code is cast unchanged. The
    // list keeps any other number sent by the host from being taken for a format.
    switch (PixelCode(code)) {
    case PixelCode::Rgb24:
    case PixelCode::Rgb32:
    case PixelCode::Yuy2:
    case PixelCode::Yc48: return static_cast<Media::DxgiFormat>(code);
    default: return Media::DxgiFormat::Unknown;
    }
}

} // namespace

// Loading runs first, as an argument of the delegated constructor, because the base class takes
// the plug-in's name, filter, information and flag when it is built and keeps them const. If
// loading throws, no object exists and the destructor does not run.
OutputPipe32::OutputPipe32(const std::string& fileName, const std::string& hostProgram)
    : OutputPipe32(fileName, Pipe32::loadPlugin(hostProgram, fileName, loadPlace)) {}

OutputPipe32::OutputPipe32(const std::string& fileName, Pipe32Loaded loaded)
    : OutputPlugin(std::move(loaded.name), std::move(loaded.filter), std::move(loaded.information), loaded.flag),
      fileName_(fileName),
      channel_(std::move(loaded.channel)) {}

OutputPipe32::~OutputPipe32() { Pipe32::dismantle(*channel_); }

std::shared_ptr<OutputFile> OutputPipe32::createOutputFile(OutputService& service) {
    std::string path;
    struct DialogScope {
        OutputPipe32& saver;
        ~DialogScope() { saver.dialogService_ = nullptr; }
    } scope{*this};
    // The scope object above resets this pointer on every way out, whether the user cancels, a job
    // is made or something throws, so a later showSetting() cannot reach a service whose dialog is
    // gone.
    dialogService_ = &service;
    if (!showSaveDialog(service, path)) return {};
    return std::make_shared<OutputPipe32File>(service, path, *channel_);
}

void OutputPipe32::showSetting() {
    // A plug-in without the setting bit returns quietly here and never reaches the base class,
    // which throws.
    if (!(flag & hasSetting)) return;
    // Stays empty when no save dialog is open or the service has no input seam; showConfig then
    // gets an empty function.
    std::function<void(bool)> setInputEnabled;
    if (dialogService_ && dialogService_->seams.setInputEnabled) {
        setInputEnabled = [&seams = dialogService_->seams](bool enabled) {
            // Escape presses and close requests are dropped too: the plug-in's dialog closes first.
            if (enabled)
                seams.setInputEnabled(true, {});
            else
                seams.setInputEnabled(false, [](bool) { return false; });
        };
    }
    Pipe32::showConfig(*channel_, settingOwner, setInputEnabled);
}

// The job keeps only a reference to the channel, so the saver that owns it has to outlive the job.
OutputPipe32File::OutputPipe32File(OutputService& service, std::string path, PipeChannel& channel)
    : OutputFile(service, std::move(path), true), channel_(channel) {}

bool OutputPipe32File::save() {
    // With 4 entries, a request for one frame also asks for the next two (4 / 2).
    setVideoPreload(4);
    setAudioPreload(4);
    try {
        // Checked before the lock and before anything is sent, so a bad path leaves the exchange
        // with the host untouched.
        Pipe32::requireUtf8Path(path, processPlace);
        std::lock_guard lock(channel_.mutex);
        return processOutputFile();
    } catch (const std::exception&) {
        Pipe32::logFailure(processPlace, "output file failed.");
        return false;
    }
}

// Sends the job's description in the fixed order the host reads it, then serves requests until the
// result arrives.
bool OutputPipe32File::processOutputFile() {
    System::Pipe& pipe = channel_.process;
    Pipe32::send(pipe, Pipe32::OutputFile);
    pipe.writeString(System::utf8ToWide(path));
    pipe.write(scene.width);
    pipe.write(scene.height);
    pipe.write(scene.rate);
    pipe.write(scene.scale);
    pipe.write(frameCount);
    pipe.write(scene.audioRate);
    // The wire carries 32 bits: a job of 3000000000 samples is announced as 2147483647.
    pipe.write(pluginSampleCount(audioCount, processPlace));
    for (;;) {
        const std::int32_t code = pipe.read();
        switch (Request(code)) {
        case Request::Result: return pipe.read() != 0;
        case Request::GetVideo: serveVideo(); break;
        case Request::GetAudio: serveAudio(); break;
        // The host learns of an abort only by asking. The loop goes on serving after that answer
        // until the host sends its result.
        case Request::IsAbort: pipe.write(abortFlag.load() ? 1 : 0); break;
        case Request::Progress:
            progress.done = pipe.read();
            progress.total = pipe.read();
            break;
        // How many fields follow an unknown code cannot be known, so the next request could not be
        // found in the stream and the job ends here.
        default: throw System::buildMessageException(processPlace, "invalid pipe command.", std::to_string(code));
        }
    }
}

void OutputPipe32File::serveVideo() {
    System::Pipe& pipe = channel_.process;
    // Both arguments are read before anything can fail, so the stream stands at the next request
    // whatever happens below.
    const std::int32_t frame = pipe.read();
    const std::int32_t code = pipe.read();
    auto* staging = processWideBuffer<SharedOutputBitmapBuffer>();
    if (!staging) { // the program always has one; a bare test may not
        pipe.write(0);
        pipe.writeBlock(nullptr, 0);
        return;
    }
    // Held until the block has been written, because the pipe is fed straight from the shared
    // buffer.
    std::lock_guard stagingLock(staging->mutex);
    std::uint32_t size = 0;
    try {
        const auto format = formatOfCode(code);
        if (format == Media::DxgiFormat::Unknown)
            throw System::buildFormattedException(videoPlace, "getVideo() failed.", "format %d", code);
        // The host counts from the start of the job: with startFrame 100, its frame 5 is scene
        // frame 105. The sum is made in 64 bits so that a huge frame number cannot overflow int.
        const std::int64_t wanted = std::clamp<std::int64_t>(
            std::int64_t(startFrame) + frame, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        const auto image = getVideoFrame(int(wanted), format, 1);
        if (!image) throw System::buildMessageException(videoPlace, "getVideo() failed.");
        Media::ImageBuffer::getBitmapInfoHeader(staging->header, format, image->width, image->height);
        staging->buffer.allocMemory(staging->header.sizeImage);
        image->copyToBitmap(staging->header, staging->buffer.data());
        size = staging->header.sizeImage;
    } catch (const std::exception&) {
        // The host hands the plug-in a zeroed frame instead; the exchange goes on.
        size = 0;
    }
    pipe.write(std::int32_t(size));
    pipe.writeBlock(staging->buffer.data(), size);
}

void OutputPipe32File::serveAudio() {
    System::Pipe& pipe = channel_.process;
    const std::int32_t first = pipe.read();
    const std::int32_t count = pipe.read();
    auto* staging = processWideBuffer<SharedRawAudioBuffer>();
    if (!staging) {
        pipe.write(0);
        pipe.write(0);
        pipe.writeBlock(nullptr, 0);
        return;
    }
    std::lock_guard stagingLock(staging->mutex);
    auto& buffer = staging->buffer;
    std::int32_t samples = 0;
    std::uint32_t size = 0;
    try {
        // The host's first sample is relative to the job's audio start. Near the end of the scene
        // fewer samples than asked may come, and that smaller count is what gets sent.
        getAudioSamples(buffer, audioStart + first, count, Media::AudioFormat::Pcm);
        samples = buffer.sampleCount;
        // 1600 samples of 16-bit stereo at 4 bytes each make 6400 bytes. The check below keeps the
        // write from reading past the end of the buffer.
        size = std::uint32_t(samples) * std::uint32_t(buffer.blockAlign);
        if (samples < 0 || size > buffer.data.size())
            throw System::buildMessageException(audioPlace, "getAudio() failed.");
    } catch (const std::exception&) {
        // Both are reset together, so the host is never told of samples without their bytes.
        samples = 0;
        size = 0;
    }
    pipe.write(samples);
    pipe.write(std::int32_t(size));
    pipe.writeBlock(buffer.data.data(), size);
}

} // namespace Plugin
