/*
 * Checks how a panel turns its layout fractions into pixels, loads and stores them in the main
 * ini, and reports moves and paints. A fake host supplies the size and lists the panels that
 * register with it, and a fake panel records its callbacks in order. Panels read their section
 * when constructed and write it back when destroyed, so they must live and die between SetUp and
 * TearDown. The rectangle arithmetic is tested on its own, without services.
 */
#include "ui/window/window_client.h"

#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Media::PixelRect;
using Window::WindowClient;

// The sizes are plain fields, so a test can resize the window between two calls.
class Host : public Window::PanelHost {
public:
    int layoutWidth() const override { return width; }
    int layoutHeight() const override { return height; }
    int separatorSize() const override { return separator; }
    void addPanel(WindowClient& panel) override { panels.push_back(&panel); }
    void removePanel(WindowClient& panel) override { std::erase(panels, &panel); }

    int width = 1000;
    int height = 600;
    int separator = 5;
    // Not owned: each panel is added at construction and must take itself out again when it is
    // destroyed.
    std::vector<WindowClient*> panels;
};

class Panel : public WindowClient {
public:
    Panel(Host& host, const std::string& id, const DefaultLayout& layout, bool fail = false)
        : WindowClient(host, "panel", id, layout) {
        // The base is complete by now, so its destructor still runs during the throw although the
        // panel's own does not.
        if (fail) throw std::runtime_error("panel constructor");
    }
    void procPaint() override { calls.push_back("paint"); }
    void procMove() override { calls.push_back("move"); }
    std::vector<std::string> calls;
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window::WindowMouseService::acquire();
        ini = &Setting::MainIni::acquire();
        // Values left by an earlier test would otherwise be read as a stored layout.
        ini->clear();
    }
    void TearDown() override {
        Setting::MainIni::release();
        Window::WindowMouseService::release();
    }
    // A missing key is created by the lookup, so comparing the text is what shows that a panel
    // wrote it.
    std::string stored(const std::string& section, const std::string& key) {
        return ini->getOrCreateValue(section, key).text;
    }

    System::IniFile* ini = nullptr;
    Host host;
};

TEST(PanelRect, FractionsBecomePixelsWithTheSeparatorAndNeverNegativeSizes) {
    struct Case {
        float left, top, right, bottom;
        int width, height, separator;
        PixelRect expected;
    };
    // The left edge is moved in by 1, and the separator is taken from the width and height. In the
    // third case 250.25 and 500.5 become 250 and 500, so x is 251 and the width 500 − 250 − 5 =
    // 245. In the second, 500 − 500 − 5 is negative and becomes 0.
    const Case cases[] = {
        {0, 0, 1, 1, 1000, 600, 5, {1, 0, 995, 595}},
        {0.5f, 0.5f, 0.5f, 0.5f, 1000, 600, 5, {501, 300, 0, 0}}, // equal fractions
        {0.25f, 0, 0.5f, 1, 1001, 600, 5, {251, 0, 245, 595}}, // truncated: 250.25 and 500.5
        {0.9f, 0, 0.1f, 1, 1000, 600, 5, {901, 0, 0, 595}}, // right left of left
    };
    for (const Case& c : cases)
        EXPECT_EQ(Window::panelRect(c.left, c.top, c.right, c.bottom, c.width, c.height, c.separator), c.expected)
            << c.left << " " << c.right;
}

TEST_F(PanelTest, TheStoredLayoutWinsAndAMissingOrUnreadableValueTakesThePanelsDefault) {
    ini->getOrCreateValue("Window.edit", "left").text = "0.25";
    // "nan" and "inf" can be parsed as floating point numbers but are no usable fraction, so they
    // count as unreadable just like "x".
    ini->getOrCreateValue("Window.edit", "right").text = "nan";
    ini->getOrCreateValue("Window.edit", "top").text = "inf";
    ini->getOrCreateValue("Window.edit", "bottom").text = "x";
    ini->getOrCreateValue("Window.edit", "area").text = "4";
    const WindowClient::DefaultLayout layout{0.1f, 0.2f, 0.8f, 0.9f, 1, true};
    {
        Panel edit(host, "Window.edit", layout);
        EXPECT_FLOAT_EQ(edit.left, 0.25f);
        EXPECT_FLOAT_EQ(edit.right, 0.8f);
        EXPECT_FLOAT_EQ(edit.top, 0.2f);
        EXPECT_FLOAT_EQ(edit.bottom, 0.9f);
        EXPECT_EQ(edit.area, 4);
        EXPECT_EQ(edit.hide, 0);
        Panel fresh(host, "Window.log", {0, 0.5f, 1, 1, 3, false}); // no section at all
        EXPECT_FLOAT_EQ(fresh.top, 0.5f);
        EXPECT_EQ(fresh.area, 3);
        EXPECT_EQ(fresh.hide, 1);
        EXPECT_EQ(host.panels, (std::vector<WindowClient*>{&edit, &fresh}));
        edit.updatePosition(false);
        // From 0.25, 0.2, 0.8 and 0.9 of 1000 × 600: x is 250 + 1, y is 120, the width 800 − 250 −
        // 5 and the height 540 − 120 − 5.
        EXPECT_EQ(edit.clientRect, (PixelRect{251, 120, 545, 415}));
        // Changed after the layout was applied, to show that the destructor writes the current
        // field and not the value it loaded.
        edit.left = 0.5f;
    }
    EXPECT_TRUE(host.panels.empty());
    // Written back at destruction.
    EXPECT_EQ(stored("Window.edit", "left"), "0.500000");
    EXPECT_EQ(stored("Window.edit", "right"), "0.800000");
    EXPECT_EQ(stored("Window.log", "hide"), "1");
}

TEST_F(PanelTest, APanelWhoseConstructorFailsStillWritesItsLayout) {
    // The section did not exist before, so the values below can only come from the failed
    // construction.
    EXPECT_THROW(Panel(host, "Window.broken", {0.1f, 0.1f, 0.6f, 0.6f, 2, true}, true), std::runtime_error);
    EXPECT_TRUE(host.panels.empty());
    EXPECT_EQ(stored("Window.broken", "area"), "2");
    EXPECT_EQ(stored("Window.broken", "right"), "0.600000");
}

TEST_F(PanelTest, HidingMovesThePanelAwayOnceAndShowingPlacesAndPaintsIt) {
    Panel panel(host, "Window.scene", {0, 0, 1, 1, 0, true});
    // Not forced, but the rectangle differs from the one the panel started with, so it is moved
    // and then painted.
    panel.updatePosition(false);
    EXPECT_EQ(panel.clientRect, (PixelRect{1, 0, 995, 595}));
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"move", "paint"}));
    panel.calls.clear();
    panel.updatePosition(false); // unchanged: nothing
    EXPECT_TRUE(panel.calls.empty());
    panel.setVisible(false);
    EXPECT_EQ(panel.clientRect, WindowClient::hiddenRect);
    EXPECT_EQ(panel.calls, std::vector<std::string>{"move"});
    panel.setVisible(false); // hiding again calls nothing
    EXPECT_EQ(panel.calls, std::vector<std::string>{"move"});
    panel.updatePosition(true); // forced: the move only, a hidden panel is not painted
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"move", "move"}));
    panel.calls.clear();
    // Resized while hidden: the panel must use the new width when shown, 500 − 5 = 495, and not a
    // remembered rectangle.
    host.width = 500;
    panel.setVisible(true);
    EXPECT_EQ(panel.clientRect, (PixelRect{1, 0, 495, 595}));
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"move", "paint"}));
    EXPECT_EQ(panel.depth, 100);
}

} // namespace
