/*
 * Drives Edit::EditService through whole sessions: start, opening and saving projects, backups,
 * resume, exit, and the scene, cursor and selection commands. In most cases project files take the
 * fixture's small text form, dialogs are lambdas placed in service->seams, and message boxes are
 * recorded, so a case can steer each answer and then check what the user and the listeners were
 * told. The EditServiceFiles cases run the same service over the real reader and writer. Undo,
 * events and the data folder belong to the fixture and outlive the service, so resetting the
 * service and making a new one plays the next program start. The modified state lives in the undo
 * service and survives that unless it is cleared.
 */
#include "tests/model/edit_service_fixture.h"

#include "foundation/error_dialog.h"
#include "foundation/file_name.h"
#include "model/layer.h"
#include "model/object.h"
#include "tests/captured_log.h"
#include "tests/foundation/language_scope.h"
#include "tests/foundation/waiting.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

namespace EditTest {
namespace {

namespace fs = std::filesystem;
using Result = System::MessageBox::Result;

using EditServiceTest = EditServiceFixture;

// A scene whose last frame is 299.
void fillScene(Edit::Scene& scene) {
    // One object over frames 0 to 299 gives cursor moves their upper limit and makes deleteScene
    // treat the scene as not empty.
    scene.addObject(0, 0, 299);
    scene.flushLayers();
}

TEST_F(EditServiceTest, BuildsWithSceneZeroCurrentAndTellsNobody) {
    EXPECT_EQ(service->getCurrentScene()->number, 0);
    // Undo steps go to the history that is current, so it has to belong to the current scene from
    // the start.
    EXPECT_EQ(undo.getCurrentHistory(), &service->getCurrentScene()->undoHistory);
    // The fixture adds its listeners before it builds the service, so an announcement made while
    // building would show here.
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(service->config.autoBackupFileMax, 10);
    EXPECT_EQ(service->config.customMoveFrameA, "5f");
    EXPECT_EQ(service->config.group.parameters().size(), 26u);
}

TEST_F(EditServiceTest, CursorMovesTypedAsText) {
    struct Case {
        const char* text;
        int direction;
        int frame; // the cursor afterwards
        bool called; // the frame listeners heard of it
    };
    // Each case starts at frame 10. A number with f counts frames: 5f gives 15. A plain number
    // counts seconds, here 30 frames each: 1.5 is 45 frames and gives 55, 1 backwards would be -20
    // and stops at 0, and 30 would be 910 and stops at 299. A zero move still tells the listeners,
    // while 2.5f, a bare f and an empty text are refused without a call.
    const Case cases[] = {
        {"5f", 1, 15, true},    {"1", -1, 0, true},  {"1.5", 1, 55, true}, {"0f", 1, 10, true},
        {"2.5f", 1, 10, false}, {"f", 1, 10, false}, {"", 1, 10, false},   {"30", 1, 299, true},
    };
    auto scene = service->getCurrentScene();
    fillScene(*scene);
    for (const auto& c : cases) {
        // Cursor and trace are put back for each case, so no result depends on the case before it.
        scene->cursorFrame = 10;
        trace.clear();
        service->moveFrameByText(c.text, c.direction);
        EXPECT_EQ(scene->cursorFrame, c.frame) << c.text;
        EXPECT_EQ(trace,
                  c.called ? std::vector<std::string>{fmt::format("frame {}", c.frame)} : std::vector<std::string>{})
            << c.text;
    }
}

TEST_F(EditServiceTest, SetCurrentFrameClampsIntoTheScene) {
    auto scene = service->getCurrentScene();
    // The scene has no object yet, so its only valid frame is 0 and both 100 and -5 end there.
    service->setCurrentFrame(100);
    EXPECT_EQ(scene->cursorFrame, 0);
    service->setCurrentFrame(-5);
    EXPECT_EQ(scene->cursorFrame, 0);
    fillScene(*scene);
    service->setCurrentFrame(400);
    EXPECT_EQ(scene->cursorFrame, 299);
    // The second call leaves the cursor at 0 and is still announced: setCurrentFrame does not
    // compare with the old position.
    EXPECT_EQ(trace, (std::vector<std::string>{"frame 0", "frame 0", "frame 299"}));
}

TEST_F(EditServiceTest, CommandLineOpensTheLastProjectArgument) {
    writeProject("a.LMP2", "A");
    const std::string c = writeProject("c.lmp2", "C");
    const fs::path previous = fs::current_path();
    // The arguments are relative names, so the data folder has to be the working folder during
    // onStart. The former one is put back before the checks.
    fs::current_path(data.path());
    // Two arguments name projects, one of them in capitals, and the later one is opened. The
    // history check below shows that a.LMP2 was not opened on the way.
    service->arguments = std::vector<std::string>{"-x", "a.LMP2", "b.txt", "c.lmp2"};
    service->onStart();
    fs::current_path(previous);
    EXPECT_EQ(rootName(), "C");
    // Given relative to the working folder, remembered as the absolute path.
    EXPECT_EQ(service->project.path, c);
    EXPECT_EQ(historyEntries(), std::vector<std::string>{c});
    EXPECT_EQ(trace, std::vector<std::string>{"scene 0"});
}

TEST_F(EditServiceTest, CommandLineOpensAnAbsolutePath) {
    const std::string path = writeProject("demo.lmp2", "Demo");
    service->arguments = std::vector<std::string>{path};
    service->onStart();
    EXPECT_EQ(service->project.path, path);
    EXPECT_EQ(rootName(), "Demo");
}

TEST_F(EditServiceTest, OpeningRemembersTheGivenPathAndRelocatesFromTheStoredOne) {
    const std::string path = data.file("moved.lmp2");
    // The stored path differs from the place of the file, as after a file was moved on disk.
    data.write("moved.lmp2", TextProjectFiles::contents("/elsewhere/old.lmp2", 0, "Moved"));
    ASSERT_TRUE(service->loadProject(path, true, true));
    EXPECT_EQ(service->project.path, path);
    // The fake only notes the new path it is given, so a single entry means one relocation, to the
    // place the file was opened from.
    EXPECT_EQ(files->relocated, std::vector<std::string>{path});
}

TEST_F(EditServiceTest, OpeningSwitchesToTheStoredSceneAndAnnouncesIt) {
    // The stored scene number is 2, which the text reader creates when it looks that scene up.
    const std::string path = writeProject("two.lmp2", "Two", 2);
    ASSERT_TRUE(service->loadProject(path, false, true));
    EXPECT_EQ(service->getCurrentScene()->number, 2);
    EXPECT_EQ(undo.getCurrentHistory(), &service->getCurrentScene()->undoHistory);
    // One announcement, for scene 2. Scene 0 is not announced on the way there.
    EXPECT_EQ(trace, std::vector<std::string>{"scene 2"});
    EXPECT_FALSE(service->isModified());
}

// Each failure leaves the open project, its path and the history as they were, and tells the
// user once.
TEST_F(EditServiceTest, FailuresKeepTheProjectItsPathAndTheHistory) {
    const std::string good = writeProject("good.lmp2", "Before");
    ASSERT_TRUE(service->loadProject(good, false, true));
    // The name is changed in memory only, so the open project now differs from its file and a
    // failed load has something to lose.
    service->getCurrentScene()->name = "Edited";
    undo.markModified();
    // A folder with a project's extension exists as a path but cannot be read as a file, which
    // sets it apart from the missing one.
    fs::create_directories(data.path() / "folder.lmp2");
    data.write("broken.lmp2", "not a project");

    struct Case {
        const char* what;
        std::string message; // the start of the error text
        std::function<bool()> attempt;
    };
    const std::string loadFailed = "プロジェクトの読み込みに失敗しました\n\n";
    const Case cases[] = {
        {"missing", "指定のファイルが存在しません",
         [&] { return service->loadProject(data.file("missing.lmp2"), false, true); }},
        {"unreadable", loadFailed, [&] { return service->loadProject(data.file("folder.lmp2"), false, true); }},
        {"failing read", loadFailed + "not a project file.",
         [&] { return service->loadProject(data.file("broken.lmp2"), false, true); }},
        {"failing save", "プロジェクトの保存に失敗しました\n\nfailed to write file.",
         [&] {
             // Writes fail for this attempt alone, then the switch goes back.
             files->failWrites = true;
             const bool saved = service->saveCurrentProject();
             files->failWrites = false;
             return saved;
         }},
    };
    // The attempts run one after another on the same service, so a change left by one failure
    // would also upset the checks of the next.
    for (const auto& c : cases) {
        box->requests.clear();
        trace.clear();
        EXPECT_FALSE(c.attempt()) << c.what;
        EXPECT_EQ(service->project.path, good) << c.what;
        // The old name shows that nothing of the failed file replaced the open project.
        EXPECT_EQ(rootName(), "Edited") << c.what;
        EXPECT_TRUE(service->isModified()) << c.what;
        EXPECT_EQ(historyEntries(), std::vector<std::string>{good}) << c.what;
        EXPECT_TRUE(trace.empty()) << c.what;
        ASSERT_EQ(box->requests.size(), 1u) << c.what;
        EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Error) << c.what;
        // rfind with position 0 finds the text only at the very start, so this is a "begins with"
        // test. What follows it may differ.
        EXPECT_EQ(box->requests[0].text.rfind(c.message, 0), 0u) << c.what << ": " << box->requests[0].text;
    }
    // The text writer throws before it touches the file, so the version from before the edit is
    // still on disk.
    EXPECT_EQ(TestSupport::readFile(good), TextProjectFiles::contents(good, 0, "Before"));
}

TEST_F(EditServiceTest, FailedSaveAsKeepsTheOldPath) {
    const std::string good = writeProject("good.lmp2", "Before");
    ASSERT_TRUE(service->loadProject(good, false, true));
    service->seams.saveFileDialog = [&](std::string& path, const System::FileFilter& filter) {
        // The dialog runs for both attempts below, so this also checks that after the failed save
        // it is again offered the old path.
        EXPECT_EQ(path, good);
        EXPECT_EQ(filter.at(0).patterns, "*.lmp2");
        path = data.file("other.lmp2");
        return true;
    };
    files->failWrites = true;
    EXPECT_FALSE(service->saveProjectAs());
    EXPECT_EQ(service->project.path, good);
    files->failWrites = false;
    EXPECT_TRUE(service->saveProjectAs());
    EXPECT_EQ(service->project.path, data.file("other.lmp2"));
    // The newest entry comes first, and the failed attempt added none.
    EXPECT_EQ(historyEntries(), (std::vector<std::string>{data.file("other.lmp2"), good}));
}

TEST_F(EditServiceTest, OnlyASaveToTheProjectsOwnFileClearsTheModifiedFlag) {
    const std::string good = writeProject("good.lmp2", "Before");
    ASSERT_TRUE(service->loadProject(good, false, true));
    undo.markModified();
    // The backup goes to a file other than the project's own, so the work still counts as unsaved.
    service->backupHistory.autoBackupProject();
    EXPECT_EQ(service->backupHistory.count(), 1);
    EXPECT_TRUE(service->isModified());
    EXPECT_FALSE(service->confirmDiscardProject()); // asked, and the headless answer is Cancel
    EXPECT_EQ(box->requests.back().icon, System::MessageBox::Icon::Warning);
    // A copy saved elsewhere does not clear the flag either. Only the save to good.lmp2 two steps
    // further on does.
    EXPECT_TRUE(service->saveProject(data.file("copy.lmp2"), false));
    EXPECT_TRUE(service->isModified());
    EXPECT_TRUE(service->saveCurrentProject());
    EXPECT_FALSE(service->isModified());
    box->requests.clear();
    // With nothing unsaved the answer is yes at once, with no box opened.
    EXPECT_TRUE(service->confirmDiscardProject());
    EXPECT_TRUE(box->requests.empty());
}

TEST_F(EditServiceTest, ResumeRestoresAnUnsavedProject) {
    const std::string good = writeProject("good.lmp2", "Saved");
    service->config.editResume = 1;
    ASSERT_TRUE(service->loadProject(good, false, true));
    service->getCurrentScene()->name = "Unsaved";
    undo.markModified();
    // The exit writes the unsaved state to the resume file. good.lmp2 itself still holds "Saved".
    service->onExit();
    const std::string resume = System::FileName::expandPath(Edit::EditService::resumeFile);
    ASSERT_TRUE(fs::exists(resume));

    service.reset();
    // The undo service outlives the old service. Without this the flag checked below could be left
    // over from before the restart.
    undo.clearModified();
    trace.clear();
    service = makeService();
    // The setting belongs to the service's own config, so it is set again on the new one before
    // onStart reads it.
    service->config.editResume = 1;
    service->onStart();
    EXPECT_EQ(rootName(), "Unsaved");
    EXPECT_EQ(service->project.path, good); // the path stored inside, not the resume file's
    // The resumed project says "Unsaved" while its own file says "Saved", and that difference
    // makes it modified.
    EXPECT_TRUE(service->isModified());
    EXPECT_EQ(trace, std::vector<std::string>{"scene 0"});
}

// The resume file is written at every exit, saved work or not, and the next start reopens it.
TEST_F(EditServiceTest, ACleanExitIsResumedToo) {
    // An older resume file is put in place first, so the check after the exit shows that it was
    // replaced.
    data.write("resume.lmp2", TextProjectFiles::contents("", 0, "Stale"));
    service->config.editResume = 1;
    const std::string good = writeProject("good.lmp2", "Saved", 2);
    ASSERT_TRUE(service->loadProject(good, false, true));
    service->onExit();
    EXPECT_EQ(data.read("resume.lmp2"), TextProjectFiles::contents(good, 2, "Saved"));

    service.reset();
    service = makeService();
    service->config.editResume = 1;
    service->onStart();
    EXPECT_EQ(service->project.path, good);
    EXPECT_EQ(service->getCurrentScene()->number, 2);
    EXPECT_FALSE(service->isModified()); // the same bytes as its own file
}

TEST_F(EditServiceTest, AResumeFileThatDoesNotOpenIsKeptAside) {
    TestSupport::CapturedLog log;
    data.write("resume.lmp2", "not a project");
    service->config.editResume = 1;
    service->onStart();
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text.rfind("プロジェクトの読み込みに失敗しました", 0), 0u);
    // The file is moved and not deleted, since its content turns up below under another name. Left
    // in place, it would be overwritten by the resume file of the next exit.
    EXPECT_FALSE(fs::exists(data.file("resume.lmp2")));
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(data.path()))
        if (entry.path().filename().string().starts_with("resume_failed_")) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(TestSupport::readFile(kept[0]), "not a project");
    EXPECT_EQ(kept[0].extension(), ".lmp2");
    EXPECT_EQ(log.find("WARN", "Edit::EditService::onStart").size(), 1u);

    // The exit's new resume file goes beside it.
    service->onExit();
    EXPECT_TRUE(fs::exists(data.file("resume.lmp2")));
    // Read again after the exit, to show that writing the new resume file left the kept one alone.
    EXPECT_EQ(TestSupport::readFile(kept[0]), "not a project");
}

