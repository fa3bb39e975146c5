#pragma once
// A vector shape in a design box: a list of path commands that becomes a Cairo path of any size.
// The shared draw resources hold eight of them, the icon paths: the built-in figures and the shape
// wipes are drawn from them.
#include "media/com_resource.h"

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace Resource {

// Takes a design-box point into the target: (x * sx + ox, y * sy + oy).
struct PathMapping {
    double sx = 1, sy = 1, ox = 0, oy = 0;
    double mapX(double x) const { return x * sx + ox; }
    double mapY(double y) const { return y * sy + oy; }
};

class PathCommand {
public:
    virtual ~PathCommand() = default;
    // Adds itself to the path being built in the context.
    virtual void emit(cairo_t* sink, const PathMapping& mapping) const = 0;
};

// Begins a filled figure at the point.
class PathCommandMoveTo : public PathCommand {
public:
    PathCommandMoveTo(float x, float y) : x(x), y(y) {}
    void emit(cairo_t* sink, const PathMapping& mapping) const override;
    float x, y;
};

class PathCommandLineTo : public PathCommand {
public:
    PathCommandLineTo(float x, float y) : x(x), y(y) {}
    void emit(cairo_t* sink, const PathMapping& mapping) const override;
    float x, y;
};

// An elliptic arc from the current point to (x, y), given by its end points as in SVG; Cairo draws
// arcs around a centre, which emit() works out.
class PathCommandArcTo : public PathCommand {
public:
    PathCommandArcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc, bool sweep)
        : x(x), y(y), radiusX(radiusX), radiusY(radiusY), rotation(rotation), largeArc(largeArc), sweep(sweep) {}
    void emit(cairo_t* sink, const PathMapping& mapping) const override;
    float x, y;
    float radiusX, radiusY;
    float rotation; // degrees
    bool largeArc;
    bool sweep; // clockwise on the screen
};

// A quadratic Bézier curve to (x, y), drawn as the cubic curve of the same shape.
class PathCommandBezier2To : public PathCommand {
public:
    PathCommandBezier2To(float x, float y, float controlX, float controlY)
        : x(x), y(y), controlX(controlX), controlY(controlY) {}
    void emit(cairo_t* sink, const PathMapping& mapping) const override;
    float x, y;
    float controlX, controlY;
};

// Ends the figure, closed.
class PathCommandClosePath : public PathCommand {
public:
    void emit(cairo_t* sink, const PathMapping& mapping) const override;
};

class PathData {
public:
    PathData(float x, float y, float width, float height, float inscribedRatio)
        : x(x), y(y), width(width), height(height), inscribedRatio(inscribedRatio) {}

    void moveTo(float px, float py);
    void lineTo(float px, float py);
    // Always clockwise.
    void arcTo(float radiusX, float radiusY, float rotation, bool largeArc, float px, float py);
    void bezier2To(float controlX, float controlY, float px, float py);
    void closePath();

    // The path with its design box mapped onto the rectangle.
    Media::DrawObject<cairo_path_t> createPathGeometry(double left, double top, double targetWidth,
                                                       double targetHeight) const;

    // The design box.
    float x, y, width, height;
    // Twice the radius of the shape's inscribed circle over the side of the design box: how thick
    // an outline can get before it fills the shape.
    float inscribedRatio;
    std::vector<std::unique_ptr<PathCommand>> commands;
};

// The eight shapes in their order: circle, square, triangle, pentagon, hexagon, star, heart,
// diamond.
std::vector<std::shared_ptr<const PathData>> createIconPaths();

} // namespace Resource
