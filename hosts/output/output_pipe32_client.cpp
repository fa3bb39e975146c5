/*
 * Reads commands from the pipe in a loop and runs one 32-bit output plug-in on the program's
 * behalf. For an output command it reads the movie's properties, fills the plug-in's info record
 * and calls its output routine. While that routine runs the roles turn round: the plug-in's
 * callbacks send requests over the same pipe and wait for the answers they need, until the Result
 * request ends the exchange. The plug-in gets plain function addresses, so the free functions find
 * the server through `running`. Frames and audio share one buffer, so the next callback of either
 * kind overwrites what the last one answered.
 */
#include "hosts/output/output_pipe32_client.h"

#include "foundation/log.h"
#include "foundation/string_util.h"
#include "hosts/common/config_dialog.h"
#include "io/pipe32_protocol.h"

#include <time.h>

#include <cstring>

namespace Plugin {
namespace {

using Pipe32::Command;
using Pipe32::Request;
using Records32::address;
using Records32::function;

constexpr std::string_view processPlace = "Plugin::OutputPipe32Client::processPipe";
constexpr std::string_view configPlace = "Plugin::OutputPipe32Client::showConfig";
constexpr std::string_view outputPlace = "Plugin::OutputPipe32Client::outputFile";
constexpr std::string_view resizePlace = "Plugin::OutputPipe32Client::resizeBuffer";
constexpr std::string_view exceptionSource = "Exception";

void logCaught() { System::Log::write(System::Log::ERROR, exceptionSource, System::exceptionText()); }

// The server whose output routine runs; the plug-in's callbacks reach it through this.
OutputPipe32Client* running = nullptr;

// Each runs unguarded: a fault in our own code stays a crash, not one blamed on the plug-in.
void* getVideo(int frame) {
    UnguardedScope unguarded;
    return running ? running->getVideo(frame, 0) : nullptr;
}
void* getVideoEx(int frame, std::uint32_t fourCc) {
    UnguardedScope unguarded;
    return running ? running->getVideo(frame, fourCc) : nullptr;
}
void* getAudio(int start, int length, int* countRead) {
    UnguardedScope unguarded;
    return running ? running->getAudio(start, length, countRead) : nullptr;
}
int isAbort() {
    UnguardedScope unguarded;
    // With no output running the answer is 1, abort, so that the plug-in stops rather than goes
    // on.
    return running ? running->isAbort() : 1;
}
int restTime(int now, int total) {
    UnguardedScope unguarded;
    return running ? running->restTime(now, total) : 0;
}
// This and updatePreview answer a constant without asking the program, so they need neither the
// pipe nor a running server.
int getFlag(int) { return 0; }
int updatePreview() { return 1; }

void send(System::Pipe& pipe, Request request) { pipe.write(std::int32_t(request)); }

} // namespace

void OutputPipe32Client::processPipe() {
    for (;;) {
        const std::int32_t code = pipe_.read();
        // These two commands call through the plug-in's table, so the order check learns of them
        // before the switch uses that table.
        const bool needsPlugin = Command(code) == Command::ShowConfig || Command(code) == Pipe32::OutputFile;
        checkCommandOrder(code, plugin_.isLoaded(), needsPlugin, processPlace);
        switch (Command(code)) {
        case Command::Quit: return;
        case Command::LoadPlugin: loadPlugin(); break;
        case Command::ShowConfig:
            runConfigDialog(pipe_, plugin_.table().func_config, plugin_.module(), "plugin.table.func_config",
                            configPlace);
            break;
        // These carry no arguments and get no answer here: the next value on the pipe is already
        // the next command.
        case Command::Ignored3:
        case Command::Ignored4: break;
        case Pipe32::OutputFile: outputFile(); break;
        // How many arguments follow an unknown code cannot be told, so the place in the stream is
        // lost and the loop cannot go on.
        default: throw System::buildMessageException(processPlace, "invalid pipe command.", std::to_string(code));
        }
    }
}

void OutputPipe32Client::release() noexcept {
    buffer_.release();
    plugin_.freePlugin();
}

void OutputPipe32Client::loadPlugin() {
    serveLoadPlugin(pipe_, plugin_, [](const Records32::OutputPluginTable& table) {
        return Pipe32::outputCapability(table.func_config != 0);
    });
}

// The reads must keep the order of the wire: path, width, height, rate, scale, frame count, audio
// rate, audio sample count. All of them come before the plug-in is called, since its callbacks use
// the same pipe.
void OutputPipe32Client::outputFile() {
    std::u16string widePath;
    pipe_.readString(widePath);
    // The record holds only the address of these bytes, so the string must live until the output
    // routine has returned.
    const std::string path = System::wideToUtf8(widePath);
    // The size is kept in members as well, because getVideo needs it to size an empty frame.
    width_ = pipe_.read();
    height_ = pipe_.read();
    Records32::OutputInfo info{};
    info.flag = 3;
    info.width = width_;
    info.height = height_;
    info.rate = pipe_.read();
    info.scale = pipe_.read();
    info.frame_count = pipe_.read();
    info.frame_size = std::int32_t(Pipe32::outputFrameSize(width_, height_));
    info.audio_rate = pipe_.read();
    info.audio_channels = 2;
    info.audio_sample_count = pipe_.read();
    info.audio_sample_size = 4;
    info.save_file = address(path.c_str());
    info.func_get_video = address(&Plugin::getVideo);
    info.func_get_audio = address(&Plugin::getAudio);
    info.func_is_abort = address(&Plugin::isAbort);
    info.func_rest_time = address(&Plugin::restTime);
    info.func_get_flag = address(&getFlag);
    info.func_update_preview = address(&updatePreview);
    info.func_get_video_ex = address(&getVideoEx);

    // Set before the call, since the plug-in may call back as soon as its routine is entered.
    running = this;
    std::int32_t result = 0;
    try {
        auto output = function<int (*)(Records32::OutputInfo*)>(plugin_.table().func_output);
        Records32::OutputInfo* record = &info;
        result = callGuarded([output, record] { return output(record); }, "plugin.table.func_output", outputPlace);
    } catch (const System::Exception&) {
        logCaught();
        // A failed output still sends Result, with 0, so the program is not left waiting for more
        // requests.
        result = 0;
    }
    running = nullptr;
    // A channel broken inside a callback cannot carry the result: the host ends here.
    send(pipe_, Request::Result);
    pipe_.write(result);
}

// Whole milliseconds divided by 1024: 5000 ms and 5119 ms are both slot 4, 5120 ms is slot 5.
// Slots have fixed borders, so two calls a millisecond apart can fall into different ones.
std::int64_t OutputPipe32Client::timeSlot() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000) >> 10;
}