TEST_F(EditServiceTest, ResumedProjectEqualToItsFileIsNotModified) {
    const std::string good = writeProject("good.lmp2", "Saved");
    // Made from the same path, scene and name as good.lmp2, so the two files are equal byte for
    // byte.
    data.write("resume.lmp2", TextProjectFiles::contents(good, 0, "Saved"));
    service->config.editResume = 1;
    service->onStart();
    EXPECT_EQ(service->project.path, good);
    EXPECT_FALSE(service->isModified());
}

TEST_F(EditServiceTest, ResumeOnWithoutAResumeFileAnnouncesTheInitialScene) {
    service->config.editResume = 1;
    service->onStart();
    // Building the service told nobody, so onStart has to announce scene 0 even when there is
    // nothing to open.
    EXPECT_EQ(trace, std::vector<std::string>{"scene 0"});
    EXPECT_TRUE(box->requests.empty());
}

TEST_F(EditServiceTest, AFailedCommandLineOpenStillAnnouncesTheInitialScene) {
    service->arguments = std::vector<std::string>{data.file("missing.lmp2")};
    service->onStart();
    // The failed open announced nothing itself. Without this one call the listeners would never
    // hear which scene is shown.
    EXPECT_EQ(trace, std::vector<std::string>{"scene 0"});
    EXPECT_EQ(box->requests.size(), 1u);
}

