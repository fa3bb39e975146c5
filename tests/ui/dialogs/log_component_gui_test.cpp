// The log panel on the real main window: its lines painted in their type colours with the newest
// at the bottom (read back from the window's surface), and its menu's copy, clear and settings.
#include "ui/dialogs/log_component.h"

#include "foundation/logger.h"
#include "foundation/setting_service.h"
#include "platform/gtk/clipboard.h"
#include "tests/foundation/data_folder.h"
#include "tests/ui/dialogs/dialog_watch.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/dialogs/display_menu.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Window::InputKind;

// The first label text inside a menu item.
std::string labelOf(GtkWidget* widget) {
    // Searches depth first and stops at the first label with text, so an empty label does not end
    // the search. A widget without one gives an empty string.
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return {};
    std::string found;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && found.empty(); c = c->next) found = labelOf(GTK_WIDGET(c->data));
    // Frees the list alone; the children still belong to the container.
    g_list_free(children);
    return found;
}

// The clipboard's UTF-8 text as its owner put it there (GTK's own text reading turns CR LF into
// LF); empty when it holds none.
std::string rawClipboardText() {
    // Waits for the clipboard's owner by running the main loop, so other events may be handled
    // meanwhile. It returns null when the owner offers no such text.
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                             gdk_atom_intern_static_string("UTF8_STRING"));
    if (!data) return {};
    // GTK reports a negative length for a failed transfer, which must not reach assign() as a
    // size.
    const int length = gtk_selection_data_get_length(data);
    std::string text;
    if (length > 0) text.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), length);
    gtk_selection_data_free(data);
    return text;
}

// Runs for the whole time even when nothing is pending; the short sleep keeps an idle wait from
// using a full processor.
void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Tests the condition before the deadline, so one that already holds returns true without handling
// a single event. Otherwise events are handled in slices of about 5 ms between tests.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(5);
    }
    return true;
}

