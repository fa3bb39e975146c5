/*
 * Holds the icons as geometry in a unit square and paints them with cairo. A table built on first
 * use gives the shape for an icon, and the drawing function stretches that shape over the button's
 * rectangle. Colour comes only from the caller's brush, so one shape serves every button state.
 */
#include "ui/window/icon_shape.h"

#include <cairo.h>

namespace Window {

namespace {

using Triangle = std::array<IconPoint, 3>;

// Lines of one width.
std::vector<IconLine> lines(double width, std::initializer_list<std::array<double, 4>> ends) {
    // Each array of four is one line: x and y of its start, then x and y of its end.
    std::vector<IconLine> made;
    for (const auto& e : ends) made.push_back({{e[0], e[1]}, {e[2], e[3]}, width});
    return made;
}

// The list icon mixes two widths, which one call of the helper above cannot give: three strokes of
// 0.1 from x 0.4 to 0.8, then a dot of 0.175 at x 0.2 beside each of them.
std::vector<IconLine> listLines() {
    std::vector<IconLine> made = lines(0.1, {{0.4, 0.2, 0.8, 0.2}, {0.4, 0.5, 0.8, 0.5}, {0.4, 0.8, 0.8, 0.8}});
    for (double y : {0.2, 0.5, 0.8}) made.push_back({{0.2, y}, {0.2, y}, 0.175});
    return made;
}

const std::array<IconShape, iconCount>& shapes() {
    // Entries are found by position, so their order must match the Icon enumerators; a new icon
    // needs its entry at the same place in both and a larger iconCount. With too few entries the
    // rest would be empty shapes that draw nothing.
    static const std::array<IconShape, iconCount> table{{
        // bar and left arrow
        {Triangle{{{0.25, 0.5}, {0.55, 0.2}, {0.55, 0.8}}}, std::nullopt,
         lines(0.1, {{0.5, 0.5, 0.82, 0.5}, {0.22, 0.22, 0.22, 0.78}})},
        // right arrow and bar
        {Triangle{{{0.75, 0.5}, {0.45, 0.2}, {0.45, 0.8}}}, std::nullopt,
         lines(0.1, {{0.18, 0.5, 0.5, 0.5}, {0.78, 0.22, 0.78, 0.78}})},
        // double left
        {std::nullopt, std::nullopt,
         lines(0.1, {{0.5, 0.25, 0.25, 0.5}, {0.25, 0.5, 0.5, 0.75}, {0.75, 0.25, 0.5, 0.5}, {0.5, 0.5, 0.75, 0.75}})},
        // double right
        {std::nullopt, std::nullopt,
         lines(0.1, {{0.25, 0.25, 0.5, 0.5}, {0.5, 0.5, 0.25, 0.75}, {0.5, 0.25, 0.75, 0.5}, {0.75, 0.5, 0.5, 0.75}})},
        // play
        {Triangle{{{0.3, 0.2}, {0.3, 0.8}, {0.75, 0.5}}}, std::nullopt, {}},
        // pause
        {std::nullopt, std::nullopt, lines(0.1, {{0.35, 0.28, 0.35, 0.72}, {0.65, 0.28, 0.65, 0.72}})},
        // stop
        {std::nullopt, IconRectangle{0.25, 0.25, 0.75, 0.75}, {}},
        // step back
        {Triangle{{{0.6, 0.2}, {0.6, 0.8}, {0.2, 0.5}}}, IconRectangle{0.7, 0.2, 0.8, 0.8}, {}},
        // step forward
        {Triangle{{{0.4, 0.2}, {0.4, 0.8}, {0.8, 0.5}}}, IconRectangle{0.2, 0.2, 0.3, 0.8}, {}},
        // down
        {Triangle{{{0.2, 0.3}, {0.8, 0.3}, {0.5, 0.75}}}, std::nullopt, {}},
        // up
        {Triangle{{{0.2, 0.7}, {0.8, 0.7}, {0.5, 0.25}}}, std::nullopt, {}},
        // left
        {Triangle{{{0.7, 0.2}, {0.7, 0.8}, {0.25, 0.5}}}, std::nullopt, {}},
        // arrow left
        {std::nullopt, std::nullopt,
         lines(0.1, {{0.25, 0.5, 0.75, 0.5}, {0.25, 0.5, 0.45, 0.3}, {0.25, 0.5, 0.45, 0.7}})},
        // arrow right
        {std::nullopt, std::nullopt,
         lines(0.1, {{0.25, 0.5, 0.75, 0.5}, {0.75, 0.5, 0.55, 0.3}, {0.75, 0.5, 0.55, 0.7}})},
        // arrow up
        {std::nullopt, std::nullopt,
         lines(0.1, {{0.5, 0.25, 0.5, 0.75}, {0.5, 0.25, 0.3, 0.45}, {0.5, 0.25, 0.7, 0.45}})},
        // folder
        {std::nullopt, std::nullopt,
         lines(0.1, {{0.18, 0.28, 0.4, 0.3},
                     {0.4, 0.28, 0.5, 0.38},
                     {0.5, 0.38, 0.82, 0.38},
                     {0.82, 0.38, 0.82, 0.72},
                     {0.18, 0.72, 0.82, 0.72},
                     {0.18, 0.28, 0.18, 0.72}})},
        // cross
        {std::nullopt, std::nullopt, lines(0.15, {{0.3, 0.3, 0.7, 0.7}, {0.3, 0.7, 0.7, 0.3}})},
        // list
        {std::nullopt, std::nullopt, listLines()},
        // plus
        {std::nullopt, std::nullopt, lines(0.1, {{0.5, 0.28, 0.5, 0.72}, {0.28, 0.5, 0.72, 0.5}})},
        // minus (wide)
        {std::nullopt, std::nullopt, lines(0.15, {{0.15, 0.5, 0.7, 0.5}})},
        // plus (wide)
        {std::nullopt, std::nullopt, lines(0.15, {{0.6, 0.32, 0.6, 0.68}, {0.28, 0.5, 0.92, 0.5}})},
    }};
    return table;
}

} // namespace

// The reference points into the static table and stays valid for later calls. A value outside the
// enumeration makes at() throw std::out_of_range.
const IconShape& iconShape(Icon icon) { return shapes().at(static_cast<std::size_t>(icon)); }

void drawIcon(cairo_t* context, const IconShape& shape, double left, double top, double right, double bottom,
              cairo_pattern_t* brush) {
    // Across and down scale separately: with left 10 and right 30, u = 0.25 lands at 10 + 0.25 *
    // 20 = 15. A button that is not square therefore stretches the icon.
    const double width = right - left, height = bottom - top;
    const auto x = [&](double u) { return left + u * width; };
    const auto y = [&](double v) { return top + v * height; };
    // The source, line cap and line width set below are undone by the restore at the end, so the
    // caller's settings survive.
    cairo_save(context);
    cairo_set_source(context, brush);
    if (shape.triangle) {
        const Triangle& t = *shape.triangle;
        cairo_move_to(context, x(t[0].x), y(t[0].y));
        cairo_line_to(context, x(t[1].x), y(t[1].y));
        cairo_line_to(context, x(t[2].x), y(t[2].y));
        cairo_close_path(context);
        // Filling also clears the path, so the triangle does not become part of the next shape.
        cairo_fill(context);
    }
    if (shape.rectangle) {
        const IconRectangle& r = *shape.rectangle;
        cairo_rectangle(context, x(r.left), y(r.top), (r.right - r.left) * width, (r.bottom - r.top) * height);
        cairo_fill(context);
    }
    // Round caps turn a line with equal ends into a dot.
    cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
    // The lines come last and so lie over the filled shapes; in the first two icons the arrow's
    // shaft overlaps its head this way.
    for (const IconLine& line : shape.lines) {
        // Thickness follows the height alone: 0.1 on a button 20 high gives 2 units, however wide
        // the button is.
        cairo_set_line_width(context, line.width * height);
        cairo_move_to(context, x(line.from.x), y(line.from.y));
        cairo_line_to(context, x(line.to.x), y(line.to.y));
        // Stroking line by line lets each keep its own width, as the list icon's dots and strokes
        // require.
        cairo_stroke(context);
    }
    cairo_restore(context);
}

} // namespace Window
