/*
 * Carries out the program's side of the exchanges with a 32-bit host process. loadPlugin creates
 * the channel, which its caller then owns and passes to showConfig and dismantle. An exchange
 * holds the channel's mutex from command to last reply, since callers share one ordered stream and
 * could otherwise take each other's answers. A failed load ends the host and throws, while a
 * failed dialog is only logged.
 */
#include "io/pipe32_channel.h"

#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "platform/text/utf8.h"

namespace Plugin {

System::FileFilter parseWireFilter(std::u16string_view wire) {
    System::FileFilter filter;
    std::vector<std::string> texts = System::split(System::wideToUtf8(wire), '\0');
    // An empty label ends the list and a label without a partner is dropped: "A", "*.a", "B" gives
    // one entry.
    for (std::size_t i = 0; i + 1 < texts.size() && !texts[i].empty(); i += 2)
        filter.push_back({texts[i], texts[i + 1]});
    return filter;
}

namespace Pipe32 {
namespace {

constexpr std::string_view configPlace = "Plugin::PipeProcessControl::showConfig";

} // namespace

void logFailure(std::string_view place, std::string_view message) {
    (void)System::buildMessageException(place, message, std::string_view(System::exceptionText()));
}

void requireUtf8Path(const std::string& path, std::string_view place) {
    if (!Platform::Text::isValidUtf8(path))
        throw System::buildMessageException(place, "the file name is not valid UTF-8.", std::string_view(path));
}

void dismantle(PipeChannel& channel) noexcept {
    {
        std::lock_guard lock(channel.mutex);
        // An exception leaving this noexcept function would end the program, and terminate must
        // still run when the pipe is broken.
        try {
            if (channel.process.isRunning()) send(channel.process, Command::Quit);
        } catch (...) {}
    }
    channel.process.terminate();
}

Pipe32Loaded loadPlugin(const std::string& hostProgram, const std::string& fileName, std::string_view place) {
    Pipe32Loaded texts;
    texts.channel = std::make_unique<PipeChannel>();
    PipeChannel& channel = *texts.channel;
    try {
        // Locked inside the try, so that unwinding frees the mutex before the handler calls
        // dismantle, which locks it again.
        std::lock_guard lock(channel.mutex);
        if (!channel.process.isRunning()) {
            channel.process.terminate();
            channel.process.start(System::FileName::expandPath(hostProgram));
        }
        send(channel.process, Command::LoadPlugin);
        channel.process.writeString(System::utf8ToWide(fileName));
        // The replies carry no tags, so they must be read in the order the protocol lists them.
        texts.flag = unsigned(channel.process.read());
        std::u16string text;
        channel.process.readString(text);
        texts.name = System::wideToUtf8(text);
        channel.process.readString(text);
        texts.filter = parseWireFilter(text);
        channel.process.readString(text);
        texts.information = System::wideToUtf8(text);
    } catch (const std::exception&) {
        // The cause was logged as it was raised; the host goes before the error propagates.
        dismantle(channel);
        throw System::buildMessageException(place, "load plugin failed.", std::string_view(fileName));
    }
    return texts;
}

void showConfig(PipeChannel& channel, void* owner, const std::function<void(bool)>& setInputEnabled) {
    try {
        std::lock_guard lock(channel.mutex);
        System::PipeProcess& process = channel.process;
        send(process, Command::ShowConfig);
        // Low 32 bits of the owner's window id; the mutex slot is unused on this platform.
        process.write(std::int32_t(reinterpret_cast<std::uintptr_t>(owner)));
        process.write(0);
        // Both answers are read though their values are unused; one left in the pipe would be
        // taken as the next command's reply.
        process.read();
        process.waitAnswerProcessMessage(setInputEnabled);
        process.read();
    } catch (const std::exception&) {
        logFailure(configPlace, "show config failed.");
    }
}

} // namespace Pipe32
} // namespace Plugin
