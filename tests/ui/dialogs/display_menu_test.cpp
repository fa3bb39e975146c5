// The view menu's arithmetic and panel toggling, without a window.
#include "ui/dialogs/display_menu.h"

#include "foundation/main_ini.h"
#include "ui/window/panel_layout.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A step is a tenth of the current zoom, and a zoom of 0 means the fit zoom is the base instead.
// So 0 with fit 200 goes out to 200 - 20 = 180, while 100 with fit 50 ignores the fit and goes in
// to 110.
TEST(DisplayMenuZoom, StepsByATenthRoundingHalvesAwayAndStaysWithinTheLimits) {
    struct Case {
        int zoom;
        int fit;
        bool in;
        int expected;
    };
    const Case cases[] = {
        {0, 95, true, 105}, // 104.5 from the fit zoom rounds away from zero
        {10, 100, false, 10}, // 9 is below the least
        {3900, 100, true, 4000}, // 4290 is above the most
        {100, 50, true, 110},    {100, 50, false, 90}, {0, 200, false, 180}, {4000, 100, false, 3600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Menu::stepPreviewZoom(c.zoom, c.fit, c.in), c.expected) << c.zoom << " " << c.fit << " " << c.in;
}

// Zero is the marker for following the window, as in the step test, so it must not read as "0%".
TEST(DisplayMenuZoom, ListedZoomsReadAsPercentOrTheWindowSize) {
    EXPECT_EQ(Menu::previewZoomText(0), "WindowSize");
    EXPECT_EQ(Menu::previewZoomText(50), "50%");
    EXPECT_EQ(Menu::previewZoomText(1000), "1000%");
}

// Fixed sizes take the place of a real window's, so panel fractions resolve the same on every run.
class Layout : public Window::PanelLayout {
public:
    int layoutWidth() const override { return 1000; }
    int layoutHeight() const override { return 600; }
    int separatorSize() const override { return 4; }
    // Counts the call and still runs the real layout, so a test sees both that a relayout happened
    // and where the panels ended up.
    void updateLayout() override {
        ++redraws;
        PanelLayout::updateLayout();
    }
    int redraws = 0;
};

class Panel : public Window::WindowClient {
public:
    // Keeps to the base's constructor, with the id given for both of its string arguments. The
    // layout is taken by reference and must outlive the panel.
    Panel(Layout& layout, const std::string& id, const DefaultLayout& place) : WindowClient(layout, id, id, place) {}
    void procPaint() override {}
};

class DisplayMenuPanels : public ::testing::Test {
protected:
    // Settings start out empty, so no stored panel state from an earlier test can reach this one.
    void SetUp() override {
        Window::WindowMouseService::acquire();
        Setting::MainIni::acquire().clear();
    }
    // The panels go first, while the settings and the mouse service still exist. Left to the
    // fixture's destructor, they would be destroyed after both releases.
    void TearDown() override {
        panels.clear();
        Setting::MainIni::release();
        Window::WindowMouseService::release();
    }
    // The reference stays valid when a later add grows the vector, since the vector holds pointers
    // to the panels.
    Panel& add(const std::string& id, float top, float bottom, bool hidden) {
        panels.push_back(
            std::make_unique<Panel>(layout, id, Window::WindowClient::DefaultLayout{0, top, 0.3f, bottom, 0, true}));
        panels.back()->hide = hidden ? 1 : 0;
        return *panels.back();
    }
    Layout layout;
    std::vector<std::unique_ptr<Panel>> panels;
};

TEST_F(DisplayMenuPanels, ExplorersAreTheWindowsWhoseIdBeginsWithTheExplorersPrefix) {
    struct Case {
        const char* id;
        bool explorer;
    };
    const Case cases[] = {{"Window.explorer", true},
                          {"Window.explorer2", true},
                          {"Window.explore", false},
                          {"Window.edit", false},
                          {"window.explorer", false}};
    for (const Case& c : cases) {
        Panel panel(layout, c.id, {});
        EXPECT_EQ(Menu::isExplorerPanel(panel), c.explorer) << c.id;
    }
}

TEST_F(DisplayMenuPanels, AHiddenPanelIsDockedBeforeItShowsAndAShownOneHides) {
    // The shown panel takes the whole left area; the hidden one was stored over its lower half.
    Panel& shown = add("Window.a", 0, 1, false);
    Panel& hidden = add("Window.b", 0.5f, 1, true);
    layout.updateLayout();
    // Taken after the first layout, so the later comparison counts just the updates made by the
    // toggle.
    const int before = layout.redraws;

    Menu::togglePanel(layout, hidden);
    EXPECT_FALSE(hidden.isHidden());
    EXPECT_GT(layout.redraws, before);
    // Docked: the other panel made room, so the two do not overlap.
    EXPECT_LE(shown.bottom, hidden.top + 1e-4f) << shown.bottom << " " << hidden.top;

    Menu::togglePanel(layout, hidden);
    EXPECT_TRUE(hidden.isHidden());
    EXPECT_FALSE(shown.isHidden());
}

} // namespace
