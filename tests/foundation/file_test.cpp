/*
 * Exercises System::File on real files in temporary folders: opening, streamed and positioned
 * access, whole-file reads, listings and atomic replacement. Failures are checked by the full
 * exception text, which carries the message, its details and the place, and in some tests by the
 * captured log lines. The atomic-save tests also list the folder afterwards, because a save passes
 * through a hidden temporary file that must not stay behind. Changed file times, locks and a
 * second process stand in for interrupted and running saves.
 */
#include "foundation/file.h"

#include "foundation/exception.h"
#include "tests/captured_log.h"
#include "tests/foundation/file_size_limit.h"
#include "tests/foundation/foundation_test_support.h"
#include "tests/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using System::File;
using TestSupport::exceptionText;
using TestSupport::folderContent;
using TestSupport::readFile;
using TestSupport::writeFile;

std::vector<std::string> paths(const std::vector<File::Entry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.path);
    return result;
}

TEST(FileOpen, ModesCreateTruncateOrKeepAndCloseOnExec) {
    struct Case {
        File::Mode mode;
        bool existing;
        const char* expected; // after writing "NEW" into a file that held "old content"
    };
    // Writing NEW over the 11 bytes of old content leaves NEW content only where the mode does not
    // truncate; in the last three rows the file has yet to be created.
    const Case cases[] = {
        {File::Mode::Write, true, "NEW"},
        {File::Mode::WriteShared, true, "NEW"},
        {File::Mode::WriteOpenAlways, true, "NEW content"},
        {File::Mode::Write, false, "NEW"},
        {File::Mode::WriteShared, false, "NEW"},
        {File::Mode::WriteOpenAlways, false, "NEW"},
    };
    TestSupport::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        std::string path = dir.str() + "/file" + std::to_string(n++);
        if (c.existing) writeFile(path, "old content");
        System::Handle handle;
        File::open(handle, path, c.mode);
        ASSERT_TRUE(handle.isOpen());
        EXPECT_TRUE(::fcntl(handle.get(), F_GETFD) & FD_CLOEXEC);
        File::write(handle, "NEW", 3);
        System::closeHandle(handle);
        EXPECT_FALSE(handle.isOpen());
        EXPECT_EQ(readFile(path), c.expected) << static_cast<int>(c.mode) << " existing=" << c.existing;
    }

    std::string path = dir.str() + "/read";
    writeFile(path, "abcdef");
    System::Handle handle;
    File::open(handle, path, File::Mode::Read);
    EXPECT_TRUE(::fcntl(handle.get(), F_GETFD) & FD_CLOEXEC);
    char buffer[4] = {};
    File::readBlock(handle, buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Reopening into a holder closes what it held and starts afresh.
    File::open(handle, path, File::Mode::Read);
    // Reading ab again rather than ef shows that the position is new as well.
    File::readBlock(handle, buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
}

TEST(FileOpen, MissingFileRaisesWithThePathAfterTwoErrorLines) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/missing.txt";
    TestSupport::CapturedLog log;
    System::Handle handle;
    EXPECT_EQ(exceptionText([&] { File::open(handle, path, File::Mode::Read); }),
              "failed to open file.\n\n[Note]\n" + path + "\n\n[Place]\nSystem::File::open()");
    auto errors = log.texts("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "open() failed in System::File::open() [No such file or directory] (error: 2)");
    EXPECT_EQ(errors[1], "failed to open file. in System::File::open() [" + path + "]");
    EXPECT_FALSE(handle.isOpen());
}

TEST(FileBlocks, ShortReadIsAReadFaultAndBadWritesRaise) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/block";
    writeFile(path, "12345");
    System::Handle handle;
    File::open(handle, path, File::Mode::Read);
    char buffer[8];
    // Only 5 of the 8 bytes exist. Reaching the end sets no system error, so the short count
    // itself has to be turned into a fault.
    EXPECT_EQ(exceptionText([&] { File::readBlock(handle, buffer, 8); }),
              "Input/output error\n\n[Place]\nSystem::File::readBlock()");
    EXPECT_EQ(exceptionText([&] { File::write(handle, "x", 1); }),
              "write() failed.\n\n[Note]\nerror: 9\nBad file descriptor\n\n[Place]\nSystem::File::write()");
}

