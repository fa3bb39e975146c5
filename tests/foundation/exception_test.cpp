/*
 * Checks the builders that make a System::Exception and the helpers around it. A builder composes
 * a text of several paragraphs for the user and, in the same call, logs a one-line form of it; the
 * table compares both. Further tests cover the cut of long texts, the description of a structured
 * exception, and the text taken from any caught error.
 */
#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <vector>

namespace {

// Each log line as "TYPE [source] text".
std::vector<std::string> describe(const TestSupport::CapturedLog& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) lines.push_back(line.type + " [" + line.source + "] " + line.text);
    return lines;
}

TEST(Exception, BuildersTextsAndLogLines) {
    // The wording of system messages belongs to the C library, so it is fetched at run time
    // instead of being written into the table.
    const std::string noEntry = std::strerror(ENOENT);
    struct Case {
        const char* name;
        // Holds a function rather than a finished exception: building one logs a line, and that
        // must happen after the loop has started to capture.
        std::function<System::Exception()> build;
        std::string text;
        std::string log;
    };
    // A made-up record shared by both structured cases. Its numbers come out as fixed-width
    // hexadecimal: 11 as 0x0000000B with eight digits, the address with sixteen.
    System::StructuredExceptionInfo info;
    info.code = 11;
    info.address = reinterpret_cast<const void*>(0x1234);
    info.module = "plugin.lmi2";
    // The optional part is the note. Without one, the [Note] paragraph and the brackets in the log
    // line are left out; an empty one keeps both, with nothing inside. In the log line the parts
    // of a note stand on one line, where the text for the user breaks them up.
    const std::vector<Case> cases = {
        {"system error", [] { return System::buildSystemErrorException("open", "System::File::open", ENOENT); },
         "open() failed.\n\n[Note]\nerror: 2\n" + noEntry + "\n\n[Place]\nSystem::File::open()",
         "ERROR [Exception] open() failed in System::File::open() [" + noEntry + "] (error: 2)"},
        {"last error",
         [] {
             // Set directly before the call, because the builder reads errno and other library
             // calls in between could change it.
             errno = ENOENT;
             return System::buildLastErrorException("open", "P");
         },
         "open() failed.\n\n[Note]\nerror: 2\n" + noEntry + "\n\n[Place]\nP()",
         "ERROR [Exception] open() failed in P() [" + noEntry + "] (error: 2)"},
        {"library error",
         [] {
             // Library errors bring their own name for the code, and the number is printed in
             // decimal: 0x3001 is 3 * 4096 + 1 = 12289.
             return System::buildLibraryErrorException("eglInitialize", "Media::Direct3DService::create", 0x3001,
                                                       "EGL_NOT_INITIALIZED");
         },
         "eglInitialize() failed.\n\n[Note]\nerror: "
         "12289\nEGL_NOT_INITIALIZED\n\n[Place]\nMedia::Direct3DService::create()",
         "ERROR [Exception] eglInitialize() failed in Media::Direct3DService::create() [EGL_NOT_INITIALIZED] (error: "
         "12289)"},
        {"error code",
         [] { return System::buildErrorCodeException("System::Pipe::read", System::ErrorCode::BrokenPipe); },
         std::string(std::strerror(EPIPE)) + "\n\n[Place]\nSystem::Pipe::read()",
         "ERROR [Exception] " + std::string(std::strerror(EPIPE)) + " in System::Pipe::read()"},
        {"message without note",
         [] { return System::buildMessageException("Effect::EffectBase::inputVideo", "not implement."); },
         "not implement.\n\n[Place]\nEffect::EffectBase::inputVideo()",
         "ERROR [Exception] not implement. in Effect::EffectBase::inputVideo()"},
        {"message with empty note", [] { return System::buildMessageException("P", "failed to open file.", ""); },
         "failed to open file.\n\n[Note]\n\n\n[Place]\nP()", "ERROR [Exception] failed to open file. in P() []"},
        {"message with note", [] { return System::buildMessageException("P", "failed to open file.", "/tmp/a b"); },
         "failed to open file.\n\n[Note]\n/tmp/a b\n\n[Place]\nP()",
         "ERROR [Exception] failed to open file. in P() [/tmp/a b]"},
        {"formatted",
         [] {
             // The arguments after the message fill the format to make the note: "a.ini", 3, "sec"
             // and "key" become a.ini(3) [sec] key.
             return System::buildFormattedException("P", "ini file parameter invalid format(int).", "%s(%d) [%s] %s",
                                                    "a.ini", 3, "sec", "key");
         },
         "ini file parameter invalid format(int).\n\n[Note]\na.ini(3) [sec] key\n\n[Place]\nP()",
         "ERROR [Exception] ini file parameter invalid format(int). in P() [a.ini(3) [sec] key]"},
        {"structured",
         [info] { return System::buildStructuredException("GetInputPluginTable", "Plugin::InputPlugin::load", info); },
         "GetInputPluginTable() structured exception\n\n[Note]\nCode: 0x0000000B\nAddress 0x0000000000001234\nModule: "
         "plugin.lmi2\n\n[Place]\nPlugin::InputPlugin::load()",
         "ERROR [Exception] GetInputPluginTable() structured exception in Plugin::InputPlugin::load() [Code: "
         "0x0000000B Address: 0x0000000000001234 Module: plugin.lmi2]"},
        {"plug-in structured",
         [info] {
             // The last argument names the plug-in and gets a paragraph of its own. It differs
             // from the module in the record, so swapping the two would fail.
             return System::buildPluginStructuredException("func_read", "Plugin::InputFile::read", info, "x.lmi2");
         },
         "func_read() structured exception\n\n[Note]\nCode: 0x0000000B\nAddress 0x0000000000001234\nModule: "
         "plugin.lmi2\n\n[Place]\nPlugin::InputFile::read()\n\n[Plugin]\nx.lmi2",
         "ERROR [Exception] func_read() structured exception in Plugin::InputFile::read() [Code: 0x0000000B Address: "
         "0x0000000000001234 Module: plugin.lmi2 Plugin: x.lmi2]"},
    };
    for (const auto& c : cases) {
        TestSupport::CapturedLog log;
        System::Exception error = c.build();
        EXPECT_EQ(std::string(error.what()), c.text) << c.name;
        const auto lines = describe(log);
        // Exactly one line for each exception. The check is an ASSERT because the next line reads
        // the first element, which an empty list would not have.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.log) << c.name;
    }
}

