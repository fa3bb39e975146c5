/*
 * Checks the ini document against real files in temporary folders. Loading tests write raw bytes,
 * read them, and compare the document, the place of each value and the captured log with literal
 * expectations. Saving tests go the other way: they fill a document or drive the streaming writer,
 * compare the file byte for byte and often load it again, since what the reader would give back
 * decides what may be written. Errors are compared by their whole text, so wording and function
 * names count. The piece size for threaded reading is shared by all documents, so the test that
 * changes it sets it back after each load.
 */
#include "foundation/ini_file.h"
#include "foundation/string_util.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "tests/captured_log.h"
#include "tests/foundation/file_size_limit.h"
#include "tests/foundation/foundation_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using System::IniFile;
using TestSupport::exceptionText;
using TestSupport::folderContent;
using TestSupport::readFile;
using TestSupport::writeFile;

// "[a]{k=1}{j=2}[b]" : sections and keys in document order.
std::string dump(const IniFile& ini) {
    std::string out;
    // Walks the document through its own iteration, so a change in the order of sections or keys
    // shows up as a different string. A section without keys still leaves its bracketed name.
    for (const auto& [name, section] : ini.sections()) {
        out += "[" + name + "]";
        for (const auto& [key, value] : section) out += "{" + key + "=" + value.text + "}";
    }
    return out;
}

// Builds the full text of a raised exception from its three parts. The parentheses after the place
// are added here, so callers pass the bare function name; an empty note still keeps its heading
// and its line.
std::string errorText(const std::string& message, const std::string& note, const std::string& place) {
    return message + "\n\n[Note]\n" + note + "\n\n[Place]\n" + place + "()";
}

// Lets a table of expected texts be written before the temporary folder exists; the marker is
// swapped for the real path when the case runs.
void replacePath(std::string& text, const std::string& path) { System::replaceAll(text, "{path}", path); }

TEST(IniFileLoad, LineForms) {
    struct Case {
        const char* name;
        std::string text;
        std::string document;
        std::vector<std::string> warnings;
    };
    // Each expected warning is this text plus the line number, counted from 1. Lines that are
    // refused or ignored are counted as well.
    const std::string illegal = "ini file line illegal format. file={path}";
    const Case cases[] = {
        {"duplicate key on line 6",
         "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[a]\r\nk=3\r\n",
         "[a]{k=1}[b]{k=2}",
         {"ini file parameter duplicate key? file={path}(line 6) section=a key=k"}},
        {"key before any header", "k=1\n[a]\nx=2\n", "[a]{x=2}", {illegal + "(line 1)"}},
        {"blank after the bracket", "[a] \nk=1\n", "", {illegal + "(line 1)", illegal + "(line 2)"}},
        {"unclosed bracket", "[a\nk=1\n", "", {illegal + "(line 1)", illegal + "(line 2)"}},
        {"empty key", "[a]\n=x\n", "[a]{=x}", {}},
        {"split at the first equals sign", "[a]\na=b=c\n", "[a]{a=b=c}", {}},
        {"blank before a semicolon", "[a]\n ;k=1\n;k=2\n", "[a]{ ;k=1}", {}},
        {"no final line feed", "[a]\nk=1", "[a]{k=1}", {}},
        {"empty section name", "[]\nk=1\n", "[]", {illegal + "(line 2)"}},
        {"blanks stay, line ends go", "\n;c\n[a]\n k = v \r\r\n", "[a]{ k = v }", {}},
        {"carriage return inside a line", "[a]\nk=1\rx\n", "[a]{k=1\rx}", {}},
        {"no equals sign", "[a]\nnovalue\n", "[a]", {illegal + "(line 2)"}},
        {"reopened section", "[a]\nk=1\n[b]\n[a]\nj=2\n", "[a]{k=1}{j=2}[b]", {}},
        {"equals sign in a header", "[x=1]\n", "[x=1]", {}},
        {"empty file", "", "", {}},
    };
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/forms.ini";
    for (const auto& c : cases) {
        // The same path is rewritten for each case, while the document and the log are new, so
        // nothing carries over from the case before.
        writeFile(path, c.text);
        TestSupport::CapturedLog log;
        IniFile ini;
        ini.loadFile(path);
        EXPECT_EQ(dump(ini), c.document) << c.name;
        // The table is constant, so the path is filled into a copy of the warnings.
        std::vector<std::string> warnings = c.warnings;
        for (auto& warning : warnings) replacePath(warning, path);
        EXPECT_EQ(log.texts("WARN"), warnings) << c.name;
        auto verbose = log.texts("VERBOSE");
        // The load reports itself with one line even when lines were refused; the count must be
        // right before element 0 is read.
        ASSERT_EQ(verbose.size(), 1u) << c.name;
        EXPECT_EQ(verbose[0], "load ini file : " + path + " (section=" + std::to_string(ini.sectionCount()) + ")");
        for (const auto& line : log.lines()) EXPECT_EQ(line.source, "System::IniFile::loadFile");
    }
}

// Loading a file that does not exist is no error: the document loses its earlier content, takes
// the new path as its own, and logs nothing, not even the usual VERBOSE line.
TEST(IniFileLoad, MissingFileClearsAndBindsSilently) {
    TestSupport::TempDir dir;
    writeFile(dir.path() / "a.ini", "[a]\nk=1\n");
    IniFile ini;
    ini.loadFile(dir.str() + "/a.ini");
    // Captured only from here, so the line logged by the first load does not count.
    TestSupport::CapturedLog log;
    ini.loadFile(dir.str() + "/missing.ini");
    EXPECT_EQ(dump(ini), "");
    EXPECT_EQ(ini.savePath(), dir.str() + "/missing.ini");
    EXPECT_TRUE(log.lines().empty());
}

