// The footer texts and the window title, computed from an edit service's scene and project and
// handed to a recording window, without a display.
#include "ui/dialogs/status_component.h"

#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace status_component {

using Component::StatusComponent;

// Tests change the scene or project, raise a notification on events, and read what the component
// passed to the recording seams. events and undo are declared before edit because the service is
// given their addresses and must be destroyed first.
class StatusTexts : public ::testing::Test {
protected:
    void SetUp() override {
        edit = std::make_unique<Edit::EditService>(&events, &undo);
        scene = edit->getCurrentScene();
    }
    // The component refers to the edit service, so it goes first. Tests also call this by hand
    // between cases, and a second reset on an empty pointer does nothing.
    void TearDown() override {
        status.reset();
        edit.reset();
    }
    // The component over the edit service, with a window that records what it is given.
    void build(std::string left, std::string right = {}) {
        StatusComponent::Seams seams;
        // Left and right are joined with "|" into one string. A null pointer is recorded as "-",
        // so a side that was not given differs from one given as empty text.
        seams.setFooterText = [this](const std::string* l, const std::string* r) {
            footers.push_back((l ? *l : "-") + "|" + (r ? *r : "-"));
        };
        // title returns what setTitle last wrote, as a real window would. The component can
        // therefore see that its title is already shown, and titles counts the actual changes.
        seams.title = [this] { return title; };
        seams.setTitle = [this](const std::string& text) {
            title = text;
            titles.push_back(text);
        };
        status = std::make_unique<StatusComponent>(*edit, std::move(seams),
                                                   StatusComponent::Templates{std::move(left), std::move(right)});
    }
    void notifyScene() { events.sceneListeners.raise(scene->number); }

    TestSupport::DataFolder data;
    Event::EventService events;
    Undo::UndoService undo;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<StatusComponent> status;
    std::vector<std::string> footers;
    std::vector<std::string> titles;
    std::string title = "Lumora Pelvan2";
};

// The frame texts count from 1, so cursor frame 0 shows as 1. The project name loses its folder
// and only the last extension: "Holiday.take2.lmp2" becomes "Holiday.take2".
TEST_F(StatusTexts, EachVariableShowsTheSceneAndProjectInItsFormat) {
    struct Case {
        const char* name;
        const char* left;
        std::function<void(Edit::EditService&, Edit::Scene&)> prepare;
        const char* expected;
    };
    const Case cases[] = {
        {"name and size", "{SceneName} {Resolution}",
         [](auto&, Edit::Scene& s) {
             s.name = "Root";
             s.width = 1920;
             s.height = 1080;
         },
         "Root 1920x1080"},
        {"whole rate", "{FrameRate}", [](auto&, Edit::Scene& s) { s.setFrameRate(60, 1); }, "60fps"},
        {"fractional rate", "{FrameRate}", [](auto&, Edit::Scene& s) { s.setFrameRate(25, 2); }, "12.5fps"},
        {"44.1 kHz", "{SamplingRate}", [](auto&, Edit::Scene& s) { s.audioRate = 44100; }, "44.1khz"},
        {"48 kHz", "{SamplingRate}", [](auto&, Edit::Scene& s) { s.audioRate = 48000; }, "48khz"},
        {"cursor at the start", "{CurrentFrame} {CurrentTime}", [](auto&, Edit::Scene& s) { s.cursorFrame = 0; },
         "1 00:00:00.00"},
        {"cursor later", "{CurrentFrame} {CurrentTime}",
         [](auto&, Edit::Scene& s) {
             // The cursor is at 5400 + 45 = 5445, shown as 5446. The time comes from the uncounted
             // frame: 5445 / 30 = 181.5 seconds, or 3 minutes and 1.50 seconds.
             s.setFrameRate(30, 1);
             s.cursorFrame = 3 * 60 * 30 + 45;
         },
         "5446 00:03:01.50"},
        {"scene length", "{TotalFrame} {TotalTime}",
         [](auto&, Edit::Scene& s) {
             // The last object ends on frame 89, so the total is 90 frames. The time is that of
             // the last frame, 89 / 30 = 2.966 seconds, cut to 2.96 and not rounded up.
             s.setFrameRate(30, 1);
             s.addObject(0, 0, 29);
             s.addObject(1, 10, 89);
             s.flushLayers();
         },
         "90 00:00:02.96"},
        {"project with dots", "{ProjectName}",
         [](Edit::EditService& e, auto&) { e.project.path = "/home/user/movies/Holiday.take2.lmp2"; }, "Holiday.take2"},
        {"project without a dot", "{ProjectName}",
         [](Edit::EditService& e, auto&) { e.project.path = "/home/user/movies/Holiday"; }, "Holiday"},
        {"unsaved project", "[{ProjectName}]", [](auto&, auto&) {}, "[]"},
        {"text around", "a{SceneName}b{SceneName}", [](auto&, Edit::Scene& s) { s.name = "S"; }, "aSbS"},
    };
    for (const Case& c : cases) {
        // A new service and scene for each case, so a name, rate or path set by one case cannot
        // reach the next. events and footers live on, which is why footers is cleared at the end
        // of the loop.
        TearDown();
        SetUp();
        c.prepare(*edit, *scene);
        build(c.left);
        notifyScene();
        EXPECT_EQ(status->footerLeft(), c.expected) << c.name;
        ASSERT_FALSE(footers.empty()) << c.name;
        EXPECT_EQ(footers.back(), std::string(c.expected) + "|") << c.name;
        footers.clear();
    }
}

