#pragma once
// The mouse service's window system for the main window's drawing area: GDK events become input
// records for the dispatcher, and what the dispatcher asks (cursors, the pointer, the input
// method, rest notices) is done with GDK. Windows' hover tracking becomes a timer of our own.
#include "ui/window/window_mouse_service.h"

#include <map>
#include <set>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;
typedef struct _GdkCursor GdkCursor;
typedef union _GdkEvent GdkEvent;

namespace Window {

class GdkInput : public InputPlatform {
public:
    static constexpr int hoverTime = 400; // ms the pointer rests before procToolTip

    // Connects to the drawing area's input signals and becomes the service's platform.
    GdkInput(WindowMouseService& service, GtkWidget* drawingArea);
    ~GdkInput() override;
    GdkInput(const GdkInput&) = delete;
    GdkInput& operator=(const GdkInput&) = delete;

    // The drawing area is gone (the window was destroyed): nothing more is asked of it.
    void detach();
    // Turns one GDK event of the drawing area into records and dispatches them; true when taken.
    bool handleEvent(GdkEvent* event);

    std::int64_t tickCount() override;
    bool nextKeyDownIs(unsigned key) override;
    void trackMouse(bool track) override;
    void setKeyboardFocus() override;
    ScreenPoint pointerPosition() override;
    void warpPointer(ScreenPoint point) override;
    std::optional<PickedColour> screenPixel(ScreenPoint point) override;
    void applyCursor(const MouseCursor& cursor) override;
    void associateInputMethod(bool associate) override;
    void setInputMethodArea(int x, int y, int width, int height) override;
    bool isKeyDown(unsigned key) override;
    bool isForeground() override;
    void bringToForeground() override;

private:
    friend struct GdkInputSignals;
    bool dispatch(const InputMessage& message);
    bool keyPress(GdkEvent* event);
    void restartHoverTimer();
    void stopHoverTimer();
    void hoverElapsed();
    void commit(const char* text);
    GdkCursor* cursorFor(const MouseCursor& cursor);

    WindowMouseService& service_;
    GtkWidget* area_;
    GtkIMContext* inputMethod_ = nullptr;
    std::map<const MouseCursor*, GdkCursor*> cursors_;
    std::set<unsigned> keysDown_;
    unsigned hoverTimer_ = 0;
    bool hoverArmed_ = false;
    bool shadowed_ = false; // a menu or a modal window holds the input
    double smoothScroll_ = 0; // smooth deltas not yet making a whole notch, in units of 120
    int lastX_ = 0;
    int lastY_ = 0;
    int lastScreenX_ = 0;
    int lastScreenY_ = 0;
};

} // namespace Window