TEST(IniFileLoad, VariablePathsBindExpandedAndWarnAsGiven) {
    TestSupport::TempDir dir;
    ::setenv("LUMORA2_DATA", dir.str().c_str(), 1);
    // Called after the variable is set, since the expected paths have %AppData% replaced by this
    // temporary folder.
    System::FileName::initializeVariableList();
    writeFile(dir.path() / "system.conf", "oops\n[Config]\nk=1\n");
    TestSupport::CapturedLog log;
    IniFile ini;
    ini.loadFile("%AppData%/system.conf");
    ::unsetenv("LUMORA2_DATA");
    // The document keeps the expanded path, and places are built from it, while the warning
    // repeats the path as the caller spelled it.
    EXPECT_EQ(ini.savePath(), dir.str() + "/system.conf");
    EXPECT_EQ(log.texts("WARN"),
              (std::vector<std::string>{"ini file line illegal format. file=%AppData%/system.conf(line 1)"}));
    EXPECT_EQ(ini.getSection("Config").findValue("k").describePlace(),
              "file=" + dir.str() + "/system.conf(line 3) section=Config key=k");
}

TEST(IniFileLoad, LocalCodePageLines) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/old.ini";
    writeFile(path, "[\x83\x65\x83\x4C\x83\x58\x83\x67]\r\nname=\x82\xA0\r\n");
    IniFile ini;
    // The second argument asks for a merge and is off here; the third has the bytes converted from
    // the local code page. The two bytes 82 A0 of the value come out as the three UTF-8 bytes E3
    // 81 82.
    ini.loadFile(path, false, true);
    EXPECT_EQ(dump(ini), "[\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88]{name=\xE3\x81\x82}");
    // A key ending in a broken character keeps its "=": the line is still a key line.
    writeFile(path, "[a]\r\nname\x81=1,\x81,2\r\n");
    TestSupport::CapturedLog log;
    ini.loadFile(path, false, true);
    // Each lone 81 byte becomes the replacement character EF BF BD and does not swallow the byte
    // behind it: neither the equals sign after the key nor the comma inside the value is lost.
    EXPECT_EQ(dump(ini), "[a]{name\xEF\xBF\xBD=1,\xEF\xBF\xBD,2}");
    EXPECT_TRUE(log.texts("WARN").empty());
}

TEST(IniFileLoad, MergeKeepsFirstValuesAndBinding) {
    TestSupport::TempDir dir;
    std::string first = dir.str() + "/first.ini", second = dir.str() + "/second.ini";
    writeFile(first, "[a]\nk=1\n");
    writeFile(second, "[a]\nk=2\nj=x\n[b]\nm=3\n");
    IniFile ini;
    ini.loadFile(first);
    TestSupport::CapturedLog log;
    // With merging on, the document is not cleared first. Key k is already there and stays 1, j
    // joins the existing section, and section b is added at the end.
    ini.loadFile(second, true);
    EXPECT_EQ(dump(ini), "[a]{k=1}{j=x}[b]{m=3}");
    EXPECT_TRUE(log.texts("WARN").empty()); // duplicates of a merge are dropped silently
    EXPECT_EQ(log.texts("VERBOSE"), (std::vector<std::string>{"load ini file : " + second + " (section=2)"}));
    // The binding stays with the first file, so a later save would go there and not to the file
    // merged in.
    EXPECT_EQ(ini.savePath(), first);
    // The value came from line 3 of the second file, but the document names its own file.
    const auto& j = ini.getSection("a").findValue("j");
    // The text "x" is no number, so the conversion raises and its note shows the mixed place: the
    // path of the first file with the line number of the second.
    EXPECT_EQ(exceptionText([&] { j.toInt(); }),
              errorText("ini file parameter invalid format(int) or undefined.",
                        "file=" + first + "(line 3) section=a key=j", "System::IniFile::VALUE::toInt"));
}

// Loads one small file before each test, so a test may add or change values without affecting the
// others. The odd blanks, signs and trailing letters in the texts are the cases under test.
class IniFileValues : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.str() + "/values.ini";
        writeFile(path, "[s]\nempty=\nnumber=  12px\nplus=+5\nminus=-7\nbig=2147483648\nword=abc\nfloat=1.5\n"
                        "exp=1e3x\ncolor= ff8000 \nalpha=ff800080\nshort=fff\nsigned=-1ff00\nprefix=0xff00\n"
                        "bad=\xFF\n");
        ini.loadFile(path);
    }
    // Gives a reference into the document, not a copy. That matters because a copy no longer knows
    // its section and key; a key that is missing raises.
    const IniFile::VALUE& value(const char* key) { return ini.getSection("s").getValue(key); }
    // Builds the expected place of a key that was read from the file. The line number is taken
    // from the value itself, so this checks how a place is worded and not whether the number is
    // right.
    std::string place(const char* key) {
        return "file=" + path + "(line " + std::to_string(value(key).line()) + ") section=s key=" + key;
    }

    TestSupport::TempDir dir;
    std::string path;
    IniFile ini;
};

