#pragma once
// The one set of drawing resources that the whole program shares: stroke styles, the text formats
// of the user interface, the icon paths, the GPU state lists and built-in shaders, the font of
// dialogs built from GTK widgets, the figure list, the transition list and two noise textures.
// Built once at start-up right after the GPU service, on the main thread, and released at exit.
// Members made on first use are made exactly once, whichever threads ask (the user interface, the
// render workers).
#include "foundation/service.h"
#include "media/com_resource.h"
#include "media/direct3d_instance.h"
#include "media/resource/figure_list.h"
#include "media/resource/gdi_font_list.h"
#include "media/resource/stroke_style_list.h"
#include "media/resource/text_format.h"
#include "media/resource/transition_list.h"
#include "media/resource_buffer.h"

#include <array>
#include <memory>
#include <vector>

namespace Resource {

// The ten text formats of the user interface, each made on first use: 0 "Control", 1 the family
// of format 0 at 0.8 times its size, then "EditControl", "LayerObject", "PreviewTime", "TimeGauge",
// "LevelMeter", "Footer", "TextEdit" and "Log" (section "Font" of the style document).
class TextFormatList {
public:
    static constexpr std::size_t count = 10;
    TextFormatList();
    TextFormat& operator[](std::size_t index) { return formats_.at(index); }

private:
    std::array<TextFormat, count> formats_;
};

// Holds the one process-wide set of GPU state lists and built-in shaders for the service's life.
class SharedDrawResources {
public:
    SharedDrawResources() : resources_(Media::DrawResources::acquire()) {}
    ~SharedDrawResources() { Media::DrawResources::release(); }
    SharedDrawResources(const SharedDrawResources&) = delete;
    SharedDrawResources& operator=(const SharedDrawResources&) = delete;
    Media::DrawResources& get() const { return resources_; }

private:
    Media::DrawResources& resources_;
};

class ResourceService {
public:
    // Needs the setting, 2D and GPU services.
    ResourceService();
    ~ResourceService() = default;
    ResourceService(const ResourceService&) = delete;
    ResourceService& operator=(const ResourceService&) = delete;

    static ResourceService& acquire() { return System::Service<ResourceService>::acquire(); }
    static void release() { System::Service<ResourceService>::release(); }
    static ResourceService& get() { return System::Service<ResourceService>::get(); }
    static bool exists() { return System::Service<ResourceService>::exists(); }

    // In construction order.
    StrokeStyleList strokeStyles;
    TextFormatList textFormats;
    // The eight vector shapes of the figures and wipes, in their order (circle first).
    std::vector<std::shared_ptr<const PathData>> iconPaths;
    // The state lists and built-in shaders that Media::Direct3DInstance reaches.
    SharedDrawResources drawResources;
    GdiFontList gdiFont;
    // Filled once every member is built: the figures first, then the transitions.
    FigureList figures;
    TransitionList transitions;
    // 256 x 256 single floats, made on first use.
    Media::ComResource<Media::ResourceBuffer> randomRampTexture;
    Media::ComResource<Media::ResourceBuffer> smoothNoiseTexture;
};

// Mixins that give a class one member of the shared resources.
class FontResource {
protected:
    FontResource() : fonts(ResourceService::get().textFormats) {}
    TextFormatList& fonts;
};

class StrokeStyleResource {
protected:
    StrokeStyleResource() : strokeStyles(ResourceService::get().strokeStyles) {}
    StrokeStyleList& strokeStyles;
};

class FigureResource {
protected:
    FigureResource() : figures(ResourceService::get().figures) {}
    FigureList& figures;
};

class TransitionResource {
protected:
    TransitionResource() : transitions(ResourceService::get().transitions) {}
    TransitionList& transitions;
};

} // namespace Resource
