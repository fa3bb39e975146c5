/*
 * Records mouse, keyboard, focus and drop callbacks as text, so that a test can compare the exact
 * calls and their order. Several probes can write into one vector, where the name before the dot
 * tells them apart. A handler notes its call first and then runs its hook if one is set, so
 * whatever the hook causes is logged after the call that caused it. Answers to drag keys and drops
 * come from public fields that a test can change at any time.
 */
#pragma once
// A WindowMouse that writes every call it gets into a shared log ("name.call args"), with hooks
// for the tests that need a handler to act.
#include "ui/window/window_mouse.h"

#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

class MouseProbe : public Window::WindowMouse {
public:
    // The log is held by reference and must outlive the probe. The base gets the address of area_,
    // not a copy.
    MouseProbe(std::vector<std::string>& log, std::string name, Media::PixelRect area, int depth)
        : WindowMouse(&area_, depth), area_(area), log_(log), name_(std::move(name)) {}

    void procHover(int x, int y) override { note("hover", x, y); }
    void procDrag(int x, int y) override { note("drag", x, y); }
    void procDragCancel() override { note("dragCancel"); }
    bool procDragKey(unsigned key) override {
        note("dragKey", static_cast<int>(key));
        return dragKeyAnswer;
    }
    void procKeyRelease() override { note("keyRelease"); }
    void procLeftDown(int x, int y) override {
        note("leftDown", x, y);
        if (onLeftDown) onLeftDown(x, y);
    }
    void procLeftUp(int x, int y) override {
        note("leftUp", x, y);
        if (onLeftUp) onLeftUp(x, y);
    }
    void procRightDown(int x, int y) override {
        note("rightDown", x, y);
        if (onRightDown) onRightDown(x, y);
    }
    void procRightUp(int x, int y) override {
        note("rightUp", x, y);
        if (onRightUp) onRightUp(x, y);
    }
    void procEnter() override { note("enter"); }
    void procLeave() override { note("leave"); }
    void procCaptureEnd() override { note("captureEnd"); }
    void procWheel(int x, int y, int delta) override {
        note("wheel", x, y, delta);
        if (onWheel) onWheel(delta);
    }
    // Every key counts as handled here and in procChar, unlike procDragKey, whose answer the test
    // sets. Keys and characters are logged as decimal numbers, so 'a' in procChar reads "char 97".
    bool procKeyDown(unsigned key) override {
        note("keyDown", static_cast<int>(key));
        return true;
    }
    bool procChar(char16_t character) override {
        note("char", static_cast<int>(character));
        return true;
    }
    void procFocusLost(Window::WindowMouse*) override { note("focusLost"); }
    void procContextMenu(int x, int y) override {
        note("contextMenu", x, y);
        if (onContextMenu) onContextMenu();
    }
    // A null colour is logged as "colorPick none", so a pick without a result stays distinct from
    // black, "colorPick 0,0,0".
    void procColorPick(const Window::PickedColour* colour) override {
        if (colour)
            note("colorPick", colour->red, colour->green, colour->blue);
        else
            note("colorPick none");
    }
    void procToolTip() override { note("toolTip"); }
    bool procDropOver(int x, int y, Window::DropRecord& record) override {
        note("dropOver", x, y);
        // The files are copied so that a test can check them after the call; a later drop callback
        // with a record replaces them.
        droppedFiles = record.files;
        return acceptDrop;
    }
    bool procDrop(int x, int y, Window::DropRecord& record) override {
        note("drop", x, y);
        droppedFiles = record.files;
        return acceptDrop;
    }
    void procDropLeave() override { note("dropLeave"); }
    void procDropRefused(int x, int y, Window::DropRecord& record) override {
        note("dropRefused", x, y);
        droppedFiles = record.files;
    }

    Media::PixelRect area_;
    bool dragKeyAnswer = false;
    bool acceptDrop = true;
    std::vector<std::string> droppedFiles; // as the last drop record held them
    std::function<void(int, int)> onLeftDown;
    std::function<void(int, int)> onLeftUp;
    std::function<void(int, int)> onRightDown;
    std::function<void(int, int)> onRightUp;
    std::function<void()> onContextMenu;
    std::function<void(int)> onWheel;

private:
    // Joins the numbers with commas and puts one space before them: for a probe named "a",
    // note("wheel", 5, 6, -120) gives "a.wheel 5,6,-120". Without numbers there is no trailing
    // space, as in "a.enter".
    template <typename... Ints>
    void note(const std::string& call, Ints... values) {
        std::string entry = name_ + "." + call;
        std::string arguments;
        ((arguments += (arguments.empty() ? "" : ",") + std::to_string(values)), ...);
        log_.push_back(arguments.empty() ? entry : entry + " " + arguments);
    }

    std::vector<std::string>& log_;
    std::string name_;
};

} // namespace TestSupport
