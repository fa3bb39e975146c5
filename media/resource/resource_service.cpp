/*
 * Sets up the shared drawing resources: text formats and noise textures get generators that run
 * later, while the figure and transition lists are filled at once from the icon paths.
 */
#include "media/resource/resource_service.h"

#include "media/resource/noise_texture.h"
#include "media/resource/path_data.h"

namespace Resource {

TextFormatList::TextFormatList() {
    static constexpr const char* keys[count] = {"Control",   "",           "EditControl", "LayerObject", "PreviewTime",
                                                "TimeGauge", "LevelMeter", "Footer",      "TextEdit",    "Log"};
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 1) continue;
        formats_[i].setGenerator(
            [key = keys[i]](TextFormat::Pointer& slot) { slot = TextFormat::createFromStyle(key); });
    }
    // Reads format 0 when it runs, so a size of 20 there gives 16. It keeps this list's address,
    // so the list must stay where it was built.
    formats_[1].setGenerator([this](TextFormat::Pointer& slot) {
        TextFormat& control = formats_[0];
        slot = TextFormat::create(control.getName(), control.getSize() * 0.8f);
    });
}

ResourceService::ResourceService() : iconPaths(createIconPaths()) {
    randomRampTexture.setGenerator([](auto& slot) { slot = uploadNoiseTexture(randomRampValues()); });
    smoothNoiseTexture.setGenerator([](auto& slot) { slot = uploadNoiseTexture(smoothNoiseValues()); });
    fillFigureList(figures, iconPaths);
    fillTransitionList(transitions, iconPaths);
}

} // namespace Resource
