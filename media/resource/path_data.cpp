/*
 * Stores shapes as lists of commands in a design box and replays them into a throwaway Cairo
 * context to get a path of the wanted size. createPathGeometry works out one mapping from box to
 * target, and each command maps its own points with it. Arcs and quadratic curves are converted to
 * forms Cairo has, starting from the current point the previous command left, so the order of
 * commands matters. createIconPaths builds the fixed set of shapes that other code picks by
 * position.
 */
#include "media/resource/path_data.h"

#include "foundation/exception.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Resource {
namespace {

constexpr const char* geometryPlace = "Resource::PathData::createPathGeometry";

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The signed angle from u to v.
double angleBetween(double ux, double uy, double vx, double vy) {
    // The cross and dot products share the factor |u||v|, so neither vector needs unit length.
    // From (1, 0) to (0, 1) the result is +90 degrees, in radians.
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// An arc given by its end points (SVG's form) as Cairo's arc around a centre. Radii too small to
// reach the end point grow until they just do.
void emitEndpointArc(cairo_t* sink, double x2, double y2, double rx, double ry, double rotation, bool largeArc,
                     bool sweep) {
    double x1 = 0, y1 = 0;
    cairo_get_current_point(sink, &x1, &y1);
    // Equal end points draw nothing, so a full circle takes two arcs.
    if (x1 == x2 && y1 == y2) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // Returning here also keeps the divisions by the radii below away from zero.
    if (rx == 0 || ry == 0) {
        cairo_line_to(sink, x2, y2);
        return;
    }
    const double phi = radians(rotation);
    const double c = std::cos(phi), s = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes on the next two lines.
    const double hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
    const double x1p = c * hx + s * hy;
    const double y1p = -s * hx + c * hy;
    // Above 1 the ellipse cannot span the chord. Radii of 0.2 with end points 0.6 apart give 0.09
    // / 0.04 = 2.25, so both radii grow by 1.5 to 0.3.
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double denominator = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After the radii have grown the numerator is 0 in theory, and rounding may leave it just
    // below; the max keeps the square root from giving NaN.
    double coefficient = std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses of these radii pass through both points, one centre on each side of the chord;
    // the flags choose the side.
    if (largeArc == sweep) coefficient = -coefficient;
    const double cxp = coefficient * rx * y1p / ry;
    const double cyp = -coefficient * ry * x1p / rx;
    const double cx = c * cxp - s * cyp + (x1 + x2) / 2;
    const double cy = s * cxp + c * cyp + (y1 + y2) / 2;
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double start = angleBetween(1, 0, ux, uy);
    double extent = angleBetween(ux, uy, vx, vy);
    // Brings the turn into the asked direction: clockwise, -90 degrees becomes 270.
    if (sweep && extent < 0) extent += 2 * std::numbers::pi;
    if (!sweep && extent > 0) extent -= 2 * std::numbers::pi;

    cairo_matrix_t saved;
    // Cairo transforms points as they are added, so the unit circle becomes the ellipse here, and
    // putting the matrix back afterwards leaves the arc in place while later commands see target
    // coordinates again.
    cairo_get_matrix(sink, &saved);
    cairo_translate(sink, cx, cy);
    cairo_rotate(sink, phi);
    cairo_scale(sink, rx, ry);
    // Angles grow clockwise on a screen whose y axis points down.
    if (sweep)
        cairo_arc(sink, 0, 0, 1, start, start + extent);
    else
        cairo_arc_negative(sink, 0, 0, 1, start, start + extent);
    cairo_set_matrix(sink, &saved);
}

// Move to (0, -1), then a line to (sin θ, -cos θ) for θ = step, 2 step, ... below 360 degrees.
std::shared_ptr<PathData> polygon(int step, float inscribedRatio) {
    // The box surrounds the circle through the corners, not the shape itself: a triangle's lower
    // corners lie at y = 0.5, leaving the bottom quarter empty.
    auto path = std::make_shared<PathData>(-1.0f, -1.0f, 2.0f, 2.0f, inscribedRatio);
    path->moveTo(0, -1);
    // Stops short of 360 because closePath draws the last side; a step of 72 adds four lines to
    // the start point, giving five corners.
    for (int angle = step; angle < 360; angle += step) {
        const double theta = radians(angle);
        path->lineTo(static_cast<float>(std::sin(theta)), static_cast<float>(-std::cos(theta)));
    }
    path->closePath();
    return path;
}

std::shared_ptr<PathData> star() {
    auto path = std::make_shared<PathData>(-1.0f, -1.0f, 2.0f, 2.0f, static_cast<float>(std::sin(radians(18))));
    // The star's sides lie on lines cos 72° = 0.309 from the centre, the same number as sin 18°
    // above. They meet at the inner corners, at 0.309 / 0.809 = 0.382.
    const double inner = std::cos(radians(72)) / std::cos(radians(36));
    path->moveTo(0, -1);
    for (int outer = 0; outer < 360; outer += 72) {
        if (outer != 0) {
            const double theta = radians(outer);
            path->lineTo(static_cast<float>(std::sin(theta)), static_cast<float>(-std::cos(theta)));
        }
        const double theta = radians(outer + 36);
        path->lineTo(static_cast<float>(inner * std::sin(theta)), static_cast<float>(-inner * std::cos(theta)));
    }
    path->closePath();
    return path;
}

} // namespace

void PathCommandMoveTo::emit(cairo_t* sink, const PathMapping& mapping) const {
    cairo_move_to(sink, mapping.mapX(x), mapping.mapY(y));
}

void PathCommandLineTo::emit(cairo_t* sink, const PathMapping& mapping) const {
    cairo_line_to(sink, mapping.mapX(x), mapping.mapY(y));
}

void PathCommandArcTo::emit(cairo_t* sink, const PathMapping& mapping) const {
    // Each radius scales with its own axis, which fits the rotation of 0 that the icon paths use:
    // the circle in a 200 x 100 target gets radii 100 and 50.
    emitEndpointArc(sink, mapping.mapX(x), mapping.mapY(y), radiusX * mapping.sx, radiusY * mapping.sy, rotation,
                    largeArc, sweep);
}

void PathCommandBezier2To::emit(cairo_t* sink, const PathMapping& mapping) const {
    double x0 = 0, y0 = 0;
    // The start point comes from the context and is already in target coordinates, so only the
    // control and end points are mapped.
    cairo_get_current_point(sink, &x0, &y0);
    const double cx = mapping.mapX(controlX), cy = mapping.mapY(controlY);
    const double x3 = mapping.mapX(x), y3 = mapping.mapY(y);
    // The cubic's control points lie two thirds of the way from each end towards the quadratic's.
    cairo_curve_to(sink, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x3 + 2.0 / 3.0 * (cx - x3),
                   y3 + 2.0 / 3.0 * (cy - y3), x3, y3);
}

void PathCommandClosePath::emit(cairo_t* sink, const PathMapping&) const { cairo_close_path(sink); }

void PathData::moveTo(float px, float py) { commands.push_back(std::make_unique<PathCommandMoveTo>(px, py)); }

void PathData::lineTo(float px, float py) { commands.push_back(std::make_unique<PathCommandLineTo>(px, py)); }

void PathData::arcTo(float radiusX, float radiusY, float rotation, bool largeArc, float px, float py) {
    commands.push_back(std::make_unique<PathCommandArcTo>(px, py, radiusX, radiusY, rotation, largeArc, true));
}

void PathData::bezier2To(float controlX, float controlY, float px, float py) {
    commands.push_back(std::make_unique<PathCommandBezier2To>(px, py, controlX, controlY));
}

void PathData::closePath() { commands.push_back(std::make_unique<PathCommandClosePath>()); }

Media::DrawObject<cairo_path_t> PathData::createPathGeometry(double left, double top, double targetWidth,
                                                             double targetHeight) const {
    // Paths are built in a context; a surface of no pixels is enough for that.
    Media::DrawObject<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 0, 0));
    cairo_t* sink = cairo_create(surface.get());
    // The context is a raw pointer, so a failing check destroys it before throwing; for that
    // reason the last check comes before the final cairo_destroy.
    const auto check = [&](const char* call, cairo_status_t status) {
        if (status == CAIRO_STATUS_SUCCESS) return;
        cairo_destroy(sink);
        throw System::buildLibraryErrorException(call, geometryPlace, status, cairo_status_to_string(status));
    };
    check("cairo_create", cairo_status(sink));
    PathMapping mapping;
    // Box -1 to 1 onto left 10 and width 180 gives sx = 90 and ox = 100, so x = -1 lands on 10 and
    // x = 1 on 190.
    mapping.sx = targetWidth / width;
    mapping.sy = targetHeight / height;
    mapping.ox = left - x * mapping.sx;
    mapping.oy = top - y * mapping.sy;
    for (const auto& command : commands) command->emit(sink, mapping);
    Media::DrawObject<cairo_path_t> path(cairo_copy_path(sink));
    // A Cairo context keeps its first error and the copied path reports it, so this check also
    // covers the commands emitted above.
    check("cairo_copy_path", path->status);
    cairo_destroy(sink);
    return path;
}

