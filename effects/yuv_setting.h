#pragma once
// "YUVの設定" of the movie file source: whether the file control offers it, what its pop-up menu
// holds, and the choice made there. The button on the file control and the pop-up itself belong to
// the setting panel and the menus, which call these.
#include "effect/effect_base.h"

#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {

class MovieLoad;

struct YuvMenuEntry {
    std::string text;
    bool checked = false;
};

struct YuvMenu {
    // "自動", then the YUV colour settings by name; entry i chooses format index i.
    std::vector<YuvMenuEntry> colorSpaces;
    // "Limited" and "Full"; empty while rangeEnabled is false (16-bit frames carry no range).
    std::vector<YuvMenuEntry> ranges;
    bool rangeEnabled = false;
};

// True when the file's information is known, it has video, its frames come as YUY2 or in the
// 16-bit format, and `shown` (the object whose settings the panel shows: the focus object, or
// none) shows video.
bool offersYuvSetting(MovieLoad& source, const Edit::Object* shown);
YuvMenu makeYuvMenu(MovieLoad& source);

enum class YuvChoice { ColorSpace, Range };
// Writes the choice in an edit section of its own, recorded for undo, the setting panels
// refreshed and the object rendered again. Only for a source of `focus`, the object the setting
// panel shows; false (nothing written) otherwise.
bool chooseYuvSetting(MovieLoad& source, const std::shared_ptr<Edit::Object>& focus, YuvChoice which, int value);

// The file row's "YUVの設定" menu: offered as offersYuvSetting says, its submenus "YUV色空間" and
// "YUVレンジ" (greyed and empty unless the range applies) from makeYuvMenu, a choice through
// chooseYuvSetting. The source outlives the row that holds the menu.
SettingFileMenu yuvSettingMenu(MovieLoad& source);

} // namespace Effect
