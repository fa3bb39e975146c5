/*
 * Media files are opened and read through a plug-in in a separate host program, by exchanging
 * commands and raw values over a pipe. The constructor starts the host and loads the plug-in,
 * openFile obtains a handle and the media description, and the file object names that handle in
 * its reads and in the close its destructor sends. The values carry no labels, so both sides must
 * keep the same order and sizes. Files refer to the reader's channel without owning it and must be
 * gone before the reader.
 */
#include "io/input_pipe32.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/input_service.h"
#include "io/pipe32_protocol.h"
#include "io/shared_buffers.h"

#include <limits>

namespace Plugin {
namespace {

using Pipe32::Command;
using Pipe32::logFailure;
using Pipe32::send;

constexpr const char* loadPlace = "Plugin::InputPipe32Process::ControlSection::loadPlugin";
constexpr const char* openPlace = "Plugin::InputPipe32Process::ControlSection::openFile";
constexpr const char* closePlace = "Plugin::InputPipe32Process::ControlSection::closeFile";
constexpr const char* videoPlace = "Plugin::InputPipe32Process::ControlSection::readVideo";
constexpr const char* audioPlace = "Plugin::InputPipe32Process::ControlSection::readAudio";

} // namespace

// The plug-in is loaded while the argument is evaluated, so if that throws, no reader exists and
// the destructor does not run.
InputPipe32::InputPipe32(const std::string& fileName, const std::string& hostProgram)
    : InputPipe32(fileName, Pipe32::loadPlugin(hostProgram, fileName, loadPlace)) {}

InputPipe32::InputPipe32(const std::string& fileName, Pipe32Loaded loaded)
    : InputPlugin(std::move(loaded.name), std::move(loaded.filter), std::move(loaded.information), loaded.flag),
      fileName_(fileName),
      channel_(std::move(loaded.channel)) {}

InputPipe32::~InputPipe32() { Pipe32::dismantle(*channel_); }

std::shared_ptr<InputFile> InputPipe32::openFile(const std::string& path, unsigned /*track*/) {
    try {
        // Checked before the command goes out, so a refused path leaves no half-sent request on
        // the pipe.
        Pipe32::requireUtf8Path(path, openPlace);
        std::lock_guard lock(channel_->mutex);
        System::Pipe& pipe = channel_->process;
        send(pipe, Command::OpenFile);
        pipe.writeString(System::utf8ToWide(path));
        const std::int32_t handle = pipe.read();
        // With a handle of 0 nothing more is read, and no file object is made that would later
        // send a close.
        if (handle == 0) return {};
        auto file = std::make_shared<InputPipe32File>(*channel_, handle);
        file->flag = pipe.read();
        // The flag decides which groups follow: 3 brings both, video first. A read added, dropped
        // or moved here would shift the values after it; the sample count alone is 64 bits wide.
        if (file->flag & InputFile::hasVideo) {
            file->frameNum = pipe.read();
            file->videoFormat = pipe.read();
            file->width = pipe.read();
            file->height = pipe.read();
            file->rate = std::uint32_t(pipe.read());
            file->scale = std::uint32_t(pipe.read());
        }
        if (file->flag & InputFile::hasAudio) {
            std::int64_t samples = 0;
            pipe.read(&samples, sizeof samples);
            file->sampleNum = samples;
            file->audioFormat = pipe.read();
            file->audioBits = pipe.read();
            file->audioChannels = pipe.read();
            file->audioRate = pipe.read();
        }
        return file;
    } catch (const std::exception&) {
        logFailure(openPlace, "file load failed.");
        return {};
    }
}

void InputPipe32::showSetting(void* owner) {
    if (!(flag & hasSetting)) return;
    // The main loop goes on while the host shows the dialog: the window takes no input meanwhile.
    std::function<void(bool)> setInputEnabled;
    if (InputService::exists() && InputService::get().seams.setInputEnabled)
        setInputEnabled = InputService::get().seams.setInputEnabled;
    Pipe32::showConfig(*channel_, owner, setInputEnabled);
}

InputPipe32::InputPipe32File::~InputPipe32File() {
    // An exception leaving a destructor would end the program, so a failure stops here. The close
    // command has no reply to wait for.
    try {
        std::lock_guard lock(channel_.mutex);
        send(channel_.process, Command::CloseFile);
        channel_.process.write(handle_);
    } catch (const std::exception&) {
        logFailure(closePlace, "file close failed.");
    }
}

std::shared_ptr<Media::ImageBuffer> InputPipe32::InputPipe32File::readVideo(int frame) {
    if (!(flag & hasVideo)) return {};
    try {
        std::lock_guard lock(channel_.mutex);
        System::Pipe& pipe = channel_.process;
        auto* shared = processWideBuffer<SharedBitmapBuffer>();
        // Thrown before the command is sent, so the pipe stays in step for the next caller.
        if (!shared) throw System::buildMessageException(videoPlace, "bitmap staging buffer not initialized.");
        send(pipe, Command::ReadVideo);
        pipe.write(handle_);
        pipe.write(frame);
        std::lock_guard staging(shared->mutex);
        const auto format = static_cast<Media::DxgiFormat>(videoFormat);
        const auto w = std::uint32_t(width), h = std::uint32_t(height);
        Media::ImageBuffer::getBitmapInfoHeader(shared->header, format, w, h);
        shared->buffer.allocMemory(shared->header.sizeImage);
        // The host is told the byte count computed on this side, so both agree on the length of
        // the pixel block that follows.
        pipe.write(std::int32_t(shared->header.sizeImage));
        pipe.readBlock(shared->buffer.data(), shared->buffer.size());
        // The pixels are copied out while the staging lock is still held, because the next read
        // reuses that buffer.
        auto image = Media::ImageBuffer::create(format, w, h);
        image->copyFromBitmap(shared->header, shared->buffer.data());
        return image;
    } catch (const std::exception&) {
        logFailure(videoPlace, "read video failed.");
        return {};
    }
}

std::shared_ptr<Media::AudioBlockBuffer> InputPipe32::InputPipe32File::readAudio(int block) {
    if (!(flag & hasAudio)) return {};
    try {
        // Multiplied in 64 bits, as 32 could overflow: at a rate of 48000, block 3 starts at
        // sample 144000, block 44739 at 2147472000 still fits the 32-bit field, and block 44740
        // does not.
        const std::int64_t start = std::int64_t{block} * audioRate;
        std::lock_guard lock(channel_.mutex);
        auto& shared = SharedAudioBlockBuffer::require(audioPlace);
        std::lock_guard staging(shared.mutex);
        auto& raw = shared.prepareSecond(audioFormat, audioBits, audioChannels, audioRate);
        // A start the protocol cannot carry has nothing to read: the block stays silent.
        if (start >= 0 && start <= std::numeric_limits<std::int32_t>::max()) {
            System::Pipe& pipe = channel_.process;
            send(pipe, Command::ReadAudio);
            pipe.write(handle_);
            pipe.write(std::int32_t(start));
            pipe.write(audioRate);
            pipe.write(std::int32_t(raw.data.size()));
            pipe.readBlock(raw.data.data(), raw.data.size());
        }
        return std::make_shared<Media::AudioBlockBuffer>(raw);
    } catch (const std::exception&) {
        logFailure(audioPlace, "read audio failed.");
        return {};
    }
}

} // namespace Plugin