TEST_F(IniFileValues, Conversions) {
    // Leading blanks are skipped and reading stops at the first character that does not belong to
    // the number: "  12px" gives 12. The same holds for "1e3x", which gives 1000 as a double.
    EXPECT_EQ(value("number").toInt(), 12);
    EXPECT_EQ(value("plus").toInt(), 5);
    EXPECT_EQ(value("minus").toInt(), -7);
    // The default steps in for an empty value only. A value with text is converted as usual, so
    // "-7" stays -7 even though 4 is offered.
    EXPECT_EQ(value("empty").toInt(4), 4);
    EXPECT_EQ(value("minus").toInt(4), -7);
    EXPECT_FLOAT_EQ(value("float").toFloat(), 1.5f);
    EXPECT_DOUBLE_EQ(value("exp").toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(value("number").toDouble(), 12.0);
    EXPECT_EQ(value("word").toString(), "abc");
    EXPECT_EQ(value("empty").toString("fallback"), "fallback");
    // A byte that is not UTF-8 does not raise; it comes back as the replacement character.
    EXPECT_EQ(value("bad").toString(), "\xEF\xBF\xBD");
    // The blanks around the digits are ignored. Each pair of digits is divided by 255: ff gives 1,
    // 80 is 128 and gives 0.50196, and 00 gives 0. Six digits carry no alpha, which then counts as
    // 1.
    auto color = value("color").toRGBA();
    EXPECT_FLOAT_EQ(color.red, 1.0f);
    EXPECT_NEAR(color.green, 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(color.blue, 0.0f);
    EXPECT_FLOAT_EQ(color.alpha, 1.0f);
    // With eight digits the last pair is the alpha, here 80 again.
    EXPECT_NEAR(value("alpha").toRGBA().alpha, 0.50196f, 1e-5);
}

TEST_F(IniFileValues, ConversionsIgnoreTheLocale) {
    // Under a locale with a decimal comma, a conversion that follows the locale would stop at the
    // point in "1.5" and give 1. The file format must not depend on the user's language.
    TestSupport::CommaDecimalLocale comma;
    if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_FLOAT_EQ(value("float").toFloat(), 1.5f);
    EXPECT_DOUBLE_EQ(value("float").toDouble(), 1.5);
}

// Pins down the message, the place and the function name of each failed conversion, since the
// whole text is compared.
TEST_F(IniFileValues, ConversionErrorTexts) {
    struct Case {
        const char* key;
        std::function<void(const IniFile::VALUE&)> convert;
        const char* message;
        const char* place;
    };
    // Without a default, an empty value and a malformed one share the wording "or undefined". With
    // a default, an empty value cannot fail, so that part is missing from the text.
    const char* intUndefined = "ini file parameter invalid format(int) or undefined.";
    const char* intInvalid = "ini file parameter invalid format(int).";
    const char* floatUndefined = "ini file parameter invalid format(float) or undefined.";
    const char* doubleUndefined = "ini file parameter invalid format(double) or undefined.";
    const char* utf8Undefined = "ini file parameter invalid format(UTF8) or undefined.";
    const char* rgbUndefined = "ini file parameter invalid format(RGB) or undefined.";
    const char* toInt = "System::IniFile::VALUE::toInt";
    const char* toRGBA = "System::IniFile::VALUE::toRGBA";
    // "big" is 2147483648, one more than a 32-bit int can hold, and must raise instead of wrapping
    // round. For colors, "-1ff00" and "0xff00" have the right length of six, so they show that
    // each character is checked to be a hex digit and that a sign or prefix is refused.
    const Case cases[] = {
        {"empty", [](const auto& v) { v.toInt(); }, intUndefined, toInt},
        {"word", [](const auto& v) { v.toInt(); }, intUndefined, toInt},
        {"big", [](const auto& v) { v.toInt(); }, intUndefined, toInt},
        {"word", [](const auto& v) { v.toInt(1); }, intInvalid, toInt},
        {"big", [](const auto& v) { v.toInt(1); }, intInvalid, toInt},
        {"empty", [](const auto& v) { v.toFloat(); }, floatUndefined, "System::IniFile::VALUE::toFloat"},
        {"word", [](const auto& v) { v.toFloat(); }, floatUndefined, "System::IniFile::VALUE::toFloat"},
        {"empty", [](const auto& v) { v.toDouble(); }, doubleUndefined, "System::IniFile::VALUE::toDouble"},
        {"word", [](const auto& v) { v.toDouble(); }, doubleUndefined, "System::IniFile::VALUE::toDouble"},
        {"empty", [](const auto& v) { v.toString(); }, utf8Undefined, "System::IniFile::VALUE::toString"},
        {"empty", [](const auto& v) { v.toRGBA(); }, rgbUndefined, toRGBA},
        {"short", [](const auto& v) { v.toRGBA(); }, rgbUndefined, toRGBA},
        {"signed", [](const auto& v) { v.toRGBA(); }, rgbUndefined, toRGBA},
        {"prefix", [](const auto& v) { v.toRGBA(); }, rgbUndefined, toRGBA},
        {"word", [](const auto& v) { v.toRGBA(); }, rgbUndefined, toRGBA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exceptionText([&] { c.convert(value(c.key)); }), errorText(c.message, place(c.key), c.place))
            << c.key << " " << c.message;
    }
    // A key that is missing has no value that could name the file, so the note holds only the
    // section and the key. Its leading blank is part of the text.
    EXPECT_EQ(
        exceptionText([&] { ini.getSection("s").getValue("nothing"); }),
        errorText("ini file parameter undefined.", " section=s key=nothing", "System::IniFile::SectionRef::getValue"));
    // The shared empty value has no place at all.
    EXPECT_EQ(exceptionText([&] { ini.getSection("none").findValue("k").toInt(); }),
              errorText(intUndefined, "", toInt));
}

TEST_F(IniFileValues, PlacesAndLookups) {
    EXPECT_EQ(value("word").describePlace(), place("word"));
    // A line number passed in replaces the value's own; the rest of the place stays the same.
    EXPECT_EQ(value("word").describePlace(40), "file=" + path + "(line 40) section=s key=word");
    IniFile::VALUE& created = ini.getOrCreateValue("new", "key");
    EXPECT_EQ(created.text, "");
    EXPECT_EQ(created.line(), 0);
    EXPECT_EQ(created.describePlace(), "file=" + path + " section=new key=key");
    // Asking again gives the entry that is already there, whether it was created by code or read
    // from the file, and adds no second one.
    EXPECT_EQ(&ini.getOrCreateValue("new", "key"), &created);
    EXPECT_EQ(&ini.getOrCreateValue("s", "word"), &value("word"));
    EXPECT_EQ(IniFile::VALUE::empty().describePlace(), "");
    // A copy is no longer held by the document: it keeps its file and line only.
    IniFile::VALUE copy = value("word");
    EXPECT_EQ(copy.describePlace(), "file=" + path + "(line " + std::to_string(copy.line()) + ")");

    EXPECT_TRUE(ini.hasSection("s"));
    EXPECT_FALSE(ini.hasSection("S"));
    // Asking for an unknown section does not raise and does not create it. The result says that it
    // does not exist, iterates over nothing, and answers lookups with the shared empty value.
    auto missing = ini.getSection("none");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.begin(), missing.end());
    EXPECT_EQ(&missing.findValue("k"), &IniFile::VALUE::empty());
    EXPECT_EQ(ini.getSection("s").describeKey("k"), " section=s key=k");

    std::vector<std::string> keys;
    for (const auto& [key, held] : ini.getSection("s")) keys.push_back(key);
    EXPECT_EQ(keys.front(), "empty");
    EXPECT_EQ(keys.back(), "bad");

    // Indexed sections are named with a point and a number. Counting starts at 0 and ends at the
    // first missing number, so these two give 2.
    ini.getOrCreateValue("Effect.0", "effect.name").text = "x";
    ini.getOrCreateValue("Effect.1", "effect.name").text = "y";
    int count = 0;
    while (ini.getIndexedSection("Effect", count).exists()) ++count;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ini.getIndexedSection("Effect", 1).findValue("effect.name").text, "y");
}