// Sends the frame number and the pixel code, then reads a byte count and that many bytes.
void* OutputPipe32Client::getVideo(int frame, std::uint32_t fourCc) noexcept {
    try {
        send(pipe_, Request::GetVideo);
        pipe_.write(frame);
        pipe_.write(std::int32_t(Pipe32::outputPixelCode(fourCc)));
        const std::int32_t size = pipe_.read();
        buffer_.grow(size, resizePlace);
        pipe_.readBlock(buffer_.data(), std::size_t(size));
        if (size == 0) {
            // The plug-in still gets a frame's worth of memory, zeroed rather than the last frame.
            const std::int64_t empty = Pipe32::emptyFrameBufferSize(width_, height_);
            buffer_.grow(empty, resizePlace);
            std::memset(buffer_.data(), 0, std::size_t(empty));
        }
        return buffer_.data();
    } catch (...) {
        logCaught();
        return nullptr;
    }
}

void* OutputPipe32Client::getAudio(int start, int length, int* countRead) noexcept {
    try {
        send(pipe_, Request::GetAudio);
        pipe_.write(start);
        pipe_.write(length);
        const std::int32_t count = pipe_.read();
        // The count is read from the pipe even when the plug-in passes null, or the size after it
        // would be misread.
        if (countRead) *countRead = count;
        const std::int32_t size = pipe_.read();
        buffer_.grow(size, resizePlace);
        pipe_.readBlock(buffer_.data(), std::size_t(size));
        return buffer_.data();
    } catch (...) {
        logCaught();
        // The count may already be stored when a later read fails, so it is set back to match the
        // null answer.
        if (countRead) *countRead = 0;
        return nullptr;
    }
}

// Asks the program at most once per time slot and otherwise answers 0 at once, so a plug-in may
// call this for every frame without a round trip each time. The starting slot of -1 lets the first
// call through.
int OutputPipe32Client::isAbort() noexcept {
    const std::int64_t slot = timeSlot();
    if (slot == abortSlot_) return 0;
    abortSlot_ = slot;
    try {
        send(pipe_, Request::IsAbort);
        return pipe_.read();
    } catch (...) {
        logCaught();
        return 1;
    }
}

// Limited like isAbort but by a slot of its own, so neither call uses up the other's turn. Nothing
// is read back: the program must not answer this request.
int OutputPipe32Client::restTime(int now, int total) noexcept {
    const std::int64_t slot = timeSlot();
    if (slot == progressSlot_) return 1;
    progressSlot_ = slot;
    try {
        send(pipe_, Request::Progress);
        pipe_.write(now);
        pipe_.write(total);
        return 1;
    } catch (...) {
        logCaught();
        return 0;
    }
}

} // namespace Plugin