TEST(FileBlocks, PositionedReadsAndSeek) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/positioned";
    writeFile(path, "0123456789");
    System::Handle handle;
    File::open(handle, path, File::Mode::Read);
    EXPECT_EQ(File::getSize(handle), 10u);

    // A positioned read neither uses nor moves the handle's position.
    char buffer[4] = {};
    File::readBlockAt(handle, 6, buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // Still 01: the positioned read at 6 left the handle at the start.
    File::readBlock(handle, buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "01");
    File::seek(handle, 3);
    File::readBlock(handle, buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "345");

    // From offset 8 only 2 of the 4 bytes are left in the 10-byte file.
    EXPECT_EQ(exceptionText([&] { File::readBlockAt(handle, 8, buffer, 4); }),
              "Input/output error\n\n[Place]\nSystem::File::readBlockAt()");
    // Offset and length together leave the 64-bit range: 2 to the power 64, minus 2, plus 4 wraps
    // to 2. This has to end as the same read fault, not as a read near the start.
    EXPECT_EQ(exceptionText([&] { File::readBlockAt(handle, ~0ull - 1, buffer, 4); }),
              "Input/output error\n\n[Place]\nSystem::File::readBlockAt()");
    // The failing call is the Linux one.
    EXPECT_EQ(exceptionText([&] { File::seek(handle, ~0ull); }),
              "lseek() failed.\n\n[Note]\nerror: 22\nInvalid argument\n\n[Place]\nSystem::File::seek()");
    System::Handle closed;
    EXPECT_EQ(exceptionText([&] { File::seek(closed, 0); }),
              "lseek() failed.\n\n[Note]\nerror: 9\nBad file descriptor\n\n[Place]\nSystem::File::seek()");
}

TEST(FileBlocks, PositionedWritesLeaveTheStreamAtTheEnd) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/written";
    System::Handle handle;
    File::open(handle, path, File::Mode::Write);
    File::write(handle, "header....", 10);
    // A header rewritten in place; the stream goes on where it was.
    File::write(handle, 0, "HEAD", 4);
    // The stream stood at 10 before the header was rewritten, so tail lands at 10 to 13.
    File::write(handle, "tail", 4);
    // Past the end the file grows; the stream fills the gap behind it.
    File::write(handle, 16, "!", 1);
    // The ! at 16 made the file 17 bytes long and left 14 and 15 unwritten; the stream still
    // stands at 14, so ++ fills exactly these two.
    File::write(handle, "++", 2);
    handle.reset();
    EXPECT_EQ(readFile(path), std::string("HEADer....tail++") + "!");

    EXPECT_EQ(exceptionText([&] { File::write(handle, 0, "x", 1); }),
              "pwrite() failed.\n\n[Note]\nerror: 9\nBad file descriptor\n\n[Place]\nSystem::File::write()");
    File::open(handle, path, File::Mode::WriteOpenAlways);
    // Converted to a signed offset this value is -2, which pwrite() refuses as invalid.
    EXPECT_EQ(exceptionText([&] { File::write(handle, ~0ull - 1, "xyz", 3); }),
              "pwrite() failed.\n\n[Note]\nerror: 22\nInvalid argument\n\n[Place]\nSystem::File::write()");
    {
        // A write beyond what the system allows fails with the call that failed.
        TestSupport::FileSizeLimit limit(20);
        // Bytes 18 to 21 cross the limit of 20. Linux first writes the 2 bytes that fit, and only
        // a call for the rest fails with error 27, so the remainder has to be tried for the error
        // to appear.
        EXPECT_EQ(exceptionText([&] { File::write(handle, 18, "abcd", 4); }),
                  "pwrite() failed.\n\n[Note]\nerror: 27\nFile too large\n\n[Place]\nSystem::File::write()");
    }
}