// Sections and keys stay in their order, are all found, and keep their addresses while more are
// added, at every size: across the storage's block boundaries and past the size from which a
// table is indexed rather than searched in order.
TEST(IniFileTable, EveryEntryIsFoundInOrderAtAStableAddress) {
    // The sizes lie just below, on and just above multiples of eight, then well beyond them, so
    // that growing the storage by one entry is tried on both sides of such a step.
    for (int count : {1, 7, 8, 9, 16, 17, 24, 25, 100, 1000}) {
        SCOPED_TRACE(count);
        IniFile ini;
        std::vector<const IniFile::VALUE*> held;
        for (int i = 0; i < count; ++i) {
            IniFile::VALUE& value = ini.getOrCreateValue("s", "k" + std::to_string(i));
            value.text = std::to_string(i * 3);
            held.push_back(&value);
            // Adds a section in each round while the keys of "s" are still growing, so both tables
            // grow in turn and the addresses held must survive either growth.
            ini.getOrCreateValue("section" + std::to_string(i), "only").text = std::to_string(i);
        }
        const auto section = ini.getSection("s");
        ASSERT_EQ(section.size(), static_cast<std::size_t>(count));
        int position = 0;
        for (const auto& [key, value] : section) {
            EXPECT_EQ(key, "k" + std::to_string(position));
            // The address noted when the key was created must still be the one reached by
            // iterating, after all later additions.
            EXPECT_EQ(&value, held[static_cast<std::size_t>(position)]);
            ++position;
        }
        EXPECT_EQ(position, count);
        for (int i = 0; i < count; ++i) {
            const std::string key = "k" + std::to_string(i);
            EXPECT_EQ(&section.getValue(key), held[static_cast<std::size_t>(i)]) << key;
            EXPECT_EQ(ini.getSection("section" + std::to_string(i)).getValue("only").text, std::to_string(i));
            std::string foundSection, foundKey;
            // Goes the opposite way to a lookup: from a value held by the document back to the
            // names of its section and key. It must succeed, as the names are read next.
            ASSERT_TRUE(ini.locate(*held[static_cast<std::size_t>(i)], foundSection, foundKey));
            EXPECT_EQ(foundSection + "/" + foundKey, "s/" + key);
        }
        // One key just past the last one added, and one that is a prefix of every key present;
        // neither may be taken for a match.
        EXPECT_FALSE(section.hasKey("k" + std::to_string(count)));
        EXPECT_FALSE(section.hasKey("k"));
        // The section "s" comes first and the others follow it. With a count of 7 there are 8
        // sections: position 7 is "section6", and position 8 is already out of range.
        EXPECT_EQ(ini.sectionCount(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(ini.sections().at(0).first, "s");
        EXPECT_EQ(ini.sections().at(static_cast<std::size_t>(count)).first, "section" + std::to_string(count - 1));
        EXPECT_THROW(ini.sections().at(static_cast<std::size_t>(count) + 1), std::out_of_range);
        ini.clear();
        EXPECT_EQ(ini.sectionCount(), 0u);
        EXPECT_FALSE(ini.hasSection("s"));
    }
}

// A file read in pieces on several threads gives the document, the places and the warnings of a
// reading in one piece, wherever the cuts fall: before headers only, never before lines that
// merely begin with "[", and a section that comes back in a later piece is read as one.
TEST(IniFileLoad, PiecesReadOnThreadsGiveTheSameDocument) {
    // Joins the awkward lines in one text: a key before any header, two lines that begin with a
    // bracket but are no headers, a key under an empty name, a long value that spans several small
    // pieces, and section a coming back near the end.
    const std::string text = "k=before any header\r\n"
                             "[a]\r\nx=1\r\ny=2\r\n;comment\r\n\r\n"
                             "[b]\r\n[c=not a header\r\nz=3\r\n[d] \r\nw=4\r\nx=5\r\nx=6\r\n"
                             "[]\r\nq=7\r\n"
                             "[e]\nlong=" +
                             std::string(200, 'v') +
                             "\nv=\r\r\n"
                             "[f]\r\n[g]\r\ng=8\r\n"
                             "[a]\r\ny=9\r\nt=10\r\n"
                             "[h]\r\nlast=11";
    struct Case {
        const char* name;
        std::string text;
    };
    std::string many;
    // Offers a possible cut every three lines, so a small piece size gives a great many pieces to
    // put back in order.
    for (int i = 0; i < 300; ++i) many += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\nj=x\r\n";
    const Case cases[] = {{"mixed lines and a section that comes back", text},
                          {"without the section that comes back", text.substr(0, text.find("[a]\r\ny=9"))},
                          {"many sections", many}};
    TestSupport::TempDir dir;
    const std::string path = dir.str() + "/pieces.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.text);
        // The reference is loaded with the normal piece size, which is far larger than these
        // texts.
        IniFile whole;
        TestSupport::CapturedLog wholeLog;
        whole.loadFile(path);
        const auto wholeWarnings = wholeLog.texts("WARN");
        // The sizes run from one byte, where a cut may fall before any header, to 100 bytes, where
        // a piece can hold several sections.
        for (std::size_t pieceSize : {1, 7, 16, 40, 100}) {
            SCOPED_TRACE(pieceSize);
            // This setting belongs to the class and not to one document, so it is in force for
            // every load until it is set back.
            IniFile::setParallelPieceSize(pieceSize);
            IniFile pieces;
            TestSupport::CapturedLog log;
            pieces.loadFile(path);
            // Back to 1048576 bytes straight after the load. Otherwise the next case would read
            // its reference in small pieces too, and the comparison would prove nothing.
            IniFile::setParallelPieceSize(std::size_t{1} << 20);
            EXPECT_EQ(dump(pieces), dump(whole));
            EXPECT_EQ(log.texts("WARN"), wholeWarnings);
            for (const auto& [name, section] : whole.sections()) {
                for (const auto& [key, value] : section) {
                    const auto& read = pieces.getSection(name).getValue(key);
                    // Line numbers count from the start of the file, so a value from a later piece
                    // must include the lines of the pieces before it.
                    EXPECT_EQ(read.line(), value.line()) << name << "/" << key;
                    EXPECT_EQ(read.describePlace(), value.describePlace()) << name << "/" << key;
                    // Values must belong to the document that was loaded, whichever thread read
                    // them; places are worded through that owner.
                    EXPECT_EQ(read.owner(), &pieces);
                }
            }
        }
    }
    // The mixed text, read in one piece, as the single reading always read it.
    writeFile(path, text);
    IniFile ini;
    TestSupport::CapturedLog log;
    ini.loadFile(path);
    // The line "[c=not a header" has an equals sign and becomes a key of b, while "[d] " has none
    // and is dropped, so w and x still go to b. The section a that comes back adds t but keeps its
    // first y. A value of nothing but CRs is empty.
    EXPECT_EQ(dump(ini), "[a]{x=1}{y=2}{t=10}[b]{[c=not a header}{z=3}{w=4}{x=5}[]"
                         "[e]{long=" +
                             std::string(200, 'v') + "}{v=}[f][g]{g=8}[h]{last=11}");
    const std::string illegal = "ini file line illegal format. file=" + path;
    EXPECT_EQ(log.texts("WARN"),
              (std::vector<std::string>{
                  illegal + "(line 1)", illegal + "(line 10)",
                  "ini file parameter duplicate key? file=" + path + "(line 13) section=b key=x", illegal + "(line 15)",
                  "ini file parameter duplicate key? file=" + path + "(line 23) section=a key=y"}));
}

// A text that reads without a warning and names no section twice is cut at its headers, and
// reading it a few sections at a time gives the sections, values and places of the whole file;
// any other text is refused, for its reader to take whole.
TEST(IniFileLoad, CleanTextsReadInPartsAsTheWholeFile) {
    struct Case {
        const char* name;
        std::string text;
        bool clean;
    };
    // The long texts repeat the duplicate checks with 40 keys and with 300 sections, so that they
    // also hold for tables that are no longer tiny.
    std::string manyKeys = "[a]\r\n";
    for (int i = 0; i < 40; ++i) manyKeys += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    std::string manySections;
    for (int i = 0; i < 300; ++i) manySections += "[" + std::to_string(i) + "]\r\nx=1\r\n";
    const Case cases[] = {
        {"CR LF lines", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n", true},
        {"LF lines and no final line feed", "[a]\nx=1\n[b]\nz=3", true},
        {"comments, blank lines and stray CRs", "\r\n;c\r\n[a]\r\n\r\nx=1\r\r\n;d\r\n[b]\r\n[c]\r\nk = v \r\n", true},
        {"empty file", "", true},
        {"a section without keys at the end", "[a]\r\nx=1\r\n[b]\r\n", true},
        {"many keys", manyKeys, true},
        {"a duplicate key among many", manyKeys + "k3=again\r\n", false},
        {"a duplicate key", "[a]\r\nx=1\r\ny=2\r\nx=3\r\n", false},
        {"a section named twice", "[a]\r\nx=1\r\n[b]\r\n[a]\r\ny=2\r\n", false},
        {"many sections", manySections, true},
        {"a section named twice among many", manySections + "[157]\r\ny=2\r\n", false},
        {"a key before any header", "x=1\r\n[a]\r\n", false},
        {"a byte order mark before the first header", "\xEF\xBB\xBF[a]\r\nx=1\r\n", false},
        {"a line without an equals sign", "[a]\r\nx\r\n", false},
        {"a key under an empty name", "[]\r\nx=1\r\n", false},
        {"a blank behind the bracket", "[a] \r\nx=1\r\n", false},
    };
    TestSupport::TempDir dir;
    const std::string path = dir.str() + "/clean.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.text);
        std::vector<IniFile::SectionStart> starts;
        // Answers whether the text may be read in parts and fills in where each section starts.
        // The result must match before the starts are used.
        ASSERT_EQ(IniFile::cutCleanSections(c.text, starts), c.clean);
        // A refused text ends here, as its starts mean nothing to the checks below.
        if (!c.clean) continue;
        IniFile whole;
        whole.loadFile(path);
        ASSERT_EQ(starts.size(), whole.sectionCount());
        // Captured after the whole file was loaded, so that only the reading of parts is watched.
        TestSupport::CapturedLog log;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(starts[i].name, whole.sections().at(i).first);
            // Each section alone, and the rest of the file from it on.
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1].offset : c.text.size();
            // The first end stops at the next header, the second runs to the end of the file. For
            // the last section the two are the same.
            for (std::size_t partEnd : {end, c.text.size()}) {
                IniFile part;
                part.loadCleanText(path, std::string_view(c.text).substr(starts[i].offset, partEnd - starts[i].offset),
                                   starts[i].linesBefore);
                EXPECT_EQ(part.savePath(), path);
                const auto& [name, section] = whole.sections().at(i);
                const auto read = part.getSection(name);
                ASSERT_TRUE(read.exists()) << name;
                // Comparing the sizes as well catches a key that was read in addition to the
                // expected ones.
                EXPECT_EQ(read.size(), section.size());
                for (const auto& [key, value] : section) {
                    const auto& got = read.getValue(key);
                    EXPECT_EQ(got.text, value.text) << name << "/" << key;
                    EXPECT_EQ(got.line(), value.line()) << name << "/" << key;
                    EXPECT_EQ(got.describePlace(), value.describePlace()) << name << "/" << key;
                    EXPECT_EQ(got.owner(), &part);
                }
            }
        }
        // Reading a part logs nothing at all, unlike loading a file, which reports itself.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(IniFileValues, SplitKeepsEmptyPiecesAndTheirPlace) {
    IniFile::VALUE& list = ini.getOrCreateValue("s", "list");
    list.text = "a,,b,";
    // Each comma ends a piece, so two in a row give an empty piece between them and one at the end
    // gives an empty piece behind it: four in all.
    auto pieces = list.split(",");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].text, "a");
    EXPECT_EQ(pieces[1].text, "");
    EXPECT_EQ(pieces[2].text, "b");
    EXPECT_EQ(pieces[3].text, "");
    // A piece is no entry of the document itself. It remembers the value it was cut from and the
    // document that holds that, which is how an error in a piece can name the key.
    EXPECT_EQ(pieces[2].origin(), &list);
    EXPECT_EQ(pieces[1].owner(), &ini);
    // The list was created by code and not read from the file, so the expected place has no line
    // number.
    EXPECT_EQ(exceptionText([&] { pieces[1].toInt(); }),
              errorText("ini file parameter invalid format(int) or undefined.", "file=" + path + " section=s key=list",
                        "System::IniFile::VALUE::toInt"));
    // Pieces of pieces still name the value in the document.
    auto inner = pieces[0].split("");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].origin(), &list);
    // A value without text still splits into one empty piece, not into none.
    ASSERT_EQ(value("empty").split(";").size(), 1u);
    // The separator is a set of characters and not a word: "-1ff00" does not contain "-f", yet it
    // is cut at the minus and at both letters f.
    auto several = value("signed").split("-f");
    EXPECT_EQ(several.size(), 4u); // "", "1", "", "00"
}

