/*
 * Creates the parameters of script effects and carries their values to and from the script's
 * anchors. setScript parses the header once into the prototype and its record; shareResource then
 * gives each instance the record and freshly built items of its own. After that, the value readers
 * look items up by key, and a mouse drag runs from anchorEvent through applyScriptAnchorDrag into
 * the tracks or a list's text. The record is shared, so a change of its text reaches the prototype
 * and its instances together, while item values belong to one instance.
 */
#include "effect/script_effect_setup.h"

#include "effect/anchor_effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/number_text.h"
#include "effect/object_frames.h"
#include "effect/script_effect.h"
#include "effect/script_header.h"
#include "effect/script_shader_cache.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <stdexcept>

namespace Effect {
namespace {

// Checks that the item's class agrees with the typeCode the caller chose by; a mismatch throws
// instead of giving a null pointer.
template <typename Item>
const Item& itemAs(const EffectItem& item) {
    auto* typed = dynamic_cast<const Item*>(&item);
    if (!typed) throw System::buildMessageException("Effect::EffectItem::to", "invalid effect item type.");
    return *typed;
}

// A new item in the instance's list, like the prototype's item p.
std::unique_ptr<EffectItem> rebuildItem(ItemList* items, const EffectItem& p) {
    switch (p.typeCode) {
    case ItemType::Number: {
        const auto& number = itemAs<EffectItemNumber>(p);
        // Stored numbers are multiples of 1 / scale, while the constructor takes real values. With
        // a scale of 100, a stored default of 2500 is passed as 25 and the last argument as 0.01.
        const double scale = number.scale();
        return std::make_unique<EffectItemNumber>(items, p.name, number.defaultValue() / scale,
                                                  number.minValue() / scale, number.maxValue() / scale, 1 / scale);
    }
    case ItemType::Check: {
        auto check = std::make_unique<EffectItemCheck>(items, ItemType::Check, p.name);
        check->value = itemAs<EffectItemCheck>(p).value;
        check->visible = true;
        return check;
    }
    case ItemType::String:
    case ItemType::ScriptRaw:
    case ItemType::ScriptList: {
        // Three item types share this class, so the type code must be carried over: the list
        // functions below accept only ScriptList.
        auto value = std::make_unique<EffectItemString>(items, p.typeCode, p.name);
        value->text = itemAs<EffectItemString>(p).text;
        return value;
    }
    case ItemType::File: {
        const auto& source = itemAs<EffectItemFile>(p);
        auto file = std::make_unique<EffectItemFile>(items, ItemType::File, p.name);
        file->filter = source.filter;
        // Only the instance gets the expanded path; the prototype keeps the path as it was
        // written.
        file->path = expandItemFilePath(source.path, "Effect::ScriptEffect::shareResource");
        return file;
    }
    case ItemType::Color:
    case ItemType::ColorOrNone: {
        const auto& source = itemAs<EffectItemColor>(p);
        auto color = std::make_unique<EffectItemColor>(items, p.typeCode, p.name);
        color->red = source.red;
        color->green = source.green;
        color->blue = source.blue;
        // The prototype keeps no "none" of its own: black stands for it.
        color->none = p.typeCode == ItemType::ColorOrNone && !source.red && !source.green && !source.blue;
        return color;
    }
    case ItemType::Select: {
        const auto& source = itemAs<EffectItemSelect>(p);
        if (source.listOwner) return std::make_unique<EffectItemSelect>(items, p.name, source.value, source.listOwner);
        return std::make_unique<EffectItemSelect>(items, p.name, source.value, *source.list);
    }
    case ItemType::FontSelect: {
        const auto& source = itemAs<EffectItemSelect>(p);
        // The constructor takes a family name rather than a list value, so the stored value is
        // turned back into its label first.
        const std::string family = EffectItemFontSelect::getFontList().labelOf(source.value);
        return std::make_unique<EffectItemFontSelect>(items, p.name, family.c_str());
    }
    case ItemType::FigureScript: {
        const auto& source = itemAs<EffectItemComboFile>(p);
        // A negative key marks a figure that comes from a file and has no label in the choice
        // list, so key and path are set by hand.
        if (source.key < 0) {
            // A figure file (a stored default) stays that file in every new instance.
            auto figure = std::make_unique<EffectItemFigureSelect>(items, p.name, nullptr, ItemType::FigureScript);
            figure->key = -1;
            figure->path = source.path;
            return figure;
        }
        const std::string label = figureChoiceList().labelOf(source.key);
        return std::make_unique<EffectItemFigureSelect>(items, p.name, label.c_str(), ItemType::FigureScript);
    }
    // A new item type needs a case above before a script header may declare it, or creating an
    // instance throws.
    default: throw System::buildMessageException("Effect::ScriptEffect::shareResource", "not implement.");
    }
}

EffectItem* findLocalItem(const ScriptEffect& effect, std::string_view name) {
    // The plain key wins over a local of the same name: "pos" is tried as "pos", then as "@local
    // pos".
    if (auto* item = effect.findItem(name)) return item;
    return effect.findItem("@local " + std::string(name));
}

} // namespace

void setScript(ScriptEffect& prototype, ScriptRecord& record, std::string* label, const char* defaultEngine) {
    auto header = parseScriptHeader(record.name, record.text, [&](std::string_view engine) {
        record.engine = findScriptEngine(std::string(engine).c_str());
    });
    for (auto& param : header.params) {
        // The pointer must be listed before the next line moves the item away. Items from
        // rebuildItem get their list through the constructor instead.
        prototype.items.push_back(param.item.get());
        prototype.addItem(std::move(param.key), std::move(param.item));
    }
    record.information = std::move(header.information);
    if (label && header.label) *label = *header.label;
    record.shaders = std::make_shared<ScriptShaderCache>();
    record.shaders->setSource(record.name, record.folder, record.text);
    // Comes after parsing so that an engine named in the header takes precedence; the default
    // fills in when none was named or found.
    if (!record.engine) record.engine = findScriptEngine(defaultEngine);
}

void updateScript(ScriptEffect& prototype, std::string text) {
    // The registry made the record and is its only writer; a refresh runs inside an edit section,
    // so no render reads the text while it changes.
    auto& record = const_cast<ScriptRecord&>(*prototype.record);
    // Only the text and the shader source change. The header is not parsed again, so parameters,
    // information and engine stay as setScript left them.
    record.text = std::move(text);
    if (record.shaders) record.shaders->setSource(record.name, record.folder, record.text);
}

void ScriptEffect::shareResource(EffectBase& prototype) {
    // The cast to a reference throws std::bad_cast when the prototype is not a script effect,
    // before this instance is changed.
    auto& script = dynamic_cast<ScriptEffect&>(prototype);
    record = script.record;
    shareScriptItems(*this, script);
}

void shareScriptItems(ScriptEffect& instance, const ScriptEffect& prototype) {
    // Walks itemMap rather than the item list, so a prototype item left without a key is not
    // rebuilt, and the declaration order is kept.
    for (const auto& [key, item] : prototype.itemMap) instance.addItem(key, rebuildItem(&instance.items, *item));
}

EffectItemNumber* getScriptTrackItem(const ScriptEffect& effect, int index) {
    static constexpr const char* keys[] = {"track0", "track1", "track2"};
    // The index must be 0, 1 or 2. The result is null when the header declares no such track or
    // the key holds another type.
    auto* item = effect.findItem(keys[index]);
    if (!item || item->typeCode != ItemType::Number) return nullptr;
    return const_cast<EffectItemNumber*>(&itemAs<EffectItemNumber>(*item));
}

std::vector<float> getScriptTrackPointValues(const ScriptEffect& effect, const EffectContextCommon& context, int tracks,
                                             int points) {
    // Tracks 0 to tracks - 1 must exist, as they are dereferenced unchecked. The result goes point
    // by point: with two tracks, point 1 fills elements 2 and 3.
    const ObjectFrames frames = context.objectFrames();
    const int midpoints = frames.midpointCount();
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(tracks * points));
    for (int i = 0; i < points; ++i) {
        for (int j = 0; j < tracks; ++j) {
            const EffectItemNumber& track = *getScriptTrackItem(effect, j);
            const int n = static_cast<int>(track.values.size());
            const double scale = track.scale();
            double value = 0;
            // A track with a single value is constant, and points past the last midpoint take the
            // end value. With 2 midpoints and 4 stored values, point 1 reads values[1]; with only
            // 2 stored values it is evaluated at the first midpoint's frame, counted from the
            // object's start. That result is already unscaled, so it is not divided.
            if (n < 2 || i == 0)
                value = track.values[0] / scale;
            else if (i >= midpoints + 1)
                value = track.values.back() / scale;
            else if (n == midpoints + 2)
                value = track.values[static_cast<std::size_t>(i)] / scale;
            else
                value =
                    track.getValueAtFrame(context, frames.start + frames.midpoints[static_cast<std::size_t>(i - 1)]);
            values.push_back(static_cast<float>(value));
        }
    }
    return values;
}