TEST(FileRead, TextFromUtf8OrTheLocalCodePage) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The cp932 bytes are not valid UTF-8, which is what sends them through the code page; the
    // text comes out as UTF-8 either way. A byte-order mark stays in the text, and the NUL row
    // needs its explicit length of 5 to keep the bytes behind the NUL.
    const Case cases[] = {
        {"utf8 with byte-order mark",
         "\xEF\xBB\xBF"
         "abc\xE3\x81\x82",
         "\xEF\xBB\xBF"
         "abc\xE3\x81\x82"},
        {"cp932", "\x82\xA0\x83\x65\x83\x4C\x83\x58\x83\x67",
         "\xE3\x81\x82\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88"},
        {"ends at the first NUL", std::string("ab\0cd", 5), "ab"},
        {"empty", "", ""},
    };
    TestSupport::TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.str() + "/text";
        writeFile(path, c.bytes);
        // The preset value shows that an empty file really clears the text, and further down that
        // a failed read leaves it alone.
        std::string text = "unchanged";
        EXPECT_TRUE(File::read(path, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    TestSupport::CapturedLog log;
    std::string text = "unchanged";
    EXPECT_FALSE(File::read(dir.str() + "/missing", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(log.texts("ERROR").size(), 2u);
}

TEST(FileRead, RefusesFilesOf4GiBOrMore) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/huge";
    {
        System::Handle handle;
        File::open(handle, path, File::Mode::Write);
        // Sparse: no disk space is used.
        if (::ftruncate(handle.get(), 0x100000000LL) != 0) GTEST_SKIP() << "no sparse files here";
    }
    TestSupport::CapturedLog log;
    std::string text = "unchanged";
    // 4294967296 is 2 to the power 32, the smallest size refused. read() reports it with false and
    // one log line, while readAll() raises with the same message.
    EXPECT_FALSE(File::read(path, text));
    EXPECT_EQ(text, "unchanged");
    ASSERT_EQ(log.texts("ERROR").size(), 1u);
    EXPECT_EQ(log.texts("ERROR")[0], "file is too large. in System::File::read() [" + path + " (4294967296 bytes)]");
    std::string bytes;
    EXPECT_EQ(exceptionText([&] { File::readAll(path, bytes); }),
              "file is too large.\n\n[Note]\n" + path + " (4294967296 bytes)\n\n[Place]\nSystem::File::readAll()");
}

TEST(FileReadAll, MissingFileOrFolderIsFalseWithoutLogLines) {
    TestSupport::TempDir dir;
    TestSupport::CapturedLog log;
    std::string bytes;
    // errno tells the caller why, as callers that report the failure themselves use it.
    EXPECT_FALSE(File::readAll(dir.str() + "/missing", bytes));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(File::readAll(dir.str(), bytes));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(log.lines().empty());
    // Nothing is converted or cut: NUL and CR LF come back as stored, unlike read(), which ends at
    // the first NUL.
    writeFile(dir.path() / "x", std::string("a\0b\r\n", 5));
    EXPECT_TRUE(File::readAll(dir.str() + "/x", bytes));
    EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
}

TEST(FileCreateDirectory, CreatesParentsAcceptsExistingRefusesFiles) {
    TestSupport::TempDir dir;
    std::string nested = dir.str() + "/a/b/c";
    File::createDirectory(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_NO_THROW(File::createDirectory(nested));
    EXPECT_NO_THROW(File::createDirectory(nested + "/"));
    writeFile(dir.path() / "file", "x");
    // mkdir() gives the same error 17 for an existing folder and an existing file, so the two must
    // be told apart: the folder is accepted above, the file raises.
    EXPECT_EQ(exceptionText([&] { File::createDirectory(dir.str() + "/file"); }),
              "mkdir() failed.\n\n[Note]\nerror: 17\nFile exists\n\n[Place]\nSystem::File::createDirectory()");
    EXPECT_EQ(exceptionText([&] { File::createDirectory(dir.str() + "/file/sub"); }),
              "mkdir() failed.\n\n[Note]\nerror: 20\nNot a directory\n\n[Place]\nSystem::File::createDirectory()");
}

TEST(FileFindFiles, ConcreteExtensionsOfTheSameLengthWithoutRegardToCase) {
    TestSupport::TempDir dir;
    for (const char* name : {"x.log", "X.LOG", "x.logx", "noext", "y.txt", "a.b.log", "lmi.lmi2", "p.lmi"})
        writeFile(dir.path() / name, "12345");
    // A folder whose name fits *.log must stay out of the file listing.
    fs::create_directory(dir.path() / "a.log");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // The extension must match in full length, so *.log leaves out x.logx and *.lmi leaves out
    // lmi.lmi2. A ? stands for one character, but a * as the extension finds nothing, nor does a
    // pattern without an extension. Upper case sorts before lower case by byte value.
    const Case cases[] = {
        {"*.log", {"X.LOG", "a.b.log", "x.log"}},
        {"*.LOG", {"X.LOG", "a.b.log", "x.log"}},
        {"x.*", {}},
        {"*.*", {}},
        {"*", {}},
        {"noext", {}},
        {"*.lo?", {"X.LOG", "a.b.log", "x.log"}},
        {"x*.log", {"x.log"}}, // the name before the extension keeps its case
        {"*.lmi", {"p.lmi"}},
        {"*.txt", {"y.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<File::Entry> entries;
        File::findFiles(entries, dir.str() + "/" + c.pattern);
        EXPECT_EQ(paths(entries), c.names) << c.pattern;
    }

    std::vector<File::Entry> entries;
    // With a folder as third argument the entries carry full paths; without it, as in the cases
    // above, they hold bare names.
    File::findFiles(entries, dir.str() + "/*.txt", dir.str());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, dir.str() + "/y.txt");
    EXPECT_EQ(entries[0].size, 5u);
    struct stat status {};
    ::stat((dir.str() + "/y.txt").c_str(), &status);
    // lastWrite counts steps of 100 nanoseconds from 11644473600 seconds before the Unix epoch. A
    // file dated 250 nanoseconds after the epoch would give 116444736000000002.
    EXPECT_EQ(entries[0].lastWrite, (static_cast<std::uint64_t>(status.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                                        static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100);

    EXPECT_EQ(paths(System::findFiles(dir.str() + "/*.log")),
              (std::vector<std::string>{dir.str() + "/X.LOG", dir.str() + "/a.b.log", dir.str() + "/x.log"}));
    EXPECT_TRUE(System::findFiles(dir.str() + "/missing/*.log").empty());
}

TEST(FileFindDirectories, VisibleFoldersByName) {
    TestSupport::TempDir dir;
    for (const char* name : {"b", "a.log", ".hidden", "C"}) fs::create_directory(dir.path() / name);
    writeFile(dir.path() / "file", "x");
    std::vector<File::Entry> entries;
    File::findDirectories(entries, dir.str() + "/*");
    EXPECT_EQ(paths(entries), (std::vector<std::string>{"C", "a.log", "b"}));
    entries.clear();
    File::findDirectories(entries, dir.str() + "/*.log");
    EXPECT_EQ(paths(entries), (std::vector<std::string>{"a.log"}));
}

TEST(FileSortFileList, ByteOrderUpperCaseFirstPrefixesFirst) {
    std::vector<File::Entry> entries{{"b", 0, 0}, {"a", 0, 0}, {"B", 0, 0}, {"ab", 0, 0}};
    std::vector<std::string> sorted;
    for (const File::Entry& entry : File::sortFileList(entries)) sorted.push_back(entry.path);
    EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(FileWriteAtomically, CreatesReplacesAndKeepsPermissions) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/user.ini";
    File::writeAtomically(path, "first");
    EXPECT_EQ(readFile(path), "first");
    ::chmod(path.c_str(), 0640);
    // The new content arrives in a new file, which would have default permissions if the old ones
    // were not carried over.
    File::writeAtomically(path, "second");
    EXPECT_EQ(readFile(path), "second");
    struct stat status {};
    ::stat(path.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"user.ini"}));
}

TEST(FileWriteAtomically, ThroughALinkReplacesTheTarget) {
    TestSupport::TempDir dir;
    fs::create_directory(dir.path() / "real");
    writeFile(dir.path() / "real/target", "old");
    fs::create_symlink(dir.path() / "real/target", dir.path() / "link");
    File::writeAtomically(dir.str() + "/link", "new");
    // Replacing the path as given would put a plain file where the link was and leave the target
    // old.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_EQ(readFile(dir.path() / "real/target"), "new");
}

TEST(FileWriteAtomically, AFolderThatIsAFileRaisesAndLeavesNothing) {
    TestSupport::TempDir dir;
    writeFile(dir.path() / "plain", "x");
    std::string path = dir.str() + "/plain/user.ini";
    // No temporary file can be created below a plain file, and the message must name the path the
    // caller gave, not the temporary one.
    EXPECT_EQ(exceptionText([&] { File::writeAtomically(path, "data"); }),
              "failed to open file.\n\n[Note]\n" + path + "\n\n[Place]\nSystem::File::open()");
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"plain"}));
}

TEST(FileWriteAtomically, AWriteFailingMidwayKeepsTheOldFile) {
    TestSupport::TempDir dir;
    std::string path = dir.str() + "/project.lmp2";
    // The old file is written before the limit of 100000 bytes applies; the 200000-byte
    // replacement then fails partway, with its temporary file already begun.
    std::string old(300000, 'o');
    writeFile(path, old);
    std::string replacement(200000, 'n');
    std::string text;
    {
        TestSupport::FileSizeLimit limit(100000);
        text = exceptionText([&] { File::writeAtomically(path, replacement); });
    }
    EXPECT_EQ(text, "write() failed.\n\n[Note]\nerror: 27\nFile too large\n\n[Place]\nSystem::File::write()");
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"project.lmp2"}));

    // A writer dropped without commit leaves the old file as well.
    {
        File::AtomicWriter writer(path);
        writer.write("partial");
    }
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"project.lmp2"}));
}