// The title keeps the extension, unlike {ProjectName}. A path ending in a slash has no file name
// and falls back to the program title, as an empty path does.
TEST_F(StatusTexts, TheTitleIsTheProjectFileNameOrTheProgramTitleAndIsSetOnlyOnAChange) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"/home/user/movies/Holiday.take2.lmp2", "Holiday.take2.lmp2"},
        {"", "Lumora Pelvan2"},
        {"/home/user/movies/", "Lumora Pelvan2"},
        {"%AppData%/resume.lmp2", "resume.lmp2"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        edit->project.path = c.path;
        build("");
        // Only titles set by the two notifications below are to be counted, not one set while the
        // component was built.
        titles.clear();
        notifyScene();
        EXPECT_EQ(title, c.title) << c.path;
        notifyScene();
        // Set once when it differed from the window's, not at all when it was already shown.
        EXPECT_EQ(titles.size(), std::string(c.title) == "Lumora Pelvan2" ? 0u : 1u) << c.path;
        // title is a fixture member that SetUp does not restore, so the next case would otherwise
        // start from this case's title.
        title = "Lumora Pelvan2";
    }
}

TEST_F(StatusTexts, AnUnknownNameExpandsToNothingAndLogsOneWarningPerExpansion) {
    scene->name = "Root";
    build("{SceneName}{sceneName}{Nope}", "{CurrentFrame}");
    // Capturing begins after build, so the counts cover the notifications only.
    TestSupport::CapturedLog log;
    notifyScene();
    EXPECT_EQ(status->footerLeft(), "Root");
    EXPECT_EQ(status->footerRight(), "1");
    auto warnings = log.find("WARN", "Component::StatusComponent::expandStatusVariable");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, "invalid footer text variable. {sceneName}");
    EXPECT_EQ(warnings[1].text, "invalid footer text variable. {Nope}");
    // The left template has no frame variable, yet its two unknown names are logged again, 2 + 2 =
    // 4: a cursor notification expands both templates anew.
    scene->cursorFrame = 5;
    events.frameListeners.raise(5);
    EXPECT_EQ(log.find("WARN", "Component::StatusComponent::expandStatusVariable").size(), 4u);
    EXPECT_EQ(status->expandStatusVariable("TotalFrame"), "1");
}

// A notification hands over new texts only if the frame or the length differs from the last one
// shown, so repeated raises leave the number of footers as it was.
TEST_F(StatusTexts, TheCursorAndObjectNotificationsUpdateOnlyWhenTheFrameOrTheLengthChanged) {
    build("{SceneName}", "{CurrentFrame}/{TotalFrame}");
    notifyScene();
    ASSERT_EQ(footers.size(), 1u);
    EXPECT_EQ(footers.back(), "Root|1/1");

    events.frameListeners.raise(0); // the same frame, the same length
    events.objectListeners.raise(nullptr);
    EXPECT_EQ(footers.size(), 1u);

    scene->cursorFrame = 9;
    events.frameListeners.raise(9);
    ASSERT_EQ(footers.size(), 2u);
    EXPECT_EQ(footers.back(), "Root|10/1");
    events.frameListeners.raise(9);
    EXPECT_EQ(footers.size(), 2u);

    // Frames 0 to 59 make a length of 60. The cursor has not moved, so the changed length alone
    // must bring the update.
    scene->addObject(0, 0, 59);
    scene->flushLayers();
    events.objectListeners.raise(nullptr); // the cursor stays, the length grew
    ASSERT_EQ(footers.size(), 3u);
    EXPECT_EQ(footers.back(), "Root|10/60");
    events.objectListeners.raise(nullptr);
    EXPECT_EQ(footers.size(), 3u);
    // The scene's own values are not recomputed by a cursor move.
    scene->name = "Renamed";
    // The scene's cursor is still at 9, yet the footer shows 11: the frame is taken from the
    // notification's argument, 10, and not read from the scene.
    events.frameListeners.raise(10);
    EXPECT_EQ(footers.back(), "Root|11/60");
}

// FooterRight stands under another section, so it does not count and the right template stays
// empty. The line end is not part of the left template's text.
TEST_F(StatusTexts, TheTemplatesComeFromTheFormatSectionAndAnAbsentKeyIsEmpty) {
    const std::string file = data.file("style.conf");
    TestSupport::writeFile(file, "[Format]\r\nFooterLeft={SceneName} left\r\n[Other]\r\nFooterRight=no\r\n");
    System::IniFile style;
    style.loadFile(file);
    const auto templates = StatusComponent::readTemplates(style);
    EXPECT_EQ(templates.left, "{SceneName} left");
    EXPECT_EQ(templates.right, "");
}

// events lives longer than the component, so raising after the reset must not reach the destroyed
// object. The empty list also shows that building alone sends no footer text.
TEST_F(StatusTexts, TheListenersOutliveTheComponentHarmlessly) {
    build("{SceneName}");
    status.reset();
    notifyScene();
    events.frameListeners.raise(3);
    events.objectListeners.raise(nullptr);
    EXPECT_TRUE(footers.empty());
}

} // namespace status_component
