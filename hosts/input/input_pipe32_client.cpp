/*
 * Serves the input plug-in's commands from the pipe, one at a time, until quit. Each handler reads
 * its arguments in the order sent, calls the plug-in's routine through the copied table under
 * guard, and writes its answer, so both sides must agree on the count and width of every value. A
 * plug-in failure while opening, closing or reading is logged and the loop goes on; a bad command
 * or buffer size throws out of processPipe. Video and audio reads share one buffer, which is
 * refilled for each request.
 */
#include "hosts/input/input_pipe32_client.h"

#include "foundation/log.h"
#include "foundation/string_util.h"
#include "hosts/common/config_dialog.h"
#include "io/pipe32_protocol.h"

#include <cstring>

namespace Plugin {
namespace {

using Pipe32::Command;
using Records32::function;
using Records32::pointer;

constexpr std::string_view processPlace = "Plugin::InputPipe32Client::processPipe";
constexpr std::string_view configPlace = "Plugin::InputPipe32Client::showConfig";
constexpr std::string_view openPlace = "Plugin::InputPipe32Client::openFile";
constexpr std::string_view closePlace = "Plugin::InputPipe32Client::closeFile";
constexpr std::string_view videoPlace = "Plugin::InputPipe32Client::readVideo";
constexpr std::string_view audioPlace = "Plugin::InputPipe32Client::readAudio";
constexpr std::string_view resizePlace = "Plugin::InputPipe32Client::resizeBuffer";
constexpr std::string_view exceptionSource = "Exception";

using Handle = std::int32_t;
using OpenFunction = Handle (*)(const char*);
using CloseFunction = int (*)(Handle);
using InfoFunction = int (*)(Handle, Records32::InputInfo*);
using ReadVideoFunction = int (*)(Handle, int, void*);
using ReadAudioFunction = int (*)(Handle, int, int, void*);

void logCaught() { System::Log::write(System::Log::ERROR, exceptionSource, System::exceptionText()); }

} // namespace

void InputPipe32Client::processPipe() {
    for (;;) {
        const std::int32_t code = pipe_.read();
        const bool needsPlugin = code != std::int32_t(Command::Quit) && code != std::int32_t(Command::LoadPlugin);
        // Before a load this refuses every code but quit and load, unknown ones included; after
        // it, unknown codes reach the default case below.
        checkCommandOrder(code, plugin_.isLoaded(), needsPlugin, processPlace);
        switch (Command(code)) {
        case Command::Quit: return;
        case Command::LoadPlugin: loadPlugin(); break;
        case Command::ShowConfig: showConfig(); break;
        case Command::OpenFile: openFile(); break;
        case Command::CloseFile: closeFile(); break;
        case Command::ReadVideo: readVideo(); break;
        case Command::ReadAudio: readAudio(); break;
        default: throw System::buildMessageException(processPlace, "invalid pipe command.", std::to_string(code));
        }
    }
}

void InputPipe32Client::release() noexcept {
    // Order is free here: the buffer is the host's own memory, and no plug-in call is running once
    // the loop has ended.
    buffer_.release();
    plugin_.freePlugin();
}

void InputPipe32Client::loadPlugin() {
    serveLoadPlugin(pipe_, plugin_, [](const Records32::InputPluginTable& table) {
        return Pipe32::inputCapability(table.flag, table.func_config != 0);
    });
}

void InputPipe32Client::showConfig() {
    runConfigDialog(pipe_, plugin_.table().func_config, plugin_.module(), "plugin.table.func_config", configPlace);
}

void InputPipe32Client::openFile() {
    std::u16string widePath;
    pipe_.readString(widePath);
    const std::string path = System::wideToUtf8(widePath);
    const Records32::InputPluginTable& table = plugin_.table();
    // Declared outside the try so that the catch can tell whether the plug-in had already opened
    // the file and must close it.
    Handle handle = 0;
    Records32::InputInfo info{};
    try {
        auto open = function<OpenFunction>(table.func_open);
        const char* text = path.c_str();
        handle = callGuarded([open, text] { return open(text); }, "plugin.table.func_open", openPlace);
        if (handle == 0) {
            // A lone 0 in place of the handle is the whole answer for a refused file; no further
            // fields follow it.
            pipe_.write(0);
            return;
        }
        auto getInfo = function<InfoFunction>(table.func_info_get);
        Records32::InputInfo* target = &info;
        // A result of 0 means the plug-in gave no information; the handle is open by then and has
        // to be closed before refusing.
        if (!callGuarded([getInfo, handle, target] { return getInfo(handle, target); }, "plugin.table.func_info_get",
                         openPlace)) {
            closeHandle(handle);
            pipe_.write(0);
            return;
        }
    } catch (const System::Exception&) {
        logCaught();
        if (handle != 0) closeHandle(handle);
        pipe_.write(0);
        return;
    }

    Pipe32::PixelCode pixelCode = Pipe32::PixelCode::None;
    std::int32_t width = 0, height = 0;
    if (info.flag & Pipe32::InputFlag::video) {
        const auto* header = pointer<const Records32::BitmapInfoHeader>(info.format);
        const std::uint32_t compression = header ? header->biCompression : 0;
        if (header) pixelCode = Pipe32::inputPixelCode(compression, header->biBitCount);
        // A null header also ends here, because pixelCode is still None, so header can be read
        // without a check below.
        if (pixelCode == Pipe32::PixelCode::None) {
            System::Log::error(openPlace, "invalid format. format=%08x", compression);
            closeHandle(handle);
            pipe_.write(0);
            return;
        }
        width = header->biWidth;
        height = header->biHeight;
    }
    // Everything that can refuse the file has been decided by now: once a non-zero handle is
    // written, the program expects the flags and the fields they announce.
    pipe_.write(handle);
    pipe_.write(std::int32_t(info.flag));
    if (info.flag & Pipe32::InputFlag::video) {
        pipe_.write(info.frame_count);
        pipe_.write(std::int32_t(pixelCode));
        pipe_.write(width);
        pipe_.write(height);
        pipe_.write(info.rate);
        pipe_.write(info.scale);
    }
    if (info.flag & Pipe32::InputFlag::audio) {
        const auto* wave = pointer<const Records32::WaveFormat>(info.audio_format);
        const std::int64_t samples = info.audio_sample_count;
        // Sent as eight bytes although the plug-in's count has 32 bits; the other numbers in this
        // answer take four.
        pipe_.write(&samples, sizeof samples);
        // Without a wave header zeros are sent, so the number of answers stays the same.
        pipe_.write(std::int32_t(wave ? wave->wFormatTag : 0));
        pipe_.write(std::int32_t(wave ? wave->wBitsPerSample : 0));
        pipe_.write(std::int32_t(wave ? wave->nChannels : 0));
        pipe_.write(std::int32_t(wave ? wave->nSamplesPerSec : 0));
    }
}

// Also used while openFile refuses a file, so it must not throw: a failing close routine is logged
// and the 0 answer still goes out.
void InputPipe32Client::closeHandle(Handle handle) noexcept {
    try {
        auto close = function<CloseFunction>(plugin_.table().func_close);
        if (close) callGuarded([close, handle] { return close(handle); }, "plugin.table.func_close", closePlace);
    } catch (...) {
        logCaught();
    }
}

// Nothing is answered, not even when the close routine fails.
void InputPipe32Client::closeFile() { closeHandle(pipe_.read()); }

void InputPipe32Client::readVideo() {
    const Handle handle = pipe_.read();
    const std::int32_t frame = pipe_.read();
    auto read = function<ReadVideoFunction>(plugin_.table().func_read_video);
    // The block size is the last argument on the wire. Handle and frame are read in statements of
    // their own because the order in which a call's arguments are evaluated is not fixed.
    sendRead(pipe_.read(), "plugin.table.func_read_video", videoPlace,
             [read, handle, frame](unsigned char* data) { return read(handle, frame, data); });
}

void InputPipe32Client::readAudio() {
    const Handle handle = pipe_.read();
    const std::int32_t start = pipe_.read();
    const std::int32_t length = pipe_.read();
    auto read = function<ReadAudioFunction>(plugin_.table().func_read_audio);
    sendRead(pipe_.read(), "plugin.table.func_read_audio", audioPlace,
             [read, handle, start, length](unsigned char* data) { return read(handle, start, length, data); });
}

// Fills the shared buffer through the given read call and sends exactly size bytes. The call's
// result is dropped, so a short or failed read reaches the program only as zero bytes: if 400 of
// 1000 bytes are written, the other 600 arrive as zeros.
template <typename Read>
void InputPipe32Client::sendRead(std::int32_t size, std::string_view label, std::string_view place, Read read) {
    // Outside the try: a negative size or failed allocation ends the serve loop, since no block of
    // that size could be sent.
    buffer_.grow(size, resizePlace);
    // Fetched after grow, which may have replaced the block.
    unsigned char* data = buffer_.data();
    // Cleared first: what the plug-in does not write is zero (silence), never the last read's bytes.
    std::memset(data, 0, std::size_t(size));
    try {
        callGuarded([read, data] { return read(data); }, label, place);
    } catch (const System::Exception&) {
        logCaught();
        // The failed call may have written part of its data, so the block is cleared again and
        // goes out as all zeros.
        std::memset(data, 0, std::size_t(size));
    }
    // Always the whole block the program asked for.
    pipe_.writeBlock(data, std::size_t(size));
}

} // namespace Plugin