// Brings up the logger, the mouse service and the main window, then shows one log panel in it.
// Tests write through logger, wait for the view to take the lines in, and read colours back from
// the window's surface.
class LogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        logger = &Logger::acquire();
        Window::WindowMouseService::acquire();
        window = &Window::WindowService::acquire();
        // The tests read painted pixels, so the drawing area has to be on screen before the panel
        // is added.
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(window->drawingArea()); }));
        pump(20);
        panel = std::make_unique<Component::LogComponent>(*logger, [] { return false; });
        Menu::togglePanel(*window, *panel);
        ASSERT_FALSE(panel->isHidden());
        // Tests that write lines wait for this timer to notice them; without it they would merely
        // time out.
        ASSERT_TRUE(panel->view->timerRunning());
    }
    void TearDown() override {
        Window::PopupMenu::onShown = nullptr;
        Dialog::DialogTemplate::onShown = nullptr;
        // A skipped SetUp acquired nothing, so there is nothing to release.
        if (!data) return;
        // The panel was built on the logger and shown in the window, so it goes first. The
        // services follow in the reverse order of their acquisition.
        panel.reset();
        Window::WindowService::release();
        Window::WindowMouseService::release();
        Logger::release();
        Setting::SettingService::release();
        pump(20);
    }

    // Takes surface coordinates and returns 0xRRGGBB. Nothing checks the range, so callers must
    // stay inside the surface.
    std::uint32_t pixel(int x, int y) const {
        cairo_surface_t* surface = window->renderTarget().surface();
        // Cairo may hold back drawing, so it must be flushed before the pixel memory is read
        // directly.
        cairo_surface_flush(surface);
        // Rows are stride bytes apart, which can be more than four bytes per pixel times the
        // width.
        const unsigned char* row = cairo_image_surface_get_data(surface) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        std::uint32_t value = 0;
        std::memcpy(&value, row + 4 * x, 4);
        // Drops the top byte, leaving the three colour channels.
        return value & 0xffffff;
    }
    // Sums the channel differences, from 0 to 765. For 0xff0000 and 0xf00a00 that is 15 + 10 + 0 =
    // 25, near enough for the limit of 30 in countNear().
    static int distance(std::uint32_t a, std::uint32_t b) {
        int sum = 0;
        for (int shift : {16, 8, 0})
            sum += std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
        return sum;
    }
    std::uint32_t backgroundColour() const {
        double r = 0, g = 0, b = 0, a = 0;
        cairo_pattern_get_rgba(window->brushes()[Window::BrushSet::background], &r, &g, &b, &a);
        // Cairo keeps channels as fractions of 1; rounding instead of truncating gives the nearest
        // byte, so 0.999 becomes 255 and not 254.
        return static_cast<std::uint32_t>(std::lround(r * 255)) << 16 |
               static_cast<std::uint32_t>(std::lround(g * 255)) << 8 | static_cast<std::uint32_t>(std::lround(b * 255));
    }
    // The view's pixels in rows [top, bottom) of the view within 30 of the colour.
    int countNear(int top, int bottom, std::uint32_t colour) const {
        // Rows and columns count from the view's corner, and this rectangle moves them onto the
        // surface. Rows outside the view are clipped, and an empty range counts 0.
        const auto& r = panel->view->controlRect;
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, r.height); ++y)
            for (int x = 0; x < r.width; ++x)
                if (distance(pixel(r.x + x, r.y + y), colour) < 30) ++count;
        return count;
    }
    // Opens the panel's menu at its middle; the item labels, choosing the one with this label.
    std::vector<std::string> openMenu(const std::string& choose) {
        std::vector<std::string> labels;
        // Runs while the menu is open, listing its entries and activating the chosen one. It
        // refers to locals of this call, so it is cleared before returning.
        Window::PopupMenu::onShown = [&](Window::PopupMenu& shown) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(shown.menu()));
            for (GList* i = items; i; i = i->next) {
                GtkWidget* item = GTK_WIDGET(i->data);
                const std::string label = GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : labelOf(item);
                labels.push_back(label);
                if (label == choose) gtk_menu_item_activate(GTK_MENU_ITEM(item));
                // The one submenu's items after its own label.
                if (label == "オプション")
                    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
                        GList* inner = gtk_container_get_children(GTK_CONTAINER(sub));
                        for (GList* j = inner; j; j = j->next) {
                            const std::string text = labelOf(GTK_WIDGET(j->data));
                            // The prefix keeps submenu entries apart from top-level ones in the
                            // list, while choose is compared with the bare text.
                            labels.push_back("オプション/" + text);
                            if (text == choose) gtk_menu_item_activate(GTK_MENU_ITEM(j->data));
                        }
                        g_list_free(inner);
                    }
            }
            g_list_free(items);
            // Closes the menu even when no label matched, so it cannot stay open over the rest of
            // the test.
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
        };
        const auto& r = panel->view->controlRect;
        Window::InputMessage message;
        message.kind = InputKind::ContextMenu;
        message.x = r.x + r.width / 2;
        message.y = r.y + r.height / 2;
        // Sent through the mouse service, as a real right click would be, so the position decides
        // which panel answers. The labels are complete once this returns.
        Window::WindowMouseService::get().dispatchMessage(message);
        Window::PopupMenu::onShown = nullptr;
        return labels;
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    Logger* logger = nullptr;
    Window::WindowService* window = nullptr;
    std::unique_ptr<Component::LogComponent> panel;
};

TEST_F(LogWindow, AnEmptyStorePaintsOnlyTheBackground) {
    // Called directly, so the test does not have to wait for the timer.
    panel->view->checkLogChange();
    panel->procPaint();
    const auto& r = panel->view->controlRect;
    // A view of no height would make the pixel count below pass with 0 equal to 0.
    ASSERT_GT(r.height, 0);
    EXPECT_EQ(countNear(0, r.height, backgroundColour()), r.width * r.height);
    // With no lines the scroll range is -1 to 0, not an empty one.
    EXPECT_EQ(panel->scrollBar->minimum, -1);
    EXPECT_EQ(panel->scrollBar->maximum, 0);
}

