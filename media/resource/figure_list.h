#pragma once
// The figure list of the shared draw resources: the built-in shapes drawn from the icon paths and
// the SVG files of the figure folder, in the order the figure parameter offers them. Its choice
// list (positions and names) is what figure items show and what project files store. The shared
// resources fill it once after all their members are built, before the transition list.
#include "foundation/choice_list.h"
#include "foundation/color.h"
#include "media/dxgi_format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Media {
class ResourceBuffer;
}

namespace Resource {

// A vector shape in a design box (the icon paths).
class PathData;

struct FigureEntry {
    enum Kind { Shape = 0, Background = 1, Square = 2, Circle = 3 };
    std::string name;
    std::shared_ptr<const PathData> path; // none for an SVG file
    std::string file; // the SVG file
    Kind kind = Shape;
};

class FigureList {
public:
    std::vector<FigureEntry> entries;
    System::ChoiceList choices;
};

// The eight built-in figures ("背景" to "ハート") from the icon paths, then one entry for every
// file "<folder>/*.svg" in name order, named by its file name without folder and extension.
// Projects store figures by name, so a file whose name is empty or already taken is left out with
// a WARN line naming it.
void fillFigureList(FigureList& list, const std::vector<std::shared_ptr<const PathData>>& iconPaths,
                    const std::string& folder = "%Figure%");

// The size a background figure takes: the current scene's video size. Installed by the project
// model's wiring; without it a background takes the size asked for.
struct SceneSize {
    int width = 0;
    int height = 0;
};
using SceneSizeSource = std::function<std::optional<SceneSize>()>;
void setSceneSizeSource(SceneSizeSource source);
bool hasSceneSizeSource();
// The size the source answers now; none without one.
std::optional<SceneSize> askSceneSize();

// Any thread. The entry drawn into a new work image of width x height in the format (0: the GPU
// service's pixel format), premultiplied; none for a size of 0 or an SVG file that does not draw.
// A shape is an outline of the line width, inside the image, while the shape is more than twice
// as thick as the line (always when rounded, with round joins); otherwise it is filled.
std::unique_ptr<Media::ResourceBuffer> renderFigureEntry(const FigureEntry& entry, std::uint32_t width,
                                                         std::uint32_t height, const System::ColorRGBA& colour,
                                                         float lineWidth, bool rounded, Media::DxgiFormat format);
// The figure at the index in the pixel format; none for an index outside the list.
std::unique_ptr<Media::ResourceBuffer> createFigureImage(const FigureList& list, int index, std::uint32_t width,
                                                         std::uint32_t height, const System::ColorRGBA& colour,
                                                         float lineWidth, bool rounded);
// The filled figure at the index in the mask format, alpha 1 inside; none for an index outside the
// list.
std::unique_ptr<Media::ResourceBuffer> createFigureMask(const FigureList& list, int index, std::uint32_t width,
                                                        std::uint32_t height);

} // namespace Resource
