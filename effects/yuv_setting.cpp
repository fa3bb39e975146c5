/*
 * Supplies the movie source's YUV menu and carries out the choice made in it. yuvSettingMenu ties
 * the parts together through callbacks: one asks whether the menu applies, one builds the entries
 * from the source's current settings, and one writes the chosen entry inside an edit section.
 * Entry positions double as stored values, so the order of the entries must match the meaning of
 * the numbers.
 */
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

// The first effect decides: a video input is enough by itself, while a video and audio input also
// needs an output in the same object that carries video.
bool showsVideo(const Edit::Object& object) {
    if (object.effects.empty()) return false;
    const auto& first = *object.effects.front();
    if (first.role != EffectRole::Input) return false;
    if (first.media == EffectMedia::Video) return true;
    if (first.media != EffectMedia::VideoAudio) return false;
    return std::any_of(object.effects.begin(), object.effects.end(), [](const auto& effect) {
        return effect->role == EffectRole::Output && carriesVideo(effect->media);
    });
}

} // namespace

bool offersYuvSetting(MovieLoad& source, const Edit::Object* shown) {
    // The information is loaded first, since the checks after it read what the file holds.
    if (!source.loadMediaInfo() || !source.hasVideo || !(source.isYuy2 || source.isYc48)) return false;
    return shown && showsVideo(*shown);
}

YuvMenu makeYuvMenu(MovieLoad& source) {
    source.loadMediaInfo();
    YuvMenu menu;
    menu.colorSpaces.push_back({"自動", source.yuv.colorSpace == 0});
    const auto& table = Media::YUVformat::inputTable();
    // Position 0 is taken by the automatic entry, so table row 0 is stored as colour space 1.
    for (std::size_t i = 0; i < table.size(); ++i)
        menu.colorSpaces.push_back({table[i].name, source.yuv.colorSpace == static_cast<int>(i + 1)});
    menu.rangeEnabled = !source.isYc48;
    if (menu.rangeEnabled) menu.ranges = {{"Limited", source.yuv.range == 0}, {"Full", source.yuv.range == 1}};
    return menu;
}

bool chooseYuvSetting(MovieLoad& source, const std::shared_ptr<Edit::Object>& focus, YuvChoice which, int value) {
    auto& environment = modelEdits(place);
    if (!focus) return false;
    const auto found = std::find_if(focus->effects.begin(), focus->effects.end(),
                                    [&](const auto& effect) { return effect.get() == &source; });
    if (found == focus->effects.end()) return false;
    // Holding the shared pointer keeps the source alive throughout the edit section, and recording
    // needs this handle.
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

SettingFileMenu yuvSettingMenu(MovieLoad& source) {
    SettingFileMenu menu;
    menu.caption = "YUVの設定";
    menu.offered = [&source](const Edit::Object* shown) { return offersYuvSetting(source, shown); };
    menu.build = [&source] {
        const YuvMenu content = makeYuvMenu(source);
        // Always two submenus, even with the range disabled, because the choice below recognises
        // the colour space by submenu 0.
        std::vector<SettingSubMenu> submenus(2);
        submenus[0].caption = "YUV色空間";
        for (const auto& entry : content.colorSpaces) submenus[0].entries.push_back({entry.text, entry.checked});
        submenus[1].caption = "YUVレンジ";
        submenus[1].enabled = content.rangeEnabled;
        for (const auto& entry : content.ranges) submenus[1].entries.push_back({entry.text, entry.checked});
        return submenus;
    };
    menu.choose = [&source](const std::shared_ptr<Edit::Object>& shown, int submenu, int entry) {
        // The entry is stored unchanged: in the range submenu, 0 is Limited and 1 is Full.
        chooseYuvSetting(source, shown, submenu == 0 ? YuvChoice::ColorSpace : YuvChoice::Range, entry);
    };
    return menu;
}

} // namespace Effect
