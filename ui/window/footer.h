#pragma once
// The strip along the bottom of the main window: a left and a right text, or while the program
// is busy a busy text over a progress bar. The state and the arithmetic of its placement are
// kept apart from the drawing, so that both can be checked without a display.
#include "ui/window/window_render_target.h"

namespace Setting {
class SettingService;
}

#include <string>
#include <string_view>

namespace Window {

struct TextSize {
    double width = 0;
    double height = 0;
};

// Where everything of the footer goes, in window pixels.
struct FooterGeometry {
    int areaLeft = 0;
    int areaTop = 0;
    int areaRight = 0;
    int areaBottom = 0;
    int margin = 0; // a third of the footer height
    int progressWidth = 0; // the filled part of the bar; 0 when not busy or no progress
    int rightX = 0; // the right text, relative to the area
    double rightY = 0;
    int leftClipRight = 0; // the left text is clipped to (areaLeft, areaTop)-(leftClipRight, areaBottom)
    int leftX = 0;
    double leftY = 0;

    int areaWidth() const { return areaRight - areaLeft; }
    int areaHeight() const { return areaBottom - areaTop; }
};

// The layout size (LW, LH) is the one the window computes from its client size: LW = width +
// S - 2 and LH = height + S - F, which puts the strip of height F along the bottom. The right
// text wins when the two texts would overlap.
FooterGeometry computeFooterGeometry(int layoutWidth, int layoutHeight, int separatorSize, int footerHeight,
                                     TextSize leftText, TextSize rightText, bool busy, double progress);

// The texts and progress of the footer, with the rules for when it must be redrawn.
class FooterState {
public:
    enum class Change {
        None, // nothing to redraw
        Redraw, // the footer must be redrawn
        BusyChanged // redrawn, and the busy text came or went or changed (the cursor follows)
    };

    // Stores each given text that differs; true when something changed.
    bool setText(const std::string* left, const std::string* right);
    // `text` is already translated; the detail, when given, follows after one blank.
    Change setProgress(std::string_view text, const std::string* detail, float progress);

    const std::string& leftText() const { return left_; }
    const std::string& rightText() const { return right_; }
    const std::string& busyText() const { return busy_; }
    float progress() const { return progress_; }
    bool busy() const { return !busy_.empty(); }
    // The busy text while busy, else the left text.
    const std::string& leftHandText() const { return busy_.empty() ? left_ : busy_; }

private:
    std::string left_;
    std::string right_;
    std::string busy_;
    float progress_ = 0;
};

class BrushSet;

// The sizes and the font the window and its footer are laid out with; the colours are brushes of
// the brush set.
struct FooterStyle {
    int separatorSize = 5;
    int footerHeight = 24;
    std::string font; // a Pango font description
};

// The style document's sizes and footer font.
FooterStyle loadFooterStyle(Setting::SettingService& settings);

// Draws the footer for the layout size into the target (opens its own draw).
FooterGeometry drawFooter(WindowRenderTarget& target, const FooterState& state, const FooterStyle& style,
                          BrushSet& brushes, int layoutWidth, int layoutHeight);

} // namespace Window