TEST_F(EditServiceTest, ExceptionExitWritesABackupAndDeletesTheResumeFile) {
    // An older resume file lies ready, so its absence later means that it was deleted, not that it
    // was never written.
    data.write("resume.lmp2", TextProjectFiles::contents("", 0, "Old"));
    service->config.editResume = 1;
    service->getCurrentScene()->name = "Work";
    undo.markModified();
    service->applicationException("boom");
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].caption, System::exceptionDialogCaption());
    EXPECT_EQ(box->requests[0].text, "boom\n\nプロジェクトをバックアップしてアプリケーションを終了します");
    const auto names = backupFiles();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("ExceptionBackup_", 0), 0u);
    // The stored path is empty because this project was never saved, and the name shows that the
    // current state was written.
    EXPECT_EQ(TestSupport::readFile(fs::path(backupFolder()) / names[0]), TextProjectFiles::contents("", 0, "Work"));
    EXPECT_FALSE(fs::exists(data.file("resume.lmp2")));
    // editResume is on, so a normal exit would write the file. After an exception exit it must
    // stay away.
    service->onExit();
    EXPECT_FALSE(fs::exists(data.file("resume.lmp2")));
    EXPECT_TRUE(service->isExceptionExit());
}

TEST_F(EditServiceTest, TheExceptionBoxTellsOfTheBackupInTheUsersLanguage) {
    // In the language file a line feed is written as a backslash and an n, in the key as well as
    // in the translation. The key is the second half of the message alone, so the exception's own
    // text "boom" stays outside the translation.
    TestSupport::LanguageScope language(data,
                                        "[Message]\r\n\\n\\nプロジェクトをバックアップしてアプリケーションを終了します="
                                        "\\n\\nThe project is backed up.\r\n");
    service->applicationException("boom");
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "boom\n\nThe project is backed up.");
}

