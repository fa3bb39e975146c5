#include "io/input_pipe32.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/pipe32_protocol.h"
#include "io/shared_buffers.h"
#include "platform/text/utf8.h"

#include <limits>

namespace Plugin {
namespace {

using Pipe32::Command;

constexpr const char* loadPlace = "Plugin::InputPipe32Process::ControlSection::loadPlugin";
constexpr const char* configPlace = "Plugin::PipeProcessControl::showConfig";
constexpr const char* openPlace = "Plugin::InputPipe32Process::ControlSection::openFile";
constexpr const char* closePlace = "Plugin::InputPipe32Process::ControlSection::closeFile";
constexpr const char* videoPlace = "Plugin::InputPipe32Process::ControlSection::readVideo";
constexpr const char* audioPlace = "Plugin::InputPipe32Process::ControlSection::readAudio";

void send(System::Pipe& pipe, Command command) { pipe.write(std::int32_t(command)); }

// Builds (and so logs) the failure of an input call from the error being handled.
void logFailure(const char* place, const char* message) {
    (void)System::buildMessageException(place, message, std::string_view(System::exceptionText()));
}

// Quit while the host runs (errors ignored), then end it.
void dismantle(PipeChannel& channel) noexcept {
    {
        std::lock_guard lock(channel.mutex);
        try {
            if (channel.process.isRunning()) send(channel.process, Command::Quit);
        } catch (...) {}
    }
    channel.process.terminate();
}

} // namespace

System::FileFilter parseWireFilter(std::u16string_view wire) {
    System::FileFilter filter;
    std::vector<std::string> texts = System::split(System::wideToUtf8(wire), '\0');
    for (std::size_t i = 0; i + 1 < texts.size() && !texts[i].empty(); i += 2)
        filter.push_back({texts[i], texts[i + 1]});
    return filter;
}

struct InputPipe32::Loaded {
    std::string fileName;
    std::unique_ptr<PipeChannel> channel;
    std::string name;
    System::FileFilter filter;
    std::string information;
    unsigned flag = 0;
};

InputPipe32::Loaded InputPipe32::load(const std::string& fileName) {
    Loaded loaded;
    loaded.fileName = fileName;
    loaded.channel = std::make_unique<PipeChannel>();
    PipeChannel& channel = *loaded.channel;
    try {
        std::lock_guard lock(channel.mutex);
        if (!channel.process.isRunning()) {
            channel.process.terminate();
            channel.process.start(System::FileName::expandPath("%AppInstall%/pipe32lmi"));
        }
        send(channel.process, Command::LoadPlugin);
        channel.process.writeString(System::utf8ToWide(fileName));
        loaded.flag = unsigned(channel.process.read());
        std::u16string text;
        channel.process.readString(text);
        loaded.name = System::wideToUtf8(text);
        channel.process.readString(text);
        loaded.filter = parseWireFilter(text);
        channel.process.readString(text);
        loaded.information = System::wideToUtf8(text);
    } catch (const std::exception&) {
        // The cause was logged as it was raised; the host goes before the error propagates.
        dismantle(channel);
        throw System::buildMessageException(loadPlace, "load plugin failed.", std::string_view(fileName));
    }
    return loaded;
}

InputPipe32::InputPipe32(const std::string& fileName) : InputPipe32(load(fileName)) {}

InputPipe32::InputPipe32(Loaded loaded)
    : InputPlugin(std::move(loaded.name), std::move(loaded.filter), std::move(loaded.information), loaded.flag),
      fileName_(std::move(loaded.fileName)),
      channel_(std::move(loaded.channel)) {}

InputPipe32::~InputPipe32() { dismantle(*channel_); }

std::shared_ptr<InputFile> InputPipe32::openFile(const std::string& path, unsigned /*track*/) {
    try {
        // The host hands the path on to the plug-in as UTF-8; another encoding would reach it garbled.
        if (!Platform::Text::isValidUtf8(path))
            throw System::buildMessageException(openPlace, "invalid file name.", std::string_view(path));
        std::lock_guard lock(channel_->mutex);
        System::Pipe& pipe = channel_->process;
        send(pipe, Command::OpenFile);
        pipe.writeString(System::utf8ToWide(path));
        const std::int32_t handle = pipe.read();
        if (handle == 0) return {};
        auto file = std::make_shared<InputPipe32File>(*channel_, handle);
        file->flag = pipe.read();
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
    try {
        std::lock_guard lock(channel_->mutex);
        System::PipeProcess& process = channel_->process;
        send(process, Command::ShowConfig);
        // Low 32 bits of the owner's window id; the mutex slot is unused on this platform.
        process.write(std::int32_t(reinterpret_cast<std::uintptr_t>(owner)));
        process.write(0);
        process.read();
        process.waitAnswerProcessMessage();
        process.read();
    } catch (const std::exception&) {
        logFailure(configPlace, "show config failed.");
    }
}

InputPipe32::InputPipe32File::~InputPipe32File() {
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
        auto* shared = SharedBitmapBuffer::current();
        if (!shared) throw System::buildMessageException(videoPlace, "bitmap staging buffer not initialized.");
        send(pipe, Command::ReadVideo);
        pipe.write(handle_);
        pipe.write(frame);
        std::lock_guard staging(shared->mutex);
        const auto format = static_cast<Media::DxgiFormat>(videoFormat);
        const auto w = std::uint32_t(width), h = std::uint32_t(height);
        Media::ImageBuffer::getBitmapInfoHeader(shared->header, format, w, h);
        shared->buffer.allocMemory(shared->header.sizeImage);
        pipe.write(std::int32_t(shared->header.sizeImage));
        pipe.readBlock(shared->buffer.data(), shared->buffer.size());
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