// Sets a file's (or link's) modification time the given number of seconds into the past.
void makeOld(const fs::path& path, int seconds) {
    struct timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // Without AT_SYMLINK_NOFOLLOW the target of a link would get the time instead of the link. A
    // failure ends only this helper, since ASSERT returns from the function it stands in.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each interrupted save leaves its temporary file; the next save of the same file removes them,
// and nothing else: not the temporaries of other files, not names the writer does not make, not a
// temporary that a save in progress is writing.
TEST(FileWriteAtomically, RemovesTheLeftoversOfInterruptedSavesOfTheSameFile) {
    TestSupport::TempDir dir;
    const std::string path = dir.str() + "/user.ini";
    writeFile(path, "old");
    // Names of this shape, a dot, the file name, a dot, lower-case hex digits and .tmp, are the
    // ones a save removes once they are old enough.
    const std::vector<std::string> leftovers = {".user.ini.1a2b3c4d5e.tmp", ".user.ini.0.tmp"};
    const std::vector<std::string> others = {".other.ini.1a2b.tmp", // another file's
                                             ".user.ini.bak.tmp", // not hex digits
                                             ".user.ini.1A2B.tmp", // the writer uses lower case
                                             ".user.ini..tmp",      ".user.ini.12.tmp.x", "user.ini.12.tmp",
                                             ".user.ini.12.tmpx",   ".user.ini.1a.2b.tmp"};
    for (const auto& name : leftovers) writeFile(dir.path() / name, "partial");
    for (const auto& name : others) writeFile(dir.path() / name, "partial");
    // The folder and the link have fitting names and are made old too, so only their type keeps
    // them.
    fs::create_directory(dir.path() / ".user.ini.dd.tmp");
    fs::create_symlink("user.ini", dir.path() / ".user.ini.ee.tmp");
    writeFile(dir.path() / ".user.ini.abc.tmp", "young"); // may be a save that is just starting
    // Sixty seconds back makes everything except the young file old enough, so for the other names
    // age cannot be the reason they survive.
    for (const auto& item : fs::directory_iterator(dir.path()))
        if (item.path().filename() != ".user.ini.abc.tmp") makeOld(item.path(), 60);

    // A save of the same file in progress in this process: its temporary stays, however old. (It
    // removes the leftovers itself, being a save of the same file.)
    const std::vector<std::string> before = folderContent(dir.path());
    File::AtomicWriter running(path);
    running.write("running");
    std::vector<std::string> added;
    // The search needs before to be sorted, as folderContent() gives it. Names not found there
    // appeared with the writer, which leaves just its temporary.
    for (const auto& name : folderContent(dir.path()))
        if (!std::binary_search(before.begin(), before.end(), name)) added.push_back(name);
    ASSERT_EQ(added.size(), 1u);
    const std::string runningTemporary = added.front();
    // Takes away the protection of age, so that only the running writer's hold on the file can
    // keep it.
    makeOld(dir.path() / runningTemporary, 60);
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    // The running writer has removed them, so they are laid out again for writeAtomically() to
    // clear while that writer is still open.
    for (const auto& name : leftovers) writeFile(dir.path() / name, "partial");
    for (const auto& name : leftovers) makeOld(dir.path() / name, 60);

    File::writeAtomically(path, "new");
    EXPECT_EQ(readFile(path), "new");
    std::vector<std::string> expected = others;
    expected.insert(expected.end(),
                    {"user.ini", ".user.ini.abc.tmp", ".user.ini.dd.tmp", ".user.ini.ee.tmp", runningTemporary});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderContent(dir.path()), expected);

    // The running save still completes.
    running.commit();
    EXPECT_EQ(readFile(path), "running");
}

// A save in another process holds its temporary until that process ends; killed, it leaves the
// file to the next save.
TEST(FileWriteAtomically, ATemporaryOfAnotherProcessGoesOnlyWhenThatProcessIsGone) {
    TestSupport::TempDir dir;
    const std::string path = dir.str() + "/project.lmp2";
    const std::string temporary = dir.str() + "/.project.lmp2.c0ffee.tmp";
    // The child reports through this pipe that it holds the lock, so the parent does not save too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls after fork: the file made and locked as a writer does, then waiting.
        int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // _exit() skips the exit handlers and buffered output copied from the parent, which must
        // not run twice.
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    // With the parent's copy of the write end closed, a child that exits early makes read() return
    // 0 here instead of blocking for good.
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    // Now old enough to be removed, so the child's lock alone keeps it through the first save.
    makeOld(temporary, 60);

    File::writeAtomically(path, "first");
    EXPECT_TRUE(fs::exists(temporary));

    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting makes sure the child is gone and the kernel has released its lock before the second
    // save looks at the file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    File::writeAtomically(path, "second");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(folderContent(dir.path()), (std::vector<std::string>{"project.lmp2"}));
}

} // namespace