// The quiet exit of a termination signal, for one test.
struct QuietExit {
    // The flag is global to the program. The destructor resets it even when a failed ASSERT leaves
    // the case early, so later cases can open boxes again.
    QuietExit() { System::setQuietExit(true); }
    ~QuietExit() { System::setQuietExit(false); }
};

TEST_F(EditServiceTest, TerminationKeepsAnUnsavedProjectAsABackup) {
    const QuietExit quiet;
    // First exit with a clean project, then one with the flag set: only the second leaves a
    // backup.
    service->onExit();
    EXPECT_TRUE(backupFiles().empty()); // nothing unsaved
    undo.markModified();
    service->onExit();
    const auto names = backupFiles();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("AutoBackup_", 0), 0u);
    // The file carries the automatic backup's name and is counted in the history like any other of
    // them.
    EXPECT_EQ(service->backupHistory.count(), 1);
}

// Once the program has been told to end, a failing resume or backup save is logged, never shown:
// nobody is left to close the box.
TEST_F(EditServiceTest, ASaveFailingDuringAQuietExitOpensNoBox) {
    const QuietExit quiet;
    TestSupport::CapturedLog log;
    service->config.editResume = 1;
    undo.markModified();
    // Makes both writes of the exit fail, the resume file's and the backup's.
    files->failWrites = true;
    service->onExit();
    EXPECT_TRUE(box->requests.empty());
    // The resume file, then the backup the unsaved work is kept in instead: both failed and logged.
    EXPECT_EQ(log.find("ERROR", "Dialog::showError").size(), 2u);
    EXPECT_EQ(log.find("INFO", "Edit::EditService::writeBackup").size(), 1u);
}

TEST_F(EditServiceTest, AFailingAutomaticBackupIsToldOnceUntilOneSucceeds) {
    TestSupport::CapturedLog log;
    const auto errorBoxes = [&] { return box->requests.size(); };
    files->failWrites = true;
    // The first failure opens a box and the next two are only logged, which gives one box and two
    // warnings.
    for (int i = 0; i < 3; ++i) service->backupHistory.autoBackupProject();
    EXPECT_EQ(errorBoxes(), 1u);
    EXPECT_EQ(log.find("WARN", "Edit::EditService::saveProject").size(), 2u);
    EXPECT_EQ(service->backupHistory.count(), 0);
    files->failWrites = false;
    // A success arms the box again. Of the two failures that follow, the first is shown and the
    // second is not, so the total goes from 1 to 2.
    service->backupHistory.autoBackupProject();
    EXPECT_EQ(errorBoxes(), 1u);
    EXPECT_EQ(service->backupHistory.count(), 1);
    files->failWrites = true;
    service->backupHistory.autoBackupProject();
    service->backupHistory.autoBackupProject();
    EXPECT_EQ(errorBoxes(), 2u);
    // A save the user asked for is always told.
    EXPECT_FALSE(service->saveProject(data.file("mine.lmp2"), false));
    EXPECT_EQ(errorBoxes(), 3u);
}

// A line feed is legal in a file name here, but the project file and the history keep the
// project's path on one line: such a path never becomes the project's.
TEST_F(EditServiceTest, APathWithALineBreakNeverBecomesTheProjects) {
    const std::string good = writeProject("good.lmp2", "Good");
    ASSERT_TRUE(service->loadProject(good, false, true));
    const std::string bad = data.file("two\nlines.lmp2");
    // The content is a valid project, so the refusal can only come from the path it is opened by.
    data.write("two\nlines.lmp2", TextProjectFiles::contents("/elsewhere/x.lmp2", 0, "Bad"));
    box->requests.clear();
    EXPECT_FALSE(service->loadProject(bad, false, true));
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text.rfind("プロジェクトの読み込みに失敗しました\n\npath contains a line break.", 0), 0u)
        << box->requests[0].text;

    service->seams.saveFileDialog = [&](std::string& path, const System::FileFilter&) {
        // A carriage return is refused just as a line feed is, this time on the way out.
        path = data.file("other\rname.lmp2");
        return true;
    };
    EXPECT_FALSE(service->saveProjectAs());
    ASSERT_EQ(box->requests.size(), 2u);
    EXPECT_EQ(box->requests[1].text.rfind("プロジェクトの保存に失敗しました\n\npath contains a line break.", 0), 0u)
        << box->requests[1].text;
    // The path is checked before anything is written, so no file of that name appears.
    EXPECT_FALSE(fs::exists(data.file("other\rname.lmp2")));

    EXPECT_EQ(service->project.path, good);
    EXPECT_EQ(rootName(), "Good");
    EXPECT_EQ(historyEntries(), std::vector<std::string>{good});
    // The refused paths left the project's own path in working order, so a plain save still
    // succeeds.
    EXPECT_TRUE(service->saveCurrentProject());
}