TEST(IniFileSave, RoundTripByteForByte) {
    TestSupport::TempDir dir;
    // Holds what a save must keep exactly: blanks around a key, an empty key, further equals
    // signs, a section without keys, names outside ASCII, and CR LF line ends.
    const std::string text = "[Config]\r\nwidth=1920\r\n empty key =\r\n=x\r\na=b=c\r\n[empty]\r\n"
                             "[\xE6\x97\xA5\xE6\x9C\xAC]\r\n\xE5\x90\x8D=\xE5\x80\xA4\r\n[Config.0]\r\nk=v\r\n";
    std::string first = dir.str() + "/first.ini", second = dir.str() + "/second.ini";
    writeFile(first, text);
    IniFile ini;
    ini.loadFile(first);
    // Starts after the load, so the one line expected below is that of the save.
    TestSupport::CapturedLog log;
    ini.saveFile(second);
    EXPECT_EQ(readFile(second), text);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].source, "System::IniFile::Save::Save");
    EXPECT_EQ(log.lines()[0].text, "saveFile : " + second);
    IniFile again;
    again.loadFile(second);
    EXPECT_EQ(dump(again), dump(ini));
    // Comments, illegal lines and LF-only line ends are not reproduced.
    writeFile(first, ";c\n[a]\nk=1\nbad\n");
    ini.loadFile(first);
    ini.saveFile(second);
    EXPECT_EQ(readFile(second), "[a]\r\nk=1\r\n");
}

