#pragma once
// The one main window and what hangs on it: the GTK window with its menu bar and the drawing
// area over the client area, the backing surface that panels draw into, the footer, the table
// of waitable handles served by the main loop, the input lock and the persisted placement of
// the window. Main thread only; reached through WindowService::get() while exists().
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"
#include "ui/window/bitmap_set.h"
#include "ui/window/brush_set.h"
#include "ui/window/footer.h"
#include "ui/window/handle_table.h"
#include "ui/window/panel_layout.h"
#include "ui/window/window_client.h"
#include "ui/window/window_mouse.h"
#include "ui/window/window_render_target.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef union _GdkEvent GdkEvent;

namespace Setting {
class SettingService;
}

namespace Window {

class DropTarget;
class GdkInput;

// The config group "Window" of the main ini.
struct WindowConfig {
    int x = 0;
    int y = 0;
    int w = 1280;
    int h = 720;
    int zoom = 0; // 1 while the window is maximised
};

// A panel's place as the separators and borders need it.
struct PanelFrame {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool dragged = false; // in the list of panels a separator drag moves
};

// The separators right of and below each panel (where they stay inside the layout) and the
// panel borders, the dragged ones in the focus colour.
void drawSeparatorsAndBorders(WindowRenderTarget& target, const std::vector<PanelFrame>& panels, BrushSet& brushes,
                              int separatorSize, int layoutWidth, int layoutHeight, bool dragging);

// The window is itself the input object of depth 0 over the whole client area (the separators
// between panels take their mouse input through it), and the host of the panels and their layout.
class WindowService : public WindowMouse, public PanelLayout {
public:
    static constexpr const char* title = "Lumora Pelvan2";
    static constexpr const char* mainWindowRole = "main"; // WM_WINDOW_ROLE
    static constexpr int minimumWidth = 256;
    static constexpr int minimumHeight = 256;

    // Sees each input event of the main window while input is disabled (key, pointer, scroll and
    // the close request as a GDK_DELETE event), so that the owner of the lock can act on Escape
    // or a close request; the event is dropped afterwards whatever it answers.
    using InputFilter = std::function<bool(GdkEvent* event)>;

    // Loads the group "Window" from the main ini, creates the window from the stored placement
    // and shows it (maximised when stored so). Needs the setting service, the mouse service and an
    // open display; the mouse service gets the window's input from then on.
    WindowService();
    // Destroys the window, then writes the group "Window" into the main ini.
    ~WindowService() override;
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    // Runs the main loop until the window is gone. What a callback threw inside the loop ends
    // the loop and is rethrown here.
    void processMessage();

    // The table of waitable handles (see HandleTable for descriptors, timers and events).
    HandleTable& handles() { return handles_; }

    // The process-wide service. Callbacks that may run without one ask exists() first.
    static WindowService& acquire() { return System::Service<WindowService>::acquire(); }
    static void release() { System::Service<WindowService>::release(); }
    static bool exists() { return System::Service<WindowService>::exists(); }
    static WindowService& get() { return System::Service<WindowService>::get(); }

    // Either text may be null (left unchanged); redraws the footer only when something changed.
    void setFooterText(const std::string* left, const std::string* right);
    // Translates the text, appends the detail, sets the wait cursor while busy and redraws.
    void setFooterProgress(std::string_view text, const std::string* detail, float progress);
    const FooterState& footer() const { return footer_; }

    // The main window's title bar text (the project's file name, or the program title).
    void setTitle(const std::string& text);
    std::string currentTitle() const;

    void updateLayout() override;
    // Lets the window system show the window as it is now (pending events are handled), so that
    // the window and its footer are visible while the program is still being built.
    void updateWindow();
    void paint();
    void resize(int width, int height);
    // The start's first layout: the stored layout clamped, each shown panel placed and redrawn
    // only when that moved it, then the background (no panel shown), separators and borders.
    void firstLayout();
    int layoutWidth() const override { return layoutWidth_; }
    int layoutHeight() const override { return layoutHeight_; }
    int separatorSize() const override { return style_.separatorSize; }
    Media::WindowDrawState* panelDrawState() override { return target_.drawState(); }

    void setInputEnabled(bool enabled, InputFilter filter = {});
    bool inputEnabled() const { return inputEnabled_; }

    // Asked before the window closes on a close request; false keeps it open. Empty: close.
    void setCloseConfirmation(std::function<bool()> confirm) { confirmClose_ = std::move(confirm); }
    // A close request, as from the title bar: ignored while input is disabled, then confirmed.
    void requestClose();
    // Ends the program in order without asking (a termination signal): the loop returns.
    void endProgram();
    bool windowDestroyed() const { return window_ == nullptr; }

    // Hands an error from a GTK callback to the loop, which ends and rethrows it.
    void raiseLoopError(std::exception_ptr error);

    GtkWindow* window() const;
    GtkWidget* menuBar() const { return menuBar_; }
    // Shows the cursor that fits the window's state (busy or not) again.
    void refreshCursor() { updateCursor(); }
    GtkWidget* drawingArea() const { return drawingArea_; }
    // Files dragged onto the drawing area (detached once the window is gone).
    DropTarget* dropTarget() const { return dropTarget_.get(); }
    WindowRenderTarget& renderTarget() { return target_; }
    const WindowConfig& config() const { return config_; }
    const FooterStyle& style() const { return style_; }
    // The shared brushes of the panels and controls (the indices of BrushSet::table()).
    BrushSet& brushes() { return brushes_; }
    // The shared button pictures (the resources of BitmapSet::resourceIds()).
    BitmapSet& bitmaps() { return bitmaps_; }

    // A separator under the pointer shows the resize cursor; a press on one that can be dragged
    // starts the drag; moves drag it; the end of the drag lets the panels go.
    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procCaptureEnd() override;

protected:
    void redrawLayout() override;

private:
    friend struct WindowSignals;
    void drawFooter();
    void drawBackground();
    std::vector<PanelFrame> visiblePanels() const;
    void drawSeparators();
    void updateCursor();
    void onDestroyed();
    void onConfigure();
    void onWindowState(unsigned newState);
    bool filterInput(GdkEvent* event);

    WindowConfig config_;
    Setting::MainIniReference mainIni_;
    System::Config configGroup_{"Window"}; // after the variables and the main ini it saves into
    FooterStyle style_; // sizes and font; colours come from the brushes
    BrushSet brushes_; // checks every colour at the start; outlives the surface it draws on
    BitmapSet bitmaps_; // goes before the brushes
    WindowRenderTarget target_;
    FooterState footer_;
    HandleTable handles_;
    GtkWidget* window_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    GtkWidget* drawingArea_ = nullptr;
    int layoutWidth_ = 0;
    int layoutHeight_ = 0;
    bool inputEnabled_ = true;
    InputFilter inputFilter_;
    std::function<bool()> confirmClose_;
    std::exception_ptr loopError_;
    bool looping_ = false;
    Media::PixelRect clientArea_; // the mouse rectangle
    std::unique_ptr<GdkInput> input_;
    std::unique_ptr<DropTarget> dropTarget_;
};

// The main window's brush of that index, or none while there is no main window (controls
// painted before the window exists or after it went).
cairo_pattern_t* styleBrush(std::size_t index);

} // namespace Window