// The positions are fixed by their users: the figure table refers to 0 to 6 by number, so
// inserting a shape in between would change the figures after it.
std::vector<std::shared_ptr<const PathData>> createIconPaths() {
    std::vector<std::shared_ptr<const PathData>> paths;

    auto circle = std::make_shared<PathData>(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    circle->moveTo(1, 0.5f);
    circle->arcTo(0.5f, 0.5f, 0, true, 0, 0.5f);
    circle->arcTo(0.5f, 0.5f, 0, true, 1, 0.5f);
    circle->closePath();
    paths.push_back(circle);

    auto square = std::make_shared<PathData>(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    square->moveTo(0, 0);
    square->lineTo(1, 0);
    square->lineTo(1, 1);
    square->lineTo(0, 1);
    square->closePath();
    paths.push_back(square);

    paths.push_back(polygon(120, static_cast<float>(std::sin(radians(30)))));
    paths.push_back(polygon(72, static_cast<float>(std::sin(radians(54)))));
    paths.push_back(polygon(60, static_cast<float>(std::sin(radians(60)))));
    paths.push_back(star());

    auto heart = std::make_shared<PathData>(0.09f, 0.09f, 0.82f, 0.82f, 0.6666f);
    heart->moveTo(0.1f, 0.35f);
    // The end points are about 0.403 apart, slightly more than twice the radius, so
    // emitEndpointArc widens the radii to about 0.2016.
    heart->arcTo(0.2f, 0.2f, 0, false, 0.5f, 0.3f);
    heart->arcTo(0.2f, 0.2f, 0, false, 0.9f, 0.35f);
    heart->bezier2To(0.9f, 0.5f, 0.5f, 0.9f);
    heart->bezier2To(0.1f, 0.5f, 0.1f, 0.35f);
    heart->closePath();
    paths.push_back(heart);

    auto diamond = std::make_shared<PathData>(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    diamond->moveTo(0.5f, 0);
    diamond->lineTo(1, 0.5f);
    diamond->lineTo(0.5f, 1);
    diamond->lineTo(0, 0.5f);
    diamond->closePath();
    paths.push_back(diamond);
    return paths;
}

} // namespace Resource