TEST_F(EditServiceTest, TimerWritesBackupsAndTrimsOnlyItsOwn) {
    // It has the same folder and extension as a backup but not the name, and trimming must leave
    // it alone.
    data.write("Backup/notes.lmp2", "the user's own file");
    service->config.autoBackup = 1;
    service->config.autoBackupInterval = 1;
    service->config.autoBackupFileMax = 2;
    // With an interval of 1 this makes the timer fire about every 15 ms.
    service->backupHistory.intervalUnitMs = 15;
    service->onStart();
    ASSERT_TRUE(service->backupHistory.isAutoBackupTimerRunning());
    ASSERT_TRUE(TestSupport::eventually([&] {
        // The timer runs on the GLib main context, which nothing else turns in a test. FALSE runs
        // what is due without blocking, so eventually() keeps control of the time limit.
        g_main_context_iteration(nullptr, FALSE);
        // At least four backups against a maximum of two, so the trimming must already have
        // removed some.
        return files->written.size() >= 4;
    }));
    // Stopped before counting, so the folder cannot change between the checks.
    service->backupHistory.stopAutoBackupTimer();
    const auto names = backupFiles();
    // Two backups and the user's file. The names are sorted and capitals come first, so notes.lmp2
    // is last.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].rfind("AutoBackup_", 0), 0u);
    EXPECT_EQ(names[1].rfind("AutoBackup_", 0), 0u);
    EXPECT_EQ(names[2], "notes.lmp2");
    EXPECT_EQ(service->backupHistory.count(), 2);
}

TEST_F(EditServiceTest, BackupMaximumZeroAtStartDeletesOnlyOurs) {
    data.write("Backup/notes.lmp2", "mine");
    data.write("Backup/AutoBackup_2026-01-01_10-00-00-000.lmp2", "ours");
    // The service is built anew once both files lie in the folder, as it would find them at a real
    // start.
    service.reset();
    service = makeService();
    service->config.autoBackupFileMax = 0;
    service->onStart();
    EXPECT_EQ(backupFiles(), std::vector<std::string>{"notes.lmp2"});
    EXPECT_FALSE(service->backupHistory.isAutoBackupTimerRunning());
}

TEST_F(EditServiceTest, DeletingAsksAboutTheSceneThatGoesAndMarksModified) {
    // updateScene creates a scene that does not exist yet and makes it current. After these lines
    // scene 1 has an object, scene 2 is empty and scene 0 is current.
    service->updateScene(1);
    fillScene(*service->getCurrentScene());
    service->updateScene(2);
    service->updateScene(0);
    trace.clear();

    // Scene 2 is empty: no question, although the current scene has objects.
    fillScene(*service->getCurrentScene());
    service->deleteScene(2);
    EXPECT_TRUE(box->requests.empty());
    EXPECT_FALSE(service->project.findScene(2));
    EXPECT_TRUE(service->isModified());
    // The listeners hear the number of the current scene, not of the one that has gone.
    EXPECT_EQ(trace, std::vector<std::string>{"scene 0"});

    undo.clearModified();
    // Queues the answer for the next box. A cancelled question must leave both the scene and the
    // modified flag as they were.
    box->answers = {Result::Cancel};
    service->deleteScene(1);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "シーンを削除しますか？");
    EXPECT_TRUE(service->project.findScene(1));
    EXPECT_FALSE(service->isModified());

    box->answers = {Result::Ok};
    service->deleteScene(1);
    EXPECT_FALSE(service->project.findScene(1));
    EXPECT_TRUE(service->isModified());
    // Scene 0 cannot be deleted, so the call leaves it in place.
    service->deleteScene(0);
    EXPECT_TRUE(service->project.findScene(0));
}

TEST_F(EditServiceTest, DeletingTheCurrentSceneSwitchesToSceneZeroFirst) {
    service->updateScene(3);
    fillScene(*service->getCurrentScene());
    trace.clear();
    box->answers = {Result::Ok};
    // The current scene goes this time, so the question is worded differently from the one for
    // another scene.
    service->deleteScene(3);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "現在のシーンを削除しますか？");
    EXPECT_EQ(service->getCurrentScene()->number, 0);
    EXPECT_FALSE(service->project.findScene(3));
    // Switching and deleting together make one announcement, for the scene that is current
    // afterwards.
    EXPECT_EQ(trace, std::vector<std::string>{"scene 0"});
}

TEST_F(EditServiceTest, ScenesMadeRenamedAndSetUpThroughTheirDialogs) {
    std::vector<std::string> titles;
    service->seams.sceneDialog = [&](const std::string& title, Edit::SceneValues& values) {
        titles.push_back(title);
        values.width = 640;
        values.rate = 24;
        // The name is optional: the dialog for a new project comes without one, and writing
        // through an empty optional is undefined.
        if (values.name) *values.name = "Made";
        return true;
    };
    service->seams.inputStringDialog = [&](const std::string& title, std::string& text) {
        titles.push_back(title);
        text = "Renamed";
        return true;
    };
    ASSERT_TRUE(service->createSceneFromCurrent());
    auto scene = service->getCurrentScene();
    // The new scene takes number 1, next to the existing scene 0, and becomes current.
    EXPECT_EQ(scene->number, 1);
    EXPECT_EQ(scene->name, "Made");
    EXPECT_EQ(scene->width, 640);
    EXPECT_EQ(scene->getRate(), 24);
    service->renameScene(1);
    EXPECT_EQ(scene->name, "Renamed");
    service->settingScene(1);
    // The dialog fills in "Made" again, so the settings replace the name given by the rename just
    // before.
    EXPECT_EQ(scene->name, "Made");
    service->renameScene(7); // no such scene: no dialog
    // Three titles for four calls: renaming scene 7 asked nothing.
    EXPECT_EQ(titles, (std::vector<std::string>{"シーンを作成", "シーン名を変更", "シーンの設定"}));
    EXPECT_TRUE(service->isModified());
}

