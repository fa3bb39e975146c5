#pragma once
// Dockable panels: a rectangle computed from the panel's layout fractions, which persist in the
// main ini under the panel's id ("Window." and its name), and the window's list of panels. A
// render-target panel draws into the main window's surface; every panel of the program is one.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "ui/window/window_mouse.h"

#include <string>
#include <vector>

namespace Window {

class BaseMenu;
class WindowClient;

// Where panels are laid out: the window service, or a stand-in in tests.
class PanelHost {
public:
    virtual ~PanelHost() = default;
    virtual int layoutWidth() const = 0;
    virtual int layoutHeight() const = 0;
    virtual int separatorSize() const = 0;
    virtual void addPanel(WindowClient& panel) = 0;
    virtual void removePanel(WindowClient& panel) = 0;
    // Lays the panels out again and redraws (after a panel moved or changed its area).
    virtual void updateLayout() {}
    // The draw state of the window's surface; null where there is none.
    virtual Media::WindowDrawState* panelDrawState() { return nullptr; }
};

// The rectangle a shown panel takes from its fractions in a layout of LW × LH with separators of
// size S (truncating conversions): x = int(LW × left) + 1, y = int(LH × top), and the width and
// height up to the far edge less S, never negative.
Media::PixelRect panelRect(float left, float top, float right, float bottom, int layoutWidth, int layoutHeight,
                           int separatorSize);

class WindowClient : public WindowMouse {
public:
    // What a panel gives its constructor: its place when nothing is stored.
    struct DefaultLayout {
        float left = 0;
        float top = 0;
        float right = 1;
        float bottom = 1;
        int area = 0; // 0 left, 1 right, 2 top, 3 bottom, 4 centre
        bool shown = true;
    };
    static constexpr Media::PixelRect hiddenRect{65536, 65536, 0, 0};

    // In the window service, which must exist.
    WindowClient(std::string title, const std::string& id, const DefaultLayout& layout);
    // In another host (tests).
    WindowClient(PanelHost& host, std::string title, const std::string& id, const DefaultLayout& layout);
    // Leaves the host's list and writes the layout into the main ini; a panel whose own
    // constructor failed writes it too.
    ~WindowClient() override;

    virtual void procPaint() = 0;
    virtual void procMove() {}
    // Stores hide = not show and re-places the panel without forcing.
    virtual void setVisible(bool show);
    // Appends the panel's window items: its area, moving it within the area, showing or hiding
    // it. Panels add their own items and call this.
    virtual void procWindowMenu(BaseMenu& menu);
    // The window items in a pop-up menu at the pointer.
    void procContextMenu(int x, int y) override;
    // Recomputes the rectangle; procMove (and, for a shown panel, procPaint) when it changed or
    // when forced.
    void updatePosition(bool force);
    bool isHidden() const { return hide != 0; }
    PanelHost& host() const { return *host_; }
    const std::string& id() const { return layoutGroup_.section(); }

    Media::PixelRect clientRect; // the mouse rectangle; all zero until the first placement
    std::string title;
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
    int area = 0;
    int hide = 0;
    int edgeIndex[2] = {0, 0}; // the moved edge and the far edge of a separator drag

private:
    PanelHost* host_;
    Setting::MainIniReference mainIni_;
    System::Config layoutGroup_; // after the variables it saves
};

// A panel that draws into the main window's surface.
class WindowClientRenderTarget : public WindowClient, public Media::RenderTarget {
public:
    WindowClientRenderTarget(std::string title, const std::string& id, const DefaultLayout& layout);
    WindowClientRenderTarget(PanelHost& host, std::string title, const std::string& id, const DefaultLayout& layout);
};

} // namespace Window
