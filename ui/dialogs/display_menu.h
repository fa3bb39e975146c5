#pragma once
// "表示", the menu bar's third part: the panels shown or hidden, the media explorers, the preview and
// timeline zooms, the six display aids and preview playback. Every item is a shortcut command
// "表示:<item>"; the check marks follow their state each time the bar opens. Main thread only.
#include "ui/window/menu_base.h"

#include <functional>
#include <string>
#include <vector>

namespace Window {
class PanelLayout;
class WindowClient;
class WindowMenu;
} // namespace Window

namespace Menu {

class DisplayMenu : public MenuBase {
public:
    // A display aid: its stored state and the command that sets it.
    struct Toggle {
        const char* text = nullptr;
        std::function<bool()> state;
        std::function<void(bool enable)> set;
    };
    // What the menu reaches above the dialogs: the preview's zoom (0 fits) and fit zoom, the
    // "PreviewZoom" list, the timeline zoom stepped by levels keeping the cursor, the display aids
    // in menu order, the player's commands (0 play/stop, 1 play/pause, 2 play once filled), and a
    // media explorer's item text, refreshed at each pop-up (empty: the panel's title through the
    // "Menu" table).
    struct Seams {
        std::function<int()> previewZoom;
        std::function<int()> fitZoom;
        std::function<void(int zoom)> setPreviewZoom;
        std::function<std::vector<int>()> previewZooms;
        std::function<void(int steps)> stepTimelineZoom;
        std::vector<Toggle> displayAids;
        std::function<void(int command)> play;
        std::function<std::string(Window::WindowClient& explorer)> explorerText;
    };

    DisplayMenu(Window::WindowMenu& bar, Window::PanelLayout& panels, Seams seams);
    void createMenu() override;

private:
    Window::WindowMenu& bar_;
    Window::PanelLayout& panels_;
    Seams seams_;
};

// Whether the panel is a media explorer (its id begins with "Window.explorer").
bool isExplorerPanel(const Window::WindowClient& panel);
// Shows a hidden panel (docked back into its area first) or hides a shown one, then lays out.
void togglePanel(Window::PanelLayout& layout, Window::WindowClient& panel);
// The preview zoom one step in (×1.1) or out (×0.9) from the zoom, or from the fit zoom when it is
// 0: single precision, halves away from zero, kept to 10 .. 4000.
int stepPreviewZoom(int zoom, int fitZoom, bool in);
// The item text of a "PreviewZoom" value: "WindowSize" for 0, else "<n>%".
std::string previewZoomText(int zoom);

} // namespace Menu