// The scene listeners hear the number of the scene whose settings changed, whichever is current:
// the media caches listen there and drop what they hold of that scene (an object of the current
// scene may show it). Heard with the current number, a scene set up from the scene list kept its
// old size in every frame that had been shown before.
TEST_F(EditServiceTest, SettingUpASceneAnnouncesThatScene) {
    service->seams.sceneDialog = [](const std::string&, Edit::SceneValues& values) {
        values.width = 100;
        values.height = 50;
        return true;
    };
    service->updateScene(1);
    service->updateScene(0);
    // Scene 1 is not current and scene 0 is. An announcement that used the current number would
    // pass for 0 and fail for 1.
    for (const int number : {1, 0}) {
        trace.clear();
        service->settingScene(number);
        EXPECT_EQ(trace, std::vector<std::string>{fmt::format("scene {}", number)});
        EXPECT_EQ(service->project.findScene(number)->width, 100);
        // Setting up scene 1 must not switch to it.
        EXPECT_EQ(service->getCurrentScene()->number, 0);
    }
}

// Every way in takes the reader's check: what the file could not hold again is refused, told, and
// changes nothing.
TEST_F(EditServiceTest, SceneValuesTheFileCannotHoldAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Edit::SceneValues&)> dialog;
        std::string name; // typed into the rename dialog
        std::function<void()> attempt;
        const char* refusal;
    };
    // Renaming uses the text dialog alone, so its scene dialog stays empty. Calling an empty
    // std::function would throw, which would also betray a wrong dialog.
    const std::vector<Case> cases = {
        {"rename with a line break", {}, "one\ntwo", [&] { service->renameScene(0); }, "name contains a line break."},
        {"new scene 20 wide", [](auto& v) { v.width = 20; }, "",
         [&] { EXPECT_FALSE(service->createSceneFromCurrent()); }, "invalid video size."},
        {"new scene named with CR", [](auto& v) { v.name = "a\rb"; }, "",
         [&] { EXPECT_FALSE(service->createSceneFromCurrent()); }, "name contains a line break."},
        {"setting height 20000", [](auto& v) { v.height = 20000; }, "", [&] { service->settingScene(0); },
         "invalid video size."},
        {"setting audio rate 0", [](auto& v) { v.audioRate = 0; }, "", [&] { service->settingScene(0); },
         "invalid audio rate."},
        {"setting scale 0", [](auto& v) { v.scale = 0; }, "", [&] { service->settingScene(0); }, "invalid frame rate."},
        {"new project rate 0", [](auto& v) { v.rate = 0; }, "", [&] { EXPECT_FALSE(service->createProject()); },
         "invalid frame rate."},
    };
    for (const auto& c : cases) {
        // Holds the table entry by reference, which is valid for this round only. The next round
        // puts a new lambda in its place.
        service->seams.sceneDialog = [&](const std::string&, Edit::SceneValues& values) {
            c.dialog(values);
            return true;
        };
        service->seams.inputStringDialog = [&](const std::string&, std::string& text) {
            text = c.name;
            return true;
        };
        box->requests.clear();
        trace.clear();
        c.attempt();
        const auto root = service->project.findScene(0);
        EXPECT_EQ(root->getValues().name, "Root") << c.what;
        EXPECT_EQ(root->width, 1920) << c.what;
        EXPECT_EQ(root->height, 1080) << c.what;
        EXPECT_EQ(root->getScale(), 1) << c.what;
        EXPECT_EQ(root->audioRate, 48000) << c.what;
        // A refused new scene must not leave a half-made one behind in the project.
        EXPECT_EQ(service->project.scenes.size(), 1u) << c.what;
        EXPECT_FALSE(service->isModified()) << c.what;
        EXPECT_TRUE(trace.empty()) << c.what;
        // Exactly one box for each refusal, and its text has to name the value that was at fault.
        ASSERT_EQ(box->requests.size(), 1u) << c.what;
        EXPECT_NE(box->requests[0].text.find(c.refusal), std::string::npos) << c.what << ": " << box->requests[0].text;
    }
}

TEST_F(EditServiceTest, NewProjectTakesTheProposedValuesAndKeepsTheConfirmedOnes) {
    service->seams.sceneDialog = [&](const std::string& title, Edit::SceneValues& values) {
        EXPECT_EQ(title, "プロジェクトを新規作成");
        // A project has no name of its own to ask for, so the field comes empty.
        EXPECT_FALSE(values.name);
        EXPECT_EQ(values.width, 1920);
        // The proposal is not copied from the open scene, whose audio rate is 48000 in the case
        // above.
        EXPECT_EQ(values.audioRate, 44100);
        values.width = 1280;
        values.height = 720;
        return true;
    };
    ASSERT_TRUE(service->createProject());
    EXPECT_EQ(service->getCurrentScene()->width, 1280);
    // The confirmed size is stored in the config in place of the proposed 1920.
    EXPECT_EQ(service->config.projectWidth, 1280);
    EXPECT_EQ(service->config.projectHeight, 720);
    // A new project has no file until its first save.
    EXPECT_TRUE(service->project.path.empty());
    EXPECT_FALSE(service->isModified());
}

TEST_F(EditServiceTest, SelectionSkipsLockedLayersAndRepeats) {
    std::vector<std::string> calls;
    events.selectionListeners.add([&] { calls.push_back("selection"); });
    auto scene = service->getCurrentScene();
    auto free = scene->addObject(0, 0, 9);
    auto locked = scene->addObject(1, 0, 9);
    scene->getLayerEntry(1).layer->lock = true;
    // Selecting on a locked layer answers true although nothing is selected, so the answer does
    // not mean that the object joined the selection.
    EXPECT_TRUE(service->selectObject(locked, true));
    EXPECT_TRUE(scene->selection.objects.empty());
    EXPECT_TRUE(service->selectObject(free, true));
    EXPECT_FALSE(service->selectObject(free, true));
    EXPECT_EQ(scene->selection.objects.size(), 1u);
    EXPECT_TRUE(free->selected);
    // Three selects, two calls: the repeat answered false and told nobody.
    EXPECT_EQ(calls.size(), 2u);
    service->clearSelection(true);
    service->clearSelection(true);
    EXPECT_FALSE(free->selected);
    // Two clears add one call, because the second finds the selection already empty.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(EditServiceTest, LayerNames) {
    auto scene = service->getCurrentScene();
    // Makes sure the layer with index 1 exists before it is given a name.
    scene->extendLayers(1);
    scene->layerEntryAt(1).layer->name = "BGM";
    EXPECT_EQ(service->getLayerName(0), "Layer1");
    EXPECT_EQ(service->getLayerName(1), "BGM");
    // A layer without a name is called by its index plus one, also outside the layers that exist:
    // -1 gives Layer0 and 500 gives Layer501.
    EXPECT_EQ(service->getLayerName(-1), "Layer0");
    EXPECT_EQ(service->getLayerName(500), "Layer501");
}

} // namespace
} // namespace EditTest

