/*
 * Builds the list of figures and turns an entry into a new image. Filling puts the built-in vector
 * shapes first and the SVG files after them. Rendering settles the size, then takes one of three
 * routes: files go to the SVG renderer, rectangles covered by their own line are cleared to the
 * colour, and other shapes are drawn with Cairo as an outline or a fill. The image and mask
 * functions check an index and share that renderer.
 */
#include "media/resource/figure_list.h"

#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "media/direct3d_service.h"
#include "media/render_target.h"
#include "media/resource/path_data.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "media/svg_document.h"

#include <cairo.h>

#include <algorithm>

namespace Resource {
namespace {

// Installed at start-up, before any render thread runs; read-only afterwards.
System::Hook<SceneSizeSource> sceneSizeSource{
    {"Resource::setSceneSizeSource", "object model", "a background figure takes the size asked for"}};

// Positions in the icon paths.
enum IconPath { CirclePath = 0, SquarePath = 1 };

struct BuiltinFigure {
    const char* name;
    int path;
    FigureEntry::Kind kind;
};

constexpr BuiltinFigure builtinFigures[] = {
    {"背景", SquarePath, FigureEntry::Background},
    {"円", CirclePath, FigureEntry::Circle},
    {"四角形", SquarePath, FigureEntry::Square},
    {"三角形", 2, FigureEntry::Shape},
    {"五角形", 3, FigureEntry::Shape},
    {"六角形", 4, FigureEntry::Shape},
    {"星型", 5, FigureEntry::Shape},
    {"ハート", 6, FigureEntry::Shape},
};

// The choice number is the entry's index, so it is taken before the push, and the name is read
// before the entry is moved from. Growing only one of the two lists would make later choices point
// at the wrong figure.
void addEntry(FigureList& list, FigureEntry entry) {
    list.choices.add(static_cast<int>(list.entries.size()), entry.name);
    list.entries.push_back(std::move(entry));
}

const Media::StrokeStyle* roundedStrokeStyle() {
    if (ResourceService::exists()) return ResourceService::get().strokeStyles[StrokeStyleList::rounded];
    static StrokeStyleList styles; // drawing without the shared resources (tools, tests)
    return styles[StrokeStyleList::rounded];
}

void drawShape(cairo_t* cairo, const FigureEntry& entry, double width, double height, float lineWidth, bool rounded) {
    const PathData& path = *entry.path;
    // A circle of an odd size is centred on the middle pixel.
    double offset = 0;
    // The box shrinks by one pixel and moves by half of one: a width of 101 gives 0.5 to 100.5,
    // centred on 50.5, the middle of pixel 50.
    if (entry.kind == FigureEntry::Circle) {
        width -= 1;
        height -= 1;
        offset = 0.5;
    }
    const double ratio = path.inscribedRatio;
    if (ratio > 0) {
        const double thickness = std::min(ratio * width, ratio * height);
        if (rounded || thickness > 2.0 * lineWidth) {
            // The outline lies inside the image and, at its thickest, covers the shape.
            const double stroke = std::min<double>(lineWidth, thickness);
            // Moves the box in until the outline's outer edge meets the full-size shape. A 200 x
            // 200 triangle has ratio 0.5 and thickness 100; a line of 10 gives an inset of 20 and
            // a box from 10 to 190, whose inscribed radius of 45 plus half the line is the full
            // shape's 50. The stroke is at most the thickness, so the inset never exceeds the
            // shorter side.
            const double inset = stroke / ratio;
            auto geometry =
                path.createPathGeometry(inset / 2 + offset, inset / 2 + offset, width - inset, height - inset);
            cairo_new_path(cairo);
            cairo_append_path(cairo, geometry.get());
            Media::applyStrokeStyle(cairo, stroke, rounded ? roundedStrokeStyle() : nullptr);
            cairo_stroke(cairo);
            return;
        }
    }
    // The 200 x 200 triangle comes here from a line of 50 upwards, unless rounded.
    auto geometry = path.createPathGeometry(offset, offset, width, height);
    cairo_new_path(cairo);
    cairo_append_path(cairo, geometry.get());
    cairo_fill(cairo);
}

} // namespace

void fillFigureList(FigureList& list, const std::vector<std::shared_ptr<const PathData>>& iconPaths,
                    const std::string& folder) {
    for (const auto& figure : builtinFigures) {
        addEntry(list, {figure.name, iconPaths.at(static_cast<std::size_t>(figure.path)), {}, figure.kind});
    }
    for (const auto& file : System::findFiles(System::FileName::expandPath(folder) + "/*.svg")) {
        std::string name = System::FileName::getBaseName(file.path);
        // The built-in names are already taken at this point, so a file 円.svg is skipped.
        if (name.empty() || list.choices.contains(name)) {
            System::Log::warn("Resource::fillFigureList", "figure file skipped, its name is empty or taken: %s",
                              file.path);
            continue;
        }
        // The null path is what sends the entry to the SVG renderer in renderFigureEntry.
        addEntry(list, {std::move(name), nullptr, file.path, FigureEntry::Shape});
    }
}

void setSceneSizeSource(SceneSizeSource source) { sceneSizeSource.set(std::move(source)); }

bool hasSceneSizeSource() { return sceneSizeSource.filled(); }

std::optional<SceneSize> askSceneSize() {
    const auto source = sceneSizeSource.get();
    return source ? source() : std::nullopt;
}

std::unique_ptr<Media::ResourceBuffer> renderFigureEntry(const FigureEntry& entry, std::uint32_t width,
                                                         std::uint32_t height, const System::ColorRGBA& colour,
                                                         float lineWidth, bool rounded, Media::DxgiFormat format) {
    const auto sceneSize = sceneSizeSource.get();
    if (entry.kind == FigureEntry::Background && sceneSize) {
        if (const auto scene = sceneSize()) {
            // A negative size becomes 0 and ends at the check below; cast directly, -1 would turn
            // into 4294967295.
            width = static_cast<std::uint32_t>(std::max(scene->width, 0));
            height = static_cast<std::uint32_t>(std::max(scene->height, 0));
        }
    }
    if (width == 0 || height == 0) return nullptr;
    if (!entry.path) return Media::SvgDocument::createImage(entry.file, width, height, colour, format);
    if (format == Media::DxgiFormat::Unknown) format = Media::Direct3DService::get().pixelFormat;
    auto image = std::make_unique<Media::ResourceBuffer>(width, height, format);
    const bool rectangle = entry.kind == FigureEntry::Background || entry.kind == FigureEntry::Square;
    // A line of at least half a side leaves no opening: a 100 x 40 image is full from a line of
    // 20. The test ignores rounded, so the corners are square either way.
    if (rectangle && (lineWidth >= width / 2.0f || lineWidth >= height / 2.0f)) {
        // The clear writes these numbers as they are, so the colour is premultiplied here; Cairo
        // does that itself for the source colour set below.
        const float fill[4] = {colour.red * colour.alpha, colour.green * colour.alpha, colour.blue * colour.alpha,
                               colour.alpha};
        image->clearRenderTarget(fill);
        return image;
    }
    const float clear[4] = {0, 0, 0, 0};
    image->clearRenderTarget(clear);
    auto surface = image->getSurface();
    cairo_t* cairo = surface->beginDraw();
    try {
        cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, colour.alpha);
        drawShape(cairo, entry, image->width, image->height, lineWidth, rounded);
    } catch (...) {
        // createPathGeometry can throw, and the drawing begun above has to be ended on that way
        // out too.
        surface->endDraw();
        throw;
    }
    surface->endDraw();
    return image;
}

std::unique_ptr<Media::ResourceBuffer> createFigureImage(const FigureList& list, int index, std::uint32_t width,
                                                         std::uint32_t height, const System::ColorRGBA& colour,
                                                         float lineWidth, bool rounded) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.entries.size()) return nullptr;
    return renderFigureEntry(list.entries[static_cast<std::size_t>(index)], width, height, colour, lineWidth, rounded,
                             Media::DxgiFormat::Unknown);
}

// Passes rounded as false because drawShape strokes a rounded path that has a ratio, whatever the
// line width.
std::unique_ptr<Media::ResourceBuffer> createFigureMask(const FigureList& list, int index, std::uint32_t width,
                                                        std::uint32_t height) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.entries.size()) return nullptr;
    // A line this wide always fills.
    return renderFigureEntry(list.entries[static_cast<std::size_t>(index)], width, height, {0, 0, 0, 1}, 65536, false,
                             Media::Direct3DService::get().maskFormat);
}

} // namespace Resource
