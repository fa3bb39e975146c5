#include "effects/yuv_setting.h"

#include "effect/model_environment.h"
#include "effects/movie_sources.h"
#include "media/yuv_format.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"

#include <algorithm>

namespace Effect {
namespace {

constexpr const char* place = "Effect::MovieLoad::customizeSetting";

std::shared_ptr<Edit::Object> focusedObject() {
    auto scene = modelEdits(place).getCurrentScene();
    return scene ? scene->focusObject : nullptr;
}

bool showsVideo(const Edit::Object& object) {
    if (object.effects.empty()) return false;
    const auto& first = *object.effects.front();
    if (first.role != EffectRole::Input) return false;
    if (first.media == EffectMedia::Video) return true;
    if (first.media != EffectMedia::VideoAudio) return false;
    return std::any_of(object.effects.begin(), object.effects.end(), [](const auto& effect) {
        return effect->role == EffectRole::Output &&
               (effect->media == EffectMedia::Video || effect->media == EffectMedia::VideoAudio);
    });
}

} // namespace

bool offersYuvSetting(MovieLoad& source) {
    if (!source.loadMediaInfo() || !source.hasVideo || !(source.isYuy2 || source.isYc48)) return false;
    const auto focus = focusedObject();
    return focus && showsVideo(*focus);
}

YuvMenu makeYuvMenu(MovieLoad& source) {
    source.loadMediaInfo();
    YuvMenu menu;
    menu.colorSpaces.push_back({"自動", source.yuv.colorSpace == 0});
    const auto& table = Media::YUVformat::inputTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        menu.colorSpaces.push_back({table[i].name, source.yuv.colorSpace == static_cast<int>(i + 1)});
    menu.rangeEnabled = !source.isYc48;
    if (menu.rangeEnabled) menu.ranges = {{"Limited", source.yuv.range == 0}, {"Full", source.yuv.range == 1}};
    return menu;
}

bool chooseYuvSetting(MovieLoad& source, YuvChoice which, int value) {
    auto& environment = modelEdits(place);
    const auto focus = focusedObject();
    if (!focus) return false;
    const auto found = std::find_if(focus->effects.begin(), focus->effects.end(),
                                    [&](const auto& effect) { return effect.get() == &source; });
    if (found == focus->effects.end()) return false;
    const auto handle = *found;
    environment.runEditSection([&](Edit::UpdateSection& section) {
        section.object = focus;
        environment.setChangeFlags(section);
        environment.recordEffectUpdate(section, handle);
        if (which == YuvChoice::ColorSpace)
            source.yuv.colorSpace = value;
        else
            source.yuv.range = value;
    });
    return true;
}

} // namespace Effect
