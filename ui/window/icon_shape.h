#pragma once
// The vector icons of the panels' icon buttons. An icon is drawn in its own unit square (x across,
// y down, 0 to 1) from up to three shapes: a filled triangle, a filled rectangle and a list of
// lines whose stroke width is a fraction of the button's height.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace Window {

struct IconPoint {
    double x = 0, y = 0;
};

struct IconLine {
    IconPoint from, to; // equal ends draw a dot
    double width = 0; // a fraction of the height
};

struct IconRectangle {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct IconShape {
    std::optional<std::array<IconPoint, 3>> triangle;
    std::optional<IconRectangle> rectangle;
    std::vector<IconLine> lines;
};

enum class Icon {
    BarAndLeftArrow,
    RightArrowAndBar,
    DoubleLeft,
    DoubleRight,
    Play,
    Pause,
    Stop,
    StepBack,
    StepForward,
    Down,
    Up,
    Left,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    Folder,
    Cross,
    List,
    Plus,
    MinusWide,
    PlusWide,
};
inline constexpr std::size_t iconCount = 21;

const IconShape& iconShape(Icon icon);

// Fills the triangle and the rectangle and strokes the lines (round caps) with the brush, the unit
// square stretched over (left, top)-(right, bottom).
void drawIcon(cairo_t* context, const IconShape& shape, double left, double top, double right, double bottom,
              cairo_pattern_t* brush);

} // namespace Window