TEST(IniFileSave, ValuesEndAtTheirFirstNul) {
    TestSupport::TempDir dir;
    IniFile ini;
    // The length is given because a plain literal would end at the NUL. The text in memory stays
    // five bytes long, while only "ab" reaches the file.
    ini.getOrCreateValue("a", "k").text = std::string("ab\0cd", 5);
    ini.saveFile(dir.str() + "/nul.ini");
    EXPECT_EQ(readFile(dir.path() / "nul.ini"), "[a]\r\nk=ab\r\n");
}

// The streaming writer (project files) refuses the whole save rather than lose an entry.
// A file written elsewhere may hold a NUL inside a value: the value is read as the writer would
// write it, so saving twice gives the same file and a CR before the NUL cannot block the save.
TEST(IniFileLoad, AValueEndsAtItsFirstNulAndLosesTheCrsBeforeIt) {
    TestSupport::TempDir dir;
    const std::string path = dir.str() + "/nul.ini";
    // The length of 43 covers the whole literal, NULs included; without it the text would stop
    // inside the first value.
    TestSupport::writeFile(path, std::string("[s]\r\na=x\0y\r\nb=/home/u/a.lmp2\r\0rest\r\nc=p\rq\r\n", 43));
    IniFile ini;
    ini.loadFile(path);
    const auto section = ini.getSection("s");
    EXPECT_EQ(section.findValue("a").text, "x");
    // Cutting at the NUL leaves the path with a CR at its end, which the writer would refuse. The
    // CR has to go after the cut, not before it. The CR inside the value of c is followed by more
    // text and stays.
    EXPECT_EQ(section.findValue("b").text, "/home/u/a.lmp2");
    EXPECT_EQ(section.findValue("c").text, "p\rq");
    ini.saveFile(path);
    EXPECT_EQ(TestSupport::readFile(path), "[s]\r\na=x\r\nb=/home/u/a.lmp2\r\nc=p\rq\r\n");
}