// INFO, WARN and ERROR lines (oldest first) stack up from the bottom in their colours; above them
// the view keeps its background.
TEST_F(LogWindow, LinesArePaintedInTheirTypeColoursWithTheNewestAtTheBottom) {
    // Full block characters fill their cells with solid colour, giving many pixels of the exact
    // type colour where thin letters would give mostly blended edges.
    const std::string blocks = "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588";
    logger->write(System::Log::INFO, "paint", blocks);
    logger->write(System::Log::WARN, "paint", blocks);
    logger->write(System::Log::ERROR, "paint", blocks);
    // The timer's check paints the newest lines.
    ASSERT_TRUE(pumpUntil([&] { return panel->view->total == 3; }));
    // Paints now, so that the surface surely holds all three lines before it is read.
    panel->procPaint();
    const int h = panel->view->controlRect.height;
    const int line = panel->view->lineHeight();
    struct Band {
        const char* name;
        std::uint32_t colour;
    };
    // Listed from the bottom of the view upwards, the reverse of the writing order.
    const Band bands[] = {
        {"ERROR", System::Log::ERROR.colour}, {"WARN", System::Log::WARN.colour}, {"INFO", System::Log::INFO.colour}};
    for (std::size_t k = 0; k < 3; ++k) {
        // With a view 200 high and lines of 16, k = 1 gives bottom 184 and top 171, so rows 171 to
        // 180 are counted.
        const int bottom = h - static_cast<int>(k) * line;
        // The band's middle rows: clear of the neighbours' antialiased edges.
        const int top = bottom - line + 3;
        // Looks for all three colours in each band, so swapped lines fail as well as missing ones.
        // This needs type colours that lie at least 30 apart by distance().
        for (std::size_t other = 0; other < 3; ++other) {
            const int count = countNear(top, bottom - 3, bands[other].colour);
            if (other == k)
                EXPECT_GT(count, 20) << bands[k].name << " line " << k << " from the bottom";
            else
                EXPECT_EQ(count, 0) << bands[other].name << " colour in the " << bands[k].name << " line";
        }
    }
    // The area above the three lines; its last two rows are left out below because glyph edges may
    // blend into them.
    const int above = h - 3 * line;
    EXPECT_EQ(countNear(0, above - 2, backgroundColour()), panel->view->controlRect.width * (above - 2));
}

// The menu: copy, clear, a separator, the options with the log settings, then the window items.
// Copy puts the lines on the clipboard newest first; clear empties the view.
TEST_F(LogWindow, TheMenuCopiesClearsAndOpensTheLogSettings) {
    logger->write(System::Log::INFO, "menu", "A");
    logger->write(System::Log::INFO, "menu", "B");
    // Carries a compiler-style lambda name to show that the copied text shortens it.
    logger->write(System::Log::INFO, "menu", "C <lambda_1a2b>::operator ()");
    ASSERT_TRUE(pumpUntil([&] { return panel->view->total == 3; }));
    // A known old value lets the wait below tell the new copy from what was there before.
    ASSERT_TRUE(System::Clipboard::setText("before"));

    const auto labels = openMenu("ログをコピー");
    ASSERT_GE(labels.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 5),
              (std::vector<std::string>{"ログをコピー", "ログをクリア", "-", "オプション", "オプション/ログの設定"}));
    EXPECT_NE(std::find(labels.begin(), labels.end(), "ウィンドウ配置"), labels.end()) << "the window items follow";
    std::string copied;
    ASSERT_TRUE(pumpUntil([&] {
        copied = rawClipboardText();
        return !copied.empty() && copied != "before";
    }));
    EXPECT_EQ(copied, Component::logCopyText(*logger));
    // The copy turns the lambda name and its call operator into a plain <lambda> and ends lines
    // with CR LF.
    const auto c = copied.find("[INFO] [menu] C <lambda>\r\n");
    const auto b = copied.find("[INFO] [menu] B\r\n");
    const auto a = copied.find("[INFO] [menu] A\r\n");
    ASSERT_NE(c, std::string::npos) << copied;
    // A missing line is caught too. find() then gives npos, the largest value, so without B the
    // next comparison fails, and without A the final ends_with does.
    EXPECT_LT(c, b);
    EXPECT_LT(b, a);
    EXPECT_TRUE(copied.ends_with("[INFO] [menu] A\r\n"));

    openMenu("ログをクリア");
    // No events are pumped between the clear and this paint, so the view must be empty without
    // help from the timer.
    panel->procPaint();
    const auto& r = panel->view->controlRect;
    EXPECT_EQ(countNear(0, r.height, backgroundColour()), r.width * r.height) << "the view is empty at once";
    // Three lines had set the maximum to 2, and clearing leaves it there.
    EXPECT_EQ(panel->scrollBar->maximum, 2) << "the range waits for the next line";

    std::string dialogTitle;
    // Set before the menu opens, because the dialog is shown and closed again while openMenu() is
    // still running.
    TestSupport::watchDialog([&](Dialog::DialogTemplate& shown) {
        dialogTitle = shown.title;
        TestSupport::pressDialogKey(shown, GDK_KEY_Escape);
        return false;
    });
    openMenu("ログの設定");
    EXPECT_EQ(dialogTitle, "ログの設定");
}

} // namespace