std::vector<float> getLocalValueList(const ScriptEffect& effect, std::string_view name) {
    auto* item = findLocalItem(effect, name);
    if (!item || item->typeCode != ItemType::ScriptList) return {};
    std::vector<float> list;
    for (const auto& piece : System::split(itemAs<EffectItemString>(*item).text, ',')) {
        try {
            list.push_back(static_cast<float>(parseDecimalDouble(piece)));
        } catch (const std::exception&) {
            // Stops rather than skips, so later numbers cannot slide into a wrong position:
            // "1,2,x,4" gives 1 and 2.
            break;
        }
    }
    return list;
}

void setLocalValueList(ScriptEffect& effect, std::string_view name, const std::vector<float>& list) {
    auto* item = findLocalItem(effect, name);
    if (!item || item->typeCode != ItemType::ScriptList) return;
    std::string text;
    for (float value : list) {
        if (!text.empty()) text += ',';
        // Each number is written with two decimals, including those a drag did not touch: 0.126
        // becomes "0.13".
        text += System::format("%1.2f", static_cast<double>(value));
    }
    const_cast<EffectItemString&>(itemAs<EffectItemString>(*item)).text = std::move(text);
}

void applyScriptAnchorDrag(ScriptEffect& effect, const ScriptAnchorDrag& drag) {
    // The name "track" stands for the track items; other names refer to a list value of the
    // script.
    if (drag.name == "track") {
        const int tracks = drag.threeDimensional ? 3 : drag.twoDimensional ? 2 : 0;
        const double deltas[] = {drag.dx, drag.dy, drag.dz};
        for (int j = 0; j < tracks; ++j)
            if (EffectItemNumber* track = getScriptTrackItem(effect, j))
                track->updateValue(drag.pointIndex, drag.midpointCount, deltas[j]);
        return;
    }
    auto list = getLocalValueList(effect, drag.name);
    // Brings the list to the published length: numbers missing from the text become 0 and surplus
    // ones are dropped. A negative length counts as 0.
    list.resize(static_cast<std::size_t>(std::max(drag.listLength, 0)), 0.0f);
    const auto k = static_cast<std::size_t>(drag.pointIndex);
    if (drag.twoDimensional) {
        // Point 1 in two dimensions uses elements 2 and 3 and so needs four numbers. A list too
        // short for the point is left unwritten.
        if (list.size() < 2 * k + 2) return;
        list[2 * k] += static_cast<float>(drag.dx);
        list[2 * k + 1] += static_cast<float>(drag.dy);
    }
    if (drag.threeDimensional) {
        // Point 1 in three dimensions uses elements 3 to 5 and so needs six numbers.
        if (list.size() < 3 * k + 3) return;
        list[3 * k] += static_cast<float>(drag.dx);
        list[3 * k + 1] += static_cast<float>(drag.dy);
        list[3 * k + 2] += static_cast<float>(drag.dz);
    }
    setLocalValueList(effect, drag.name, list);
}