TEST(Exception, LongTextsAreCutOnACharacterBoundary) {
    TestSupport::CapturedLog log;
    std::string note;
    // 1100 characters of three bytes each make 3300 bytes, so the note alone exceeds the limit of
    // 1023 characters, and a cut that counted bytes could land inside a character.
    for (int i = 0; i < 1100; ++i) note += "あ";
    System::Exception error = System::buildMessageException("P", "m", note);
    std::string text = error.what();
    EXPECT_EQ(System::countCodePoints(text), 1023u);
    // A character cut in half would turn into the replacement character U+FFFD on conversion;
    // finding none shows that the cut fell between two characters.
    EXPECT_EQ(System::utf8ToWide(text).find(u'\uFFFD'), std::u16string::npos);
}

TEST(Exception, StructuredInfoNamesTheModuleOrUnknown) {
    // The same record is filled twice, so the second call must also replace the code and module
    // left by the first.
    System::StructuredExceptionInfo info;
    // An address inside the C library names it; an address outside every module gives "unknown".
    System::fillStructuredExceptionInfo(11, reinterpret_cast<const void*>(&std::strlen), info);
    EXPECT_EQ(info.code, 11u);
    EXPECT_NE(info.module.find("libc"), std::string::npos) << info.module;
    // Address 16 lies in the lowest page, where no module is loaded.
    System::fillStructuredExceptionInfo(7, reinterpret_cast<const void*>(16), info);
    EXPECT_EQ(info.module, "unknown");
    EXPECT_EQ(info.code, 7u);
}

// The text of any caught error: a System::Exception, another standard exception, anything else,
// or no exception at all.
TEST(Exception, TextOfACaughtError) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* text;
    };
    // The last two rows share the fallback text: a thrown int has no what() to ask, and a null
    // pointer holds no exception.
    const Case cases[] = {
        {"System::Exception", std::make_exception_ptr(System::Exception("failed.")), "failed."},
        {"standard exception", std::make_exception_ptr(std::runtime_error("broken")), "broken"},
        {"not an exception class", std::make_exception_ptr(42), "unknown exception"},
        {"none", nullptr, "unknown exception"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::exceptionText(c.error), c.text) << c.name;
        // Without an argument: the exception being handled.
        std::string handled;
        try {
            // Rethrowing a null exception_ptr is undefined, so that row skips the throw and asks
            // for the text while nothing is being handled. The other rows reach the handler below,
            // where the exception is current.
            if (c.error) std::rethrow_exception(c.error);
            handled = System::exceptionText();
        } catch (...) {
            handled = System::exceptionText();
        }
        EXPECT_EQ(handled, c.text) << c.name;
    }
}

} // namespace