namespace EditTest {
namespace {

namespace fs = std::filesystem;

// The same fixture with a service that uses the real project file reader and writer, so these
// cases check the bytes on disk.
class EditServiceFiles : public EditServiceFixture {
protected:
    void SetUp() override {
        // Run first for the message box and the listeners. The service it builds over the text
        // form is then replaced.
        EditServiceFixture::SetUp();
        // The old service goes before the new one is made, so two never share the same event and
        // undo services.
        service.reset();
        service = makeService(true);
    }
};

TEST_F(EditServiceFiles, SavedProjectOpensAgain) {
    service->getCurrentScene()->width = 640;
    // The new project has no path, so saveCurrentProject has to ask for one here.
    service->seams.saveFileDialog = [&](std::string& path, const System::FileFilter&) {
        path = data.file("saved.lmp2");
        return true;
    };
    undo.markModified();
    ASSERT_TRUE(service->saveCurrentProject());
    EXPECT_FALSE(service->isModified());

    service.reset();
    service = makeService(true);
    ASSERT_TRUE(service->loadProject(data.file("saved.lmp2"), true, true));
    // A fresh service starts at the usual size, so 640 can only have come from the file.
    EXPECT_EQ(service->getCurrentScene()->width, 640);
    EXPECT_EQ(service->project.path, data.file("saved.lmp2"));
}

TEST_F(EditServiceFiles, AFileTheReaderRefusesLeavesTheProject) {
    const std::string good = data.file("good.lmp2");
    service->getCurrentScene()->width = 800;
    ASSERT_TRUE(service->saveProject(good, true));
    ASSERT_TRUE(service->loadProject(good, false, true));
    // The scene states a rate of 0 and no size, and the reader refuses the whole file.
    data.write("bad.lmp2", "[project]\r\nfile=x\r\ndisplay.scene=0\r\n[scene.0]\r\nvideo.rate=0\r\n");
    box->requests.clear();
    EXPECT_FALSE(service->loadProject(data.file("bad.lmp2"), false, true));
    EXPECT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(service->project.path, good);
    // The refusal came in the middle of reading, yet the open project still has the size it had
    // before.
    EXPECT_EQ(service->getCurrentScene()->width, 800);
}

TEST_F(EditServiceFiles, AFolderNamedLikeAProjectDoesNotOpen) {
    fs::create_directories(data.path() / "x.lmp2");
    EXPECT_FALSE(service->loadProject(data.file("x.lmp2"), false, true));
    ASSERT_EQ(box->requests.size(), 1u);
    // The real reader's own message reaches the user's box.
    EXPECT_NE(box->requests[0].text.find("failed to open file."), std::string::npos) << box->requests[0].text;
    EXPECT_EQ(historyEntries(), std::vector<std::string>{});
    EXPECT_EQ(service->project.path, "");
}

// A project section, a scene and an object whose effect does not exist here.
const std::string withUnreadableObject = "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nvideo.width=640\r\n"
                                         "video.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\n"
                                         "frame=0,9\r\n[0.0]\r\neffect.name=無い効果\r\n";

TEST_F(EditServiceFiles, AFileThatDidNotLoadWholeIsKeptBesideItBeforeTheFirstWriteOverIt) {
    TestSupport::CapturedLog log;
    data.write("broken.lmp2", withUnreadableObject);
    // A name already taken is never written over.
    data.write("broken.lmp2.unreadable-1", "someone else's");
    // The load succeeds although the object's effect is unknown, so without a copy the next save
    // would lose that part for good.
    ASSERT_TRUE(service->loadProject(data.file("broken.lmp2"), false, true));
    // Lets out what the load itself posted, which is then cleared, so the later count covers the
    // save alone.
    events.dispatchPending();
    box->requests.clear();
    ASSERT_TRUE(service->saveProject(data.file("broken.lmp2"), true));
    EXPECT_EQ(data.read("broken.lmp2.unreadable-1"), "someone else's");
    // The number 1 is taken, so the copy goes to 2 and holds the original bytes.
    EXPECT_EQ(data.read("broken.lmp2.unreadable-2"), withUnreadableObject);
    EXPECT_NE(data.read("broken.lmp2"), withUnreadableObject);
    // Said once: in the log and in the posted message.
    const std::string kept = data.file("broken.lmp2.unreadable-2");
    EXPECT_TRUE(log.contains("file that did not load whole kept as : " + kept));
    events.dispatchPending();
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_NE(box->requests[0].text.find(kept), std::string::npos) << box->requests[0].text;
    // Only the first write keeps it.
    ASSERT_TRUE(service->saveProject(data.file("broken.lmp2"), true));
    events.dispatchPending();
    EXPECT_FALSE(fs::exists(data.file("broken.lmp2.unreadable-3")));
    EXPECT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(log.find("WARN", "Edit::EditService::saveProject").size(), 1u);
}

TEST_F(EditServiceFiles, AResumeFileThatDidNotLoadWholeIsKeptBeforeTheExitWritesIt) {
    data.write("resume.lmp2", withUnreadableObject);
    service->config.editResume = 1;
    service->onStart();
    service->onExit();
    // The exit writes over the resume file without being asked to save, so the same rule has to
    // cover that path too.
    EXPECT_EQ(data.read("resume.lmp2.unreadable-1"), withUnreadableObject);
    EXPECT_NE(data.read("resume.lmp2"), withUnreadableObject);
}

TEST_F(EditServiceFiles, AFileThatLoadedWholeIsWrittenOverWithNothingKept) {
    const std::string good = data.file("good.lmp2");
    ASSERT_TRUE(service->saveProject(good, true));
    ASSERT_TRUE(service->loadProject(good, false, true));
    ASSERT_TRUE(service->saveProject(good, true));
    // The counterpart of the cases above: a copy is made only when something could not be read.
    EXPECT_FALSE(fs::exists(good + ".unreadable-1"));
}

TEST_F(EditServiceFiles, AnUnchangedProjectWritesTheSameBytesAsItsFile) {
    // What lets a resumed project tell whether it still holds unsaved work.
    const std::string good = data.file("good.lmp2");
    // The path is part of what is written, so it is set before both saves. Set between them, it
    // would make the two files differ.
    service->project.path = good;
    ASSERT_TRUE(service->saveProject(good, true));
    ASSERT_TRUE(service->saveProject(Edit::EditService::resumeFile, true));
    EXPECT_EQ(TestSupport::readFile(good), data.read("resume.lmp2"));
    service->config.editResume = 1;
    service.reset();
    service = makeService(true);
    service->config.editResume = 1;
    service->onStart();
    EXPECT_EQ(service->project.path, good);
    // The resumed state writes the same bytes as good.lmp2, so there is no unsaved work.
    EXPECT_FALSE(service->isModified());
}

} // namespace
} // namespace EditTest