bool ScriptEffect::anchorEvent(Anchor::AnchorEvent& event) {
    if (event.type != Anchor::EventType::Drag) return false;
    // The anchor carries the published point in its drag context: the step is where the mouse has
    // taken it since the previous event of the drag.
    const Vector4 moved = draggedPoint(event);
    // A reference into the event, so that the assignment after the differences is kept for the
    // next one.
    auto& current = event.dragVectors[1];
    ScriptAnchorDrag drag;
    drag.name = event.name;
    drag.pointIndex = event.index;
    drag.listLength = static_cast<int>(event.tag);
    drag.twoDimensional = (event.flags & 0x800000u) != 0;
    drag.threeDimensional = (event.flags & 0x1000000u) != 0;
    // Without an object there are no frames to ask, and the drag is treated as having no
    // midpoints.
    drag.midpointCount = event.object ? event.facts.framesOf(*event.object).midpointCount() : 0;
    drag.dx = moved[0] - current[0];
    drag.dy = moved[1] - current[1];
    drag.dz = moved[2] - current[2];
    // Must follow the differences. It makes each step relative to the last: moving to 10 and then
    // 15 adds 10 and 5, where an unchanged start would add 10 and 15.
    current = moved;
    applyScriptAnchorDrag(*this, drag);
    return true;
}

} // namespace Effect
