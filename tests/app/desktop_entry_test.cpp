// The desktop entry that run.sh installs for the user: its contents, its validity, a launch
// through the desktop's own reader with a program path a shell would split, and a rerun that
// changes nothing.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace desktop_entry {

namespace fs = std::filesystem;

// Runs the program with the arguments and the extra environment (no shell); its exit status, -1
// when it could not run.
int runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    for (const auto& entry : extraEnvironment) {
        // The name keeps its '=', so "HOME=/x" replaces HOME but not a variable whose name merely
        // begins with HOME. Each extra entry must contain an '=': without one the name would be
        // empty and match every variable.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& kept) { return kept.rfind(name, 0) == 0; });
        if (entry.back() != '=') environment.push_back(entry); // "NAME=" removes the variable
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only once the environment is complete, because adding or erasing
    // strings would invalidate them.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up in PATH. Failure comes back as a non-zero error number, though a
    // child that cannot execute the program may instead exit with 127.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tells whether a file was touched: replacing it by a rename changes the inode, and writing it in
// place changes the modification time, so both have to match.
struct Stamp {
    ino_t inode = 0;
    struct timespec modified {};
    bool operator==(const Stamp& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};
Stamp stamp(const fs::path& file) {
    struct stat status {};
    // A missing file gives the zero stamp, so two missing files compare equal.
    if (::stat(file.c_str(), &status) != 0) return {};
    return {status.st_ino, status.st_mtim};
}

class DesktopEntry : public ::testing::Test {
protected:
    // The install script for the program, with XDG_DATA_HOME at `share` (or unset, HOME at temp).
    int install(const fs::path& program, bool withXdg = true) {
        // "XDG_DATA_HOME=" with no value makes runProgram() remove the variable, even if the
        // person running the tests has it set. HOME always points into the temporary folder, which
        // keeps their real home out of the test.
        return runProgram(
            {"bash", (TestSupport::sourceRoot() / "tools/install_desktop.sh").string(), program.string(),
             (TestSupport::sourceRoot() / "resources/pictures/107.png").string()},
            {withXdg ? "XDG_DATA_HOME=" + share().string() : "XDG_DATA_HOME=", "HOME=" + temp.path().string()});
    }
    fs::path share() const { return temp.path() / "share"; }
    fs::path entry() const { return share() / "applications/lumora2.desktop"; }
    fs::path icon() const { return share() / "icons/hicolor/64x64/apps/lumora2.png"; }
    // A stand-in program that writes its own path and its arguments, one a line, beside the data.
    fs::path makeProgram(const std::string& folderName) {
        const fs::path program = temp.path() / folderName / "lumora2";
        // printf repeats its format for each argument, so $0 and every argument get a line of
        // their own, and an argument split by mistake would show as extra lines.
        TestSupport::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$LUMORA2_ARGS\"\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    TestSupport::TempDir temp;
};

TEST_F(DesktopEntry, TheEntryNamesTheProgramQuotedItsIconAndItsWindowClassAndValidates) {
    struct Case {
        const char* folder;
        const char* exec; // the Exec line with <T> for the temporary folder
    };
    // A special character in a quoted Exec argument is escaped twice: once for the quoting, then
    // each backslash is doubled for the file's string values. So $ becomes \$ and then \\$ in the
    // file, and one backslash becomes four. The C++ literals double these once more.
    const Case cases[] = {
        {"build", "Exec=<T>/build/lumora2 %f"},
        {"my build", "Exec=\"<T>/my build/lumora2\" %f"},
        {"a$b \"q\" it's", "Exec=\"<T>/a\\\\$b \\\\\"q\\\\\" it's/lumora2\" %f"},
        {"back\\slash", "Exec=\"<T>/back\\\\\\\\slash/lumora2\" %f"},
        // The desktop's launcher would look for "50%%" itself: the shell starts the program.
        {"50%", "Exec=/bin/sh -c \"exec \\\\\"\\\\$0\\\\\" \\\\\"\\\\$@\\\\\"\" <T>/50%%/lumora2 %f"},
    };
    for (const Case& c : cases) {
        // Starting without the folder means the entry read below was written for this case.
        fs::remove_all(share());
        const fs::path program = makeProgram(c.folder);
        ASSERT_EQ(install(program), 0) << c.folder;
        std::string exec = c.exec;
        // The expected lines leave the temporary folder's path as it is, so that path must not
        // itself need quoting or escaping.
        exec.replace(exec.find("<T>"), 3, temp.str());
        const std::string text = TestSupport::readFile(entry());
        EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=Lumora Pelvan2\nComment=Edit videos on a timeline\n" +
                            exec +
                            "\nIcon=lumora2\nTerminal=false\nCategories=AudioVideo;Video;AudioVideoEditing;\n"
                            "StartupWMClass=Lumora2\n")
            << c.folder;
        EXPECT_EQ(runProgram({"desktop-file-validate", entry().string()}, {}), 0) << c.folder << "\n" << text;
    }
    EXPECT_EQ(TestSupport::readFile(icon()),
              TestSupport::readFile(TestSupport::sourceRoot() / "resources/pictures/107.png"));
}

TEST_F(DesktopEntry, TheDesktopLaunchesAProgramWhoseFolderAShellWouldSplitWithTheChosenFile) {
    for (const char* folder : {"my build $HOME \"q\" it's; x", "100% \"q\" $HOME", "a%f b%%c"}) {
        SCOPED_TRACE(folder);
        fs::remove_all(share());
        const fs::path program = makeProgram(folder);
        ASSERT_EQ(install(program), 0);
        const fs::path arguments = temp.path() / "arguments.txt";
        // Output left by the previous folder would end the wait below at once.
        fs::remove(arguments);
        // The space, semicolon and percent sign check that the chosen file reaches the program as
        // a single, unchanged argument.
        const std::string project = (temp.path() / "a project;rm 5%.lmp2").string();
        ASSERT_EQ(runProgram({"gio", "launch", entry().string(), project}, {"LUMORA2_ARGS=" + arguments.string()}), 0);
        // The launcher does not wait for the program.
        for (int wait = 0; wait < 100 && TestSupport::readFile(arguments).empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(TestSupport::readFile(arguments), program.string() + "\n" + project + "\n");
    }
}

TEST_F(DesktopEntry, ARerunChangesNoFileAndANewProgramPathRewritesOnlyTheEntry) {
    const fs::path first = makeProgram("one");
    ASSERT_EQ(install(first), 0);
    const Stamp entryBefore = stamp(entry());
    const Stamp iconBefore = stamp(icon());
    // Lets the clock move on, so that a file rewritten by the second run would get a different
    // modification time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(install(first), 0);
    EXPECT_TRUE(stamp(entry()) == entryBefore);
    EXPECT_TRUE(stamp(icon()) == iconBefore);
    // Nothing was left behind beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);

    ASSERT_EQ(install(makeProgram("two")), 0);
    EXPECT_FALSE(stamp(entry()) == entryBefore);
    // The folder "two" needs no quoting, so the path is followed directly by %f.
    EXPECT_NE(TestSupport::readFile(entry()).find("/two/lumora2 %f"), std::string::npos);
    EXPECT_TRUE(stamp(icon()) == iconBefore);
}

TEST_F(DesktopEntry, WithoutXdgDataHomeTheEntryGoesUnderTheHomeFolder) {
    ASSERT_EQ(install(makeProgram("build"), false), 0);
    EXPECT_TRUE(fs::is_regular_file(temp.path() / ".local/share/applications/lumora2.desktop"));
    EXPECT_TRUE(fs::is_regular_file(temp.path() / ".local/share/icons/hicolor/64x64/apps/lumora2.png"));
    // The folder that XDG_DATA_HOME names in the other tests must stay unused here.
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(DesktopEntry, ARelativeProgramPathOrALineBreakWritesNothing) {
    // The line break would end the Exec line early and turn the rest of the path into a line of
    // its own. Neither case may create the entry, so the folder needs no clearing between them.
    for (const std::string& program : {std::string("build/lumora2"), temp.str() + "/a\nb/lumora2"}) {
        EXPECT_NE(install(program), 0) << program;
        EXPECT_FALSE(fs::exists(entry())) << program;
    }
}

} // namespace desktop_entry