namespace EditTest {
namespace {

TEST(SceneChoiceFilter, NeitherTheRootNorTheGivenScene) {
    // A fresh project need not hold these scenes yet, so the case asks through getScene, which
    // creates them, and not through findScene.
    Edit::Project project;
    const auto filter = Edit::sceneChoiceFilter(2);
    EXPECT_FALSE(filter(project.getScene(0)));
    EXPECT_TRUE(filter(project.getScene(1)));
    EXPECT_FALSE(filter(project.getScene(2)));
    EXPECT_TRUE(filter(project.getScene(3)));
}

} // namespace
} // namespace EditTest

namespace EditTest {
namespace {

// The mouse service's key holder as the seams offer it.
struct FakeKeys {
    bool ctrl = false;
    bool textInput = false;
    Window::WindowMouse* holder = nullptr;
    int code = 0;

    // The lambdas keep a pointer to this object, so it has to live as long as the service may call
    // them.
    void install(Edit::EditSeams& seams) {
        seams.keyHolder.isCtrlDown = [this] { return ctrl; };
        seams.keyHolder.hasHolder = [this] { return holder != nullptr; };
        seams.keyHolder.holderKeyCode = [this] { return code; };
        seams.keyHolder.setHolder = [this](Window::WindowMouse* control, int keyCode) {
            holder = control;
            code = keyCode;
        };
        seams.keyHolder.hasTextInput = [this] { return textInput; };
    }
};

TEST_F(EditServiceTest, AClickedObjectJoinsTheSelectionAndItsControlHoldsCtrl) {
    FakeKeys keys;
    keys.install(service->seams);
    // The address serves only as a distinct pointer to compare. No such control exists behind it,
    // so it must never be followed.
    auto* control = reinterpret_cast<Window::WindowMouse*>(&keys);
    auto scene = service->getCurrentScene();
    auto object = scene->addObject(0, 0, 9);
    service->addSelectObject(control, object, false);
    EXPECT_TRUE(object->selected);
    EXPECT_EQ(keys.holder, control);
    EXPECT_EQ(keys.code, 17);
    // Emptied by hand, so that a holder set by the second call would be noticed.
    keys.holder = nullptr;
    service->addSelectObject(control, object, false); // already selected: nothing added, no holder
    EXPECT_EQ(keys.holder, nullptr);
}

TEST_F(EditServiceTest, AClickOnEmptySpaceKeepsTheSelectionWhileCtrlOrTextInputHolds) {
    struct Case {
        bool ctrl;
        bool textInput;
        int heldCode; // 0: no holder yet
        bool kept;
        int codeAfter;
    };
    // Ctrl goes with code 17 and text input with 65536. Either keeps the selection when there is
    // no holder yet or the holder has the matching code, and then the code is set. Ctrl against a
    // holder with 65536 does not match: the selection is cleared and the code stays. With neither
    // held, the selection is cleared and no holder is set.
    const Case cases[] = {
        {true, false, 0, true, 17},    {true, false, 17, true, 17},       {true, false, 65536, false, 65536},
        {false, true, 0, true, 65536}, {false, true, 65536, true, 65536}, {false, false, 0, false, 0},
    };
    auto scene = service->getCurrentScene();
    auto object = scene->addObject(0, 0, 9);
    for (const auto& c : cases) {
        FakeKeys keys;
        keys.install(service->seams);
        keys.ctrl = c.ctrl;
        keys.textInput = c.textInput;
        keys.code = c.heldCode;
        // hasHolder looks at the pointer and not at the code, so a held code needs a pointer that
        // is not null.
        keys.holder = c.heldCode ? reinterpret_cast<Window::WindowMouse*>(&keys) : nullptr;
        // Selected anew in each round, since some rounds clear it.
        service->selectObject(object, false);
        service->clearSelectionByClick(nullptr);
        EXPECT_EQ(object->selected, c.kept) << c.ctrl << c.textInput << c.heldCode;
        EXPECT_EQ(keys.code, c.codeAfter) << c.ctrl << c.textInput << c.heldCode;
        service->clearSelection(false);
        // The key holder's lambdas point into keys, which ends with this round, so they are
        // removed before the service could call them again.
        service->seams.keyHolder = {};
    }
}

} // namespace
} // namespace EditTest
