// Draws the program's own pictures (the 32 x 32 button pictures and the window icon) and writes
// them as <id>.png into the folder given, normally resources/pictures/. The PNG files are kept in
// the repository; run this again after changing a drawing:
//     build/bin/draw_pictures resources/pictures
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Colour {
    double red, green, blue;
};

constexpr Colour white{0.92, 0.92, 0.92};
constexpr Colour grey{0.5, 0.5, 0.5};
constexpr Colour green{0.3, 0.85, 0.35};
constexpr Colour dark{0.1, 0.1, 0.1};

// Sets the colour for later fills and strokes; it stays until the next source is set.
void use(cairo_t* c, const Colour& colour, double alpha = 1) {
    cairo_set_source_rgba(c, colour.red, colour.green, colour.blue, alpha);
}

// Only adds the outline to the path; the caller fills or strokes it. r may be at most half the
// shorter side, and at exactly half the ends become half circles.
void roundedRectangle(cairo_t* c, double x, double y, double w, double h, double r) {
    // Without this, a line would run from the current point to the first arc.
    cairo_new_sub_path(c);
    // y grows downward, so -pi / 2 is up and the corners go clockwise from the top right.
    // cairo_arc draws the straight sides itself by joining each arc to the one before.
    cairo_arc(c, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(c, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(c, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(c, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(c);
}

// Adds a closed outline to the path and leaves painting to the caller.
void polygon(cairo_t* c, std::initializer_list<std::pair<double, double>> points) {
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first)
            cairo_move_to(c, x, y);
        else
            cairo_line_to(c, x, y);
        first = false;
    }
    cairo_close_path(c);
}

// The width lies half on each side of the radius: 8.5 with a width of 2.5 covers 7.25 to 9.75. The
// path must be empty on entry, or a line would join the circle to it. The line width stays changed
// afterwards.
void ring(cairo_t* c, double x, double y, double radius, double width) {
    cairo_set_line_width(c, width);
    cairo_arc(c, x, y, radius, 0, 2 * pi);
    cairo_stroke(c);
}

// Uses whatever colour, line width and cap are set.
void line(cairo_t* c, double x0, double y0, double x1, double y1) {
    cairo_move_to(c, x0, y0);
    cairo_line_to(c, x1, y1);
    cairo_stroke(c);
}

// A video camera: a body with a lens hood to its right.
void camera(cairo_t* c, const Colour& colour) {
    use(c, colour);
    roundedRectangle(c, 3, 9, 18, 14, 2.5);
    cairo_fill(c);
    polygon(c, {{22, 14}, {29, 10}, {29, 22}, {22, 18}});
    cairo_fill(c);
}

// An arrow pointing up; `down` turns it over.
void arrow(cairo_t* c, bool down) {
    if (down) {
        // Together these map y to 32 - y, so the tip at 4 lands at 28. The move has to come before
        // the flip.
        cairo_translate(c, 0, 32);
        cairo_scale(c, 1, -1);
    }
    use(c, white);
    polygon(c, {{16, 4}, {27, 16}, {20, 16}, {20, 28}, {12, 28}, {12, 16}, {5, 16}});
    cairo_fill(c);
}

void loop(cairo_t* c) {
    use(c, white);
    cairo_set_line_width(c, 3);
    // From 198 to 333 degrees, which is the upper half as y grows downward. The second arc is the
    // same turned by half a circle, and the gaps between them leave room for the heads.
    cairo_arc(c, 16, 16, 10, pi * 1.1, pi * 1.85);
    cairo_stroke(c);
    cairo_arc(c, 16, 16, 10, pi * 0.1, pi * 0.85);
    cairo_stroke(c);
    // Arrow heads at the clockwise ends of both arcs.
    for (double angle : {pi * 1.85, pi * 0.85}) {
        const double x = 16 + 10 * std::cos(angle), y = 16 + 10 * std::sin(angle);
        const double tx = -std::sin(angle), ty = std::cos(angle); // along the arc, clockwise
        const double nx = std::cos(angle), ny = std::sin(angle);
        // The tip lies 5 units ahead along the arc, and the base reaches 5 units to either side of
        // the line.
        polygon(c, {{x + 5 * tx, y + 5 * ty}, {x + 5 * nx, y + 5 * ny}, {x - 5 * nx, y - 5 * ny}});
        cairo_fill(c);
    }
}

void loudspeaker(cairo_t* c) {
    use(c, white);
    polygon(c, {{4, 12}, {10, 12}, {17, 5}, {17, 27}, {10, 20}, {4, 20}});
    cairo_fill(c);
    cairo_set_line_width(c, 2);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    // Sound waves: quarter circles around the middle of the cone's mouth, 45 degrees up and down.
    cairo_arc(c, 17, 16, 5, -pi / 4, pi / 4);
    cairo_stroke(c);
    cairo_arc(c, 17, 16, 10, -pi / 4, pi / 4);
    cairo_stroke(c);
}

void magnifier(cairo_t* c) {
    use(c, white);
    ring(c, 13, 13, 8.5, 2.5);
    cairo_set_line_width(c, 4.5);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    // Starts about 9.2 from the lens centre, inside the ring's band of 7.25 to 9.75, so no gap
    // shows between them.
    line(c, 19.5, 19.5, 27, 27);
    cairo_set_line_width(c, 2.5);
    // Flat ends keep the plus at its exact length, clear of the ring.
    cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
    line(c, 8.5, 13, 17.5, 13);
    line(c, 13, 8.5, 13, 17.5);
}

// A padlock; an open one has its shackle raised and swung off the right post.
void padlock(cairo_t* c, bool open, const Colour& colour) {
    use(c, colour);
    roundedRectangle(c, 6, 14, 20, 15, 2);
    cairo_fill(c);
    cairo_set_line_width(c, 3);
    const double lift = open ? 5 : 0;
    cairo_move_to(c, 10.5, 14);
    cairo_line_to(c, 10.5, 10 - lift);
    cairo_arc(c, 16, 10 - lift, 5.5, pi, 2 * pi);
    // Closed, the right post reaches the body's top at 14. Open, it ends at 8, leaving a gap of 6
    // below it.
    cairo_line_to(c, 21.5, open ? 8 : 14);
    cairo_stroke(c);
    // The keyhole.
    cairo_set_source_rgba(c, 0, 0, 0, 0);
    // Erases to full transparency whatever the colour, so the keyhole shows what lies behind the
    // picture.
    cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
    cairo_arc(c, 16, 20, 2, 0, 2 * pi);
    cairo_fill(c);
    cairo_rectangle(c, 15, 20, 2, 5);
    cairo_fill(c);
    // Back to normal painting, or anything drawn later would erase too.
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
}

// Scissors inside a dotted frame: the clipping of an object by the one above it.
void clipping(cairo_t* c, const Colour& colour) {
    use(c, colour);
    cairo_set_line_width(c, 1.5);
    const double dashes[] = {2, 2};
    cairo_set_dash(c, dashes, 2, 0);
    cairo_rectangle(c, 2.75, 2.75, 26.5, 26.5);
    cairo_stroke(c);
    // Ends the dashes; the rings and blades are solid.
    cairo_set_dash(c, nullptr, 0, 0);
    ring(c, 11, 21.5, 3.5, 2);
    ring(c, 21, 21.5, 3.5, 2);
    cairo_set_line_width(c, 2.5);
    // Each blade starts on the edge of its ring and leans to the other side, so the two cross at x
    // 16.
    line(c, 13.5, 19, 22, 7);
    line(c, 18.5, 19, 10, 7);
}

// Two links of a chain, crossing at the middle.
void chainLink(cairo_t* c, const Colour& colour) {
    use(c, colour);
    cairo_set_line_width(c, 3);
    for (double offset : {-5.0, 5.0}) {
        // Each link starts from the plain grid; without the restore the second would be moved and
        // turned on top of the first.
        cairo_save(c);
        // Centres at (11, 21) and (21, 11), about 14.1 apart. The links are 17 long, so their ends
        // overlap.
        cairo_translate(c, 16 + offset, 16 - offset);
        cairo_rotate(c, -pi / 4);
        roundedRectangle(c, -8.5, -4.5, 17, 9, 4.5);
        cairo_stroke(c);
        cairo_restore(c);
    }
}

void filmStrip(cairo_t* c) {
    use(c, white);
    cairo_rectangle(c, 6, 2, 20, 28);
    cairo_fill(c);
    // The holes and the two frames are cut out of the white strip. They are gathered in one path
    // and erased by a single fill.
    cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
    for (int i = 0; i < 6; ++i) {
        // Six holes down each edge, from 3.5 in steps of 4.5; the last ends at 28.5, inside the
        // strip's end at 30.
        cairo_rectangle(c, 7.5, 3.5 + i * 4.5, 2.5, 2.5);
        cairo_rectangle(c, 22, 3.5 + i * 4.5, 2.5, 2.5);
    }
    cairo_rectangle(c, 12, 4, 8, 11);
    cairo_rectangle(c, 12, 17, 8, 11);
    cairo_fill(c);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
}

void landscape(cairo_t* c) {
    use(c, white);
    cairo_set_line_width(c, 2);
    cairo_rectangle(c, 3, 5, 26, 22);
    cairo_stroke(c);
    polygon(c, {{5, 25}, {13, 14}, {18, 20}, {21, 17}, {27, 25}});
    cairo_fill(c);
    cairo_arc(c, 22, 11, 2.5, 0, 2 * pi);
    cairo_fill(c);
}

void gear(cairo_t* c) {
    use(c, white);
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer circle, then two on the inner one.
        const double angle = (i - 0.5) * 2 * pi / (teeth * 4);
        const double radius = (i % 4 < 2) ? 14 : 10.5;
        const double x = 16 + radius * std::cos(angle), y = 16 + radius * std::sin(angle);
        if (i == 0)
            cairo_move_to(c, x, y);
        else
            cairo_line_to(c, x, y);
    }
    cairo_close_path(c);
    cairo_new_sub_path(c);
    // Runs against the direction of the outline. Under cairo's default winding rule the two cancel
    // out, which leaves the middle empty.
    cairo_arc_negative(c, 16, 16, 4.5, 2 * pi, 0);
    cairo_fill(c);
}

void star(cairo_t* c, double x, double y, double radius) {
    // The inner corners sit a quarter of the radius out on both axes: 2.5 for a radius of 10. A
    // larger share gives a fatter star.
    const double waist = radius * 0.25;
    polygon(c, {{x, y - radius},
                {x + waist, y - waist},
                {x + radius, y},
                {x + waist, y + waist},
                {x, y + radius},
                {x - waist, y + waist},
                {x - radius, y},
                {x - waist, y - waist}});
    cairo_fill(c);
}

void sparkles(cairo_t* c) {
    use(c, white);
    star(c, 12, 18, 10);
    star(c, 24, 8, 6);
    star(c, 25, 25, 4);
}

void letterT(cairo_t* c) {
    use(c, white);
    cairo_rectangle(c, 5, 4, 22, 5);
    // Overlaps the bar at the top. Both rectangles run the same way round, so the shared part
    // stays filled.
    cairo_rectangle(c, 13.5, 4, 5, 24);
    cairo_fill(c);
}

void pipette(cairo_t* c) {
    use(c, white);
    // Moves the origin to the middle and turns the grid by 45 degrees, so the parts below can be
    // drawn upright. The tip at (0, 13.5) lands near (6.5, 25.5). Nothing is undone, as main gives
    // each picture its own context.
    cairo_translate(c, 16, 16);
    cairo_rotate(c, pi / 4);
    // Bulb at the top, the collar, then the glass tube narrowing to the tip at the bottom left.
    roundedRectangle(c, -4, -15, 8, 9, 3.5);
    cairo_fill(c);
    cairo_rectangle(c, -5.5, -6.5, 11, 3);
    cairo_fill(c);
    cairo_set_line_width(c, 1.5);
    polygon(c, {{-2.5, -3.5}, {2.5, -3.5}, {2.5, 9}, {0.75, 13.5}, {-0.75, 13.5}, {-2.5, 9}});
    cairo_stroke(c);
}

void clock(cairo_t* c) {
    use(c, white);
    ring(c, 16, 16, 12.5, 2.5);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    line(c, 16, 16, 16, 7.5);
    line(c, 16, 16, 22, 19);
    for (int i = 0; i < 12; ++i) {
        const double angle = i * pi / 6;
        // Hour dots at 30 degree steps, 10 from the centre and so inside the ring, whose inner
        // edge is at 11.25.
        cairo_arc(c, 16 + 10 * std::cos(angle), 16 + 10 * std::sin(angle), 0.6, 0, 2 * pi);
        cairo_fill(c);
    }
}

// Red, green and blue circles, mixed where they overlap as light does.
void colourCircles(cairo_t* c) {
    // Sums the channels instead of covering: red and green give yellow, and all three give white
    // in the middle.
    cairo_set_operator(c, CAIRO_OPERATOR_ADD);
    const Colour colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double centres[][2] = {{16, 10.5}, {10.5, 20}, {21.5, 20}};
    for (int i = 0; i < 3; ++i) {
        use(c, colours[i]);
        cairo_arc(c, centres[i][0], centres[i][1], 8.5, 0, 2 * pi);
        cairo_fill(c);
    }
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
}

// The window icon: a frame of film with a play mark, on a rounded tile.
void windowIcon(cairo_t* c) {
    // Must come first, so that every coordinate below, the gradient's included, is in grid units.
    cairo_scale(c, 2, 2); // drawn on the same 32-unit grid, at 64 x 64 pixels
    cairo_pattern_t* tile = cairo_pattern_create_linear(0, 0, 0, 32);
    cairo_pattern_add_color_stop_rgb(tile, 0, 0.25, 0.45, 0.85);
    cairo_pattern_add_color_stop_rgb(tile, 1, 0.45, 0.2, 0.65);
    cairo_set_source(c, tile);
    roundedRectangle(c, 1, 1, 30, 30, 6);
    cairo_fill(c);
    // The context holds its own reference to the pattern, so this only gives up ours.
    cairo_pattern_destroy(tile);
    // The film holes are a see-through dark tint over the tile, not cut out as in filmStrip.
    use(c, dark, 0.35);
    for (int i = 0; i < 5; ++i) {
        cairo_rectangle(c, 4.5 + i * 5, 3.5, 3, 3);
        cairo_rectangle(c, 4.5 + i * 5, 25.5, 3, 3);
    }
    cairo_fill(c);
    use(c, white);
    polygon(c, {{12, 9.5}, {12, 22.5}, {23, 16}});
    cairo_fill(c);
}

// One output file: id becomes its name and size its width and height in pixels. size has to fit
// what draw covers: 32 for the plain grid, 64 for windowIcon, which doubles it.
struct Picture {
    int id;
    int size;
    std::function<void(cairo_t*)> draw;
};

// One row for each file written. Ids must differ, or a later picture replaces an earlier one. Some
// drawings appear twice or more, in other colours or positions.
const Picture pictures[] = {
    {107, 64, windowIcon},
    {133, 32, [](cairo_t* c) { arrow(c, false); }},
    {134, 32, [](cairo_t* c) { arrow(c, true); }},
    {136, 32, [](cairo_t* c) { camera(c, green); }},
    {137, 32, [](cairo_t* c) { camera(c, grey); }},
    {138, 32, [](cairo_t* c) { camera(c, white); }},
    {141, 32, loop},
    {142, 32, loudspeaker},
    {144, 32, [](cairo_t* c) { padlock(c, false, white); }},
    {145, 32, [](cairo_t* c) { padlock(c, true, grey); }},
    {147, 32, [](cairo_t* c) { clipping(c, white); }},
    {148, 32, [](cairo_t* c) { clipping(c, grey); }},
    {149, 32, magnifier},
    {150, 32, filmStrip},
    {151, 32, landscape},
    {152, 32, [](cairo_t* c) { chainLink(c, white); }},
    {153, 32, [](cairo_t* c) { chainLink(c, grey); }},
    {154, 32, gear},
    {155, 32, sparkles},
    {156, 32, letterT},
    {157, 32, pipette},
    {159, 32, clock},
    {160, 32, colourCircles},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        // Exit code 2 is for wrong usage; 1 below is for a picture that could not be written.
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const Picture& picture : pictures) {
        // A new ARGB surface is fully transparent, so whatever a drawing leaves out stays
        // see-through. A failed creation needs no check here: cairo returns an inert surface, and
        // writing it reports the error.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.size, picture.size);
        cairo_t* context = cairo_create(surface);
        picture.draw(context);
        cairo_destroy(context);
        const std::string path = folder + "/" + std::to_string(picture.id) + ".png";
        // Does not create the folder; a missing one ends in the error below.
        const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), cairo_status_to_string(status));
            // Stops at the first failure; the pictures written before it stay in the folder.
            return 1;
        }
    }
    return 0;
}