TEST(IniFileSave, WriterRefusesWhatWouldNotReadBack) {
    struct Case {
        std::string section, key, value;
        std::string text;
    };
    const std::string lineBreak = "ini file parameter contains a line break.";
    const std::string cannot = "ini file parameter cannot be written.";
    const std::string writeValue = "System::IniFile::Save::writeValue";
    // Each row would read back as something else. Key "k=1" with value 2 gives the line "k=1=2",
    // which reads as key k. Key ";k" becomes a comment, and "[k" with "x]" gives "[k=x]", a
    // header. A key under an empty section name is refused by the reader.
    const Case cases[] = {
        {"a", "k", "1\r\n[evil]", errorText(lineBreak, " section=a key=k", writeValue)},
        {"a", "k", "1\nx=2", errorText(lineBreak, " section=a key=k", writeValue)},
        {"a", "k", "tail\r", errorText(lineBreak, " section=a key=k", writeValue)},
        {"a", "k\n", "1", errorText(lineBreak, " section=a key=k\n", writeValue)},
        {"a\r\n[b", "k", "1", errorText(lineBreak, " section=a\r\n[b", "System::IniFile::Save::writeSection")},
        {"a", "k=1", "2", errorText(cannot, " section=a key=k=1", writeValue)},
        {"a", ";k", "2", errorText(cannot, " section=a key=;k", writeValue)},
        {"a", "[k", "x]", errorText(cannot, " section=a key=[k", writeValue)},
        {"", "k", "1", errorText(cannot, " section= key=k", writeValue)},
    };
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/project.lmp2";
    const std::string old = "[old]\r\nkey=value\r\n";
    for (const auto& c : cases) {
        writeFile(path, old);
        std::string text = exceptionText([&] {
            // Valid entries go first, so the refusal comes when the writer has already accepted
            // content. None of it may reach the old file.
            IniFile::Save save(path);
            save.writeSection("first");
            save.writeValue("ok", "1");
            save.writeSection(c.section);
            save.writeValue(c.key, c.value);
            save.close();
        });
        EXPECT_EQ(text, c.text);
        // The old content is untouched and the folder holds no other file, so the refused save
        // leaves no trace.
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"project.lmp2"}));
    }
    // Writing values before any section is refused as well.
    IniFile::Save save(path);
    // With no section written yet, the text is the same as for a section with an empty name.
    EXPECT_EQ(exceptionText([&] { save.writeValue("k", "1"); }), errorText(cannot, " section= key=k", writeValue));
}

// A document (the main ini) leaves out what would not read back, with a WARN each, and saves the rest.
TEST(IniFileSave, DocumentLeavesOutWhatWouldNotReadBack) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/lumora2.ini";
    // A CR inside a line is read and kept: such a file is written again.
    writeFile(path, "[Memo]\r\nnote=first\rsecond\r\n\rkey\r=\r\n[a\rb]\r\nk=1\r\n");
    IniFile ini;
    ini.loadFile(path);
    // The second line begins with a CR, and its key also ends with one before the equals sign.
    // Only CRs at the very end of a line belong to the line end.
    EXPECT_EQ(dump(ini), "[Memo]{note=first\rsecond}{\rkey\r=}[a\rb]{k=1}");
    ini.getOrCreateValue("Edit", "UndoMax").text = "10";
    ini.getOrCreateValue("Edit", "lf").text = "1\n[evil]";
    ini.getOrCreateValue("Edit", "cr").text = "tail\r";
    ini.getOrCreateValue("Edit", "k=1").text = "2";
    ini.getOrCreateValue("Edit", ";k").text = "2";
    ini.getOrCreateValue("Edit", "[k").text = "x]";
    // Differs from the entry above by the blank at the end. The line "[j=x] " does not end in a
    // bracket, so it reads back as a key and may be written.
    ini.getOrCreateValue("Edit", "[j").text = "x] ";
    // Four bytes, the last a line feed. It lies behind the NUL and is never written, so it does
    // not make the value unwritable.
    ini.getOrCreateValue("Edit", "nul").text = std::string("ok\0\n", 4); // written up to its NUL
    // The name holds a line feed, so the section is left out with its key, and one warning covers
    // both. The empty name on the next line can be written as a header, but its key cannot.
    ini.getOrCreateValue("a\nb", "k").text = "1";
    ini.getOrCreateValue("", "k").text = "1";
    ini.getOrCreateValue("Last", "k").text = "1";
    TestSupport::CapturedLog log;
    ini.saveFile(path);
    EXPECT_EQ(readFile(path), "[Memo]\r\nnote=first\rsecond\r\n\rkey\r=\r\n[a\rb]\r\nk=1\r\n"
                              "[Edit]\r\nUndoMax=10\r\n[j=x] \r\nnul=ok\r\n[]\r\n[Last]\r\nk=1\r\n");
    const std::string cannot = "ini file parameter cannot be written, left out. ";
    // The warnings follow the order of the document, and each names the entry by section and key
    // without the file.
    EXPECT_EQ(log.texts("WARN"),
              (std::vector<std::string>{
                  cannot + "section=Edit key=lf", cannot + "section=Edit key=cr", cannot + "section=Edit key=k=1",
                  cannot + "section=Edit key=;k", cannot + "section=Edit key=[k",
                  "ini file section cannot be written, left out. section=a\nb", cannot + "section= key=k"}));
    IniFile again;
    again.loadFile(path);
    EXPECT_EQ(dump(again),
              "[Memo]{note=first\rsecond}{\rkey\r=}[a\rb]{k=1}[Edit]{UndoMax=10}{[j=x] }{nul=ok}[][Last]{k=1}");
}

// Over every short key and value made of the bytes that matter to the reader, what a document save
// writes reads back unchanged, and what it leaves out is exactly what could not.
TEST(IniFileSave, DocumentWritesExactlyWhatReadsBack) {
    // The NUL is built by length, since a literal holding just a NUL would give an empty string.
    const std::string alphabet[] = {"a", "\r", "\n", "=", ";", "[", "]", std::string(1, '\0')};
    // The empty text, 8 single bytes and 64 pairs make 73 texts. Used as key and as value, they
    // give 73 times 73, or 5329 cases.
    std::vector<std::string> texts{""};
    for (const auto& first : alphabet) {
        texts.push_back(first);
        for (const auto& second : alphabet) texts.push_back(first + second);
    }
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/all.ini";
    IniFile ini;
    std::size_t cases = 0;
    for (const auto& key : texts) {
        // Each pair has a section of its own, so a line that reads back wrongly cannot hide behind
        // another case with the same key.
        for (const auto& value : texts) ini.getOrCreateValue("s" + std::to_string(cases++), key).text = value;
    }
    TestSupport::CapturedLog log;
    ini.saveFile(path);
    IniFile again;
    again.loadFile(path);
    std::size_t kept = 0;
    for (const auto& [name, section] : ini.sections()) {
        const auto& [key, value] = *section.begin();
        // If there is no NUL, the search gives the end marker and the whole value is expected.
        std::string expected = value.text.substr(0, value.text.find('\0'));
        // A key that was left out gives the shared empty value instead of raising, so its absence
        // can be checked next.
        const IniFile::VALUE& read = again.getSection(name).findValue(key);
        bool writable = IniFile::Save::canWriteValue(key, value.text);
        // The writer's own test must predict what the reader finds, in both directions: a key it
        // accepts is there, and a key it refuses is not.
        EXPECT_EQ(again.getSection(name).hasKey(key), writable) << ::testing::PrintToString(key + "=" + value.text);
        if (!writable) continue;
        ++kept;
        EXPECT_EQ(read.text, expected) << ::testing::PrintToString(key + "=" + value.text);
        // A line break that slipped through could add a second key to the section; one key means
        // nothing spilled over.
        EXPECT_EQ(again.getSection(name).size(), 1u) << ::testing::PrintToString(key + "=" + value.text);
    }
    // Nothing extra was read, and every key left out has its WARN line.
    std::size_t readKeys = 0;
    // Counts over the whole file, including sections that the saved document does not have, so
    // stray headers are caught too.
    for (const auto& [name, section] : again.sections()) readKeys += section.size();
    EXPECT_EQ(readKeys, kept);
    EXPECT_EQ(log.texts("WARN").size(), cases - kept);
    // A line break inside a value is the case that cannot be kept; a CR inside a line can.
    EXPECT_FALSE(IniFile::Save::canWriteValue("k", "a\nb"));
    EXPECT_TRUE(IniFile::Save::canWriteValue("k", "a\rb"));
    // A CR at the end of the key is followed by the equals sign, and one at the start of the value
    // by more text. Neither is at the end of the line, so both survive.
    EXPECT_TRUE(IniFile::Save::canWriteValue("k\r", "\rb"));
}

TEST(IniFileSave, AFailureMidwayLeavesTheOldFile) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/main.ini";
    const std::string old = "[old]\r\nkey=value\r\n";
    writeFile(path, old);
    IniFile ini;
    // Each line takes at least 27 bytes, so the document needs more than 540000 bytes, well over
    // the limit set below. The save must fail after part of it was written.
    for (int i = 0; i < 20000; ++i) ini.getOrCreateValue("big", "key" + std::to_string(i)).text = std::string(20, 'v');
    std::string text;
    {
        // The limit is held in its own block, so it covers the save and nothing after it.
        TestSupport::FileSizeLimit limit(100000);
        text = exceptionText([&] { ini.saveFile(path); });
    }
    EXPECT_EQ(text, "write() failed.\n\n[Note]\nerror: 27\nFile too large\n\n[Place]\nSystem::File::write()");
    // The old file is complete, not cut short, and the partly written one is gone from the folder.
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"main.ini"}));
}

TEST(IniFileSave, AFolderThatIsAFileRaisesOpenFailure) {
    TestSupport::TempDir dir;
    writeFile(dir.path() / "plain", "x");
    // The parent in this path is a plain file, so nothing can be created below it. The note names
    // the path the caller asked for.
    std::string path = dir.str() + "/plain/main.ini";
    IniFile ini;
    ini.getOrCreateValue("a", "k").text = "1";
    EXPECT_EQ(exceptionText([&] { ini.saveFile(path); }),
              "failed to open file.\n\n[Note]\n" + path + "\n\n[Place]\nSystem::File::open()");
}

TEST(IniFileSave, WriterCommitsOnScopeExitButNotOnException) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/history.ini";
    {
        // No call to close: leaving the block in the normal way is enough to put the file in
        // place.
        IniFile::Save save(path);
        save.writeSection("project");
        save.writeValue("1", "/a.lmp2");
    }
    EXPECT_EQ(readFile(path), "[project]\r\n1=/a.lmp2\r\n");
    try {
        IniFile::Save save(path);
        save.writeSection("project");
        // The header was already written when the exception leaves the block. Had the writer
        // committed, the file would hold the header alone and the entry from before would be lost.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(readFile(path), "[project]\r\n1=/a.lmp2\r\n");
    // A refused value spoils the writer: leaving the scope afterwards keeps the old file.
    {
        IniFile::Save save(path);
        save.writeSection("project");
        // The exception is caught inside the block, so the scope ends normally. The writer must
        // remember the refusal itself, and it raises again when it is closed by hand.
        EXPECT_THROW(save.writeValue("1", "a\nb"), System::Exception);
        EXPECT_THROW(save.close(), System::Exception);
    }
    EXPECT_EQ(readFile(path), "[project]\r\n1=/a.lmp2\r\n");
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"history.ini"}));
}

TEST(IniFileSave, SaveOnDestroyWritesToTheBoundPath) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/main.ini";
    {
        IniFile ini;
        ini.loadFile(path); // missing: binds all the same
        ini.getOrCreateValue("Logger", "Level").text = "2";
        // The flag makes the end of this block write the document to the path bound by the load,
        // even though no file was there at that time.
        ini.setSaveOnDestroy(true);
    }
    EXPECT_EQ(readFile(path), "[Logger]\r\nLevel=2\r\n");
    {
        // The same change without the flag: it ends with the document, and the file keeps the 2.
        IniFile ini;
        ini.loadFile(path);
        ini.getOrCreateValue("Logger", "Level").text = "3";
    }
    EXPECT_EQ(readFile(path), "[Logger]\r\nLevel=2\r\n");
}

} // namespace
