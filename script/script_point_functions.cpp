// The functions that connect a script with the timeline's values: a movement script reads the
// points and timing of the item it animates, an effect script reads any of its tracks or any
// placement at any time, and publishes anchors for values it keeps.
//
// Under Lua 5.1 an argument or luaL_error leaves the function without unwinding it, so each one
// reads its arguments first and raises its own errors only where nothing that owns memory lives.
#include "effect/anchor_effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/movement_base.h"
#include "effect/placement_services.h"
#include "effect/script_effect.h"
#include "effect/script_effect_setup.h"
#include "foundation/log.h"
#include "model/object.h"
#include "model/scene.h"
#include "platform/lua/lua_module.h"
#include "render/object_list.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Plugin::ScriptFunctions {

namespace {

using namespace ScriptSupport;

// Asked of another kind of run, the functions fail the script, whose report says why: an exception
// of the program would log an ERROR line at every call of a script that calls them in a loop.
[[noreturn]] void notMovementScript() { throw std::runtime_error("not movement script."); }

// Callers may dereference the object and scene of the result freely, because a context lacking
// either one ends in the throw here.
const Effect::EffectContextCommon& pointContext(const ScriptPluginInstance& run) {
    const Effect::EffectContextCommon* context = runContext(run);
    if (!context || !context->object || !context->scene) notMovementScript();
    return *context;
}

// Both the movement and its item must be set. The reference points at the run's own item, whose
// address linkMember and the link target search for in the group.
const Effect::EffectItemNumber& movementItem(const ScriptPluginInstance& run) {
    if (!run.movement || !run.movementItem) notMovementScript();
    return *run.movementItem;
}

// The item of the link group at (place + i + offset) modulo the group's size: the sum wraps as a
// signed 32-bit value, the modulo is taken on its unsigned 64-bit extension. A member of another
// movement or other options stands back for the item itself.
const Effect::EffectItemNumber& linkMember(const Effect::EffectItemNumber& item, std::int32_t i, std::int32_t offset) {
    const auto* group = item.linkedItems();
    if (!group || group->empty()) return item;
    const auto found = std::find(group->begin(), group->end(), &item);
    // An item missing from its own group counts as place 0, so the offset is then taken from the
    // group's first member.
    const std::uint32_t place = found == group->end() ? 0u : static_cast<std::uint32_t>(found - group->begin());
    const auto sum =
        static_cast<std::int32_t>(place + static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(offset));
    // At place 1 in a group of 4, i 0 and offset 1 give 2. A sum of -1 extends to 2^64 - 1, which
    // lands on 3 in a group of 4 but on 0 in a group of 3. The size is never zero here, as an
    // empty group has already returned.
    const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(sum)) % group->size();
    const Effect::EffectItemNumber* member = (*group)[static_cast<std::size_t>(at)];
    if (!member || member->movement() != item.movement() || member->flags != item.flags) return item;
    return *member;
}

// Zero and negative numbers all read point 0; an upper limit is left to getPointValue.
double pointValue(const Effect::EffectItemNumber& item, std::int32_t n) { return item.getPointValue(n < 1 ? 0 : n); }

// The placement value of a getvalue target, or none for a name it does not know.
std::optional<double> placementValue(std::string_view name, const Effect::ObjectTransformContext& view) {
    if (name == "x") return view.x;
    if (name == "y") return view.y;
    if (name == "z") return view.z;
    if (name == "rx") return view.rotationX;
    if (name == "ry") return view.rotationY;
    if (name == "rz") return view.rotationZ;
    // The largest axis stands for the whole zoom, as a percentage: axes of 1.5, 1 and 1 answer
    // 150.
    if (name == "zoom") return std::max({view.zoomX, view.zoomY, view.zoomZ}) * 100.0;
    if (name == "alpha") return view.alpha;
    if (name == "aspect") {
        // Past this test at least one zoom is positive, and the line below divides by the larger
        // of the two, so the divisor cannot be zero. Zooms 0.5 and 1 give 0.5, 1 and 0.5 give
        // -0.5, and equal zooms give 0.
        if (view.zoomX <= 0 && view.zoomY <= 0) return 0.0;
        return view.zoomX < view.zoomY ? 1.0 - view.zoomX / view.zoomY : view.zoomY / view.zoomX - 1.0;
    }
    // The empty answer is what makes getvalue raise its error, so a new target needs a branch
    // above.
    return std::nullopt;
}

// Only the first effect decides: an object with no effects, or with a null first one, is no
// source.
bool isSource(const Edit::Object& object) {
    return !object.effects.empty() && object.effects.front() &&
           object.effects.front()->role == Effect::EffectRole::Input;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The result is still a view into the caller's characters, so it lives no longer than they do.
    return text;
}

// "layer<N>.<target>": moves the copy to the visible video source on layer N when there is one,
// and answers the target behind the dot.
std::string_view moveToLayer(Effect::EffectContext& copy, std::string_view name, const std::string& source) {
    // The name must begin with the five letters of "layer", which getvalue checks before the call;
    // substr would throw on a shorter one.
    std::string_view rest = name.substr(5);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The number ends at the first dot or control character. The unsigned cast keeps bytes from
    // 0x80 up from counting as negative where char is signed. "layer 3 .x" yields the number "3"
    // and the target "x"; with no dot the target is empty, which placementValue does not know.
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '.' && static_cast<unsigned char>(rest[end]) >= 0x20) ++end;
    const std::string_view number = trimBlanks(rest.substr(0, end));
    const std::string_view target = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    std::int32_t layer = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), layer);
    // The whole text must be consumed, so "3a" is refused although from_chars reads its 3. A bad
    // number is only logged: the target is still answered, and is then read without a change of
    // layer.
    if (number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) {
        System::Log::script(source, "invalid layer parameter");
        return target;
    }
    // In 64 bits, so that no layer number wraps into range.
    const std::int64_t index = static_cast<std::int64_t>(layer) - 1;
    // Scripts count layers from 1 and the scene from 0, so layer 1 is index 0. Layer 0, negative
    // layers and those past the last one leave the copy where it was.
    if (!copy.scene || index < 0 || index > copy.scene->getLastLayer()) return target;
    auto found = copy.scene->findLayerObject(static_cast<int>(index), copy.frame, Effect::EffectMedia::Video);
    // The object must be a source, and setObject is skipped when the copy already stands on it.
    if (found && isSource(*found) && found != copy.object) copy.setObject(found);
    return target;
}

// The chosen time of getvalue: seconds after the object's start, moved to its end (k < 0) or to
// its midpoint k (k > 0, the end when there is none).
void moveToTime(Effect::EffectContext& copy, double seconds, std::int32_t k) {
    // The copy must hold an object, since the last line dereferences it; getvalue tests this
    // before calling.
    const Effect::ObjectFrames frames = copy.objectFrames();
    const Effect::SceneFacts scene = copy.sceneFacts();
    // The seconds are added to whatever point k picks. With start 100, end 220, a first midpoint
    // of 30 and seconds worth 15 frames, k 0 gives 115, k 1 gives 145 and k -1 gives 235.
    double frame = scene.framesOf(seconds) + frames.start;
    if (k < 0)
        frame += frames.end - frames.start;
    else if (k > 0)
        frame += k - 1 < frames.midpointCount() ? frames.midpoints[static_cast<std::size_t>(k - 1)]
                                                : frames.end - frames.start;
    // Converting a double outside the int range is undefined, hence the clamp. The time keeps the
    // unclamped value with its fraction.
    copy.frame = static_cast<int>(std::clamp(frame, -2147483648.0, 2147483647.0));
    copy.time = frame;
    // The section depends on both frame and time, so it is worked out last; otherwise a track
    // would be evaluated with the section of the old moment.
    copy.facts.sectionAt(copy.section, *copy.object, copy.frame, copy.time);
}

// For points a, b and c, Line draws ab and bc, Loop adds ca, Arm adds c to the origin, and Star
// draws only a line from each point to the origin.
enum class LineKind { None, Line, Loop, Star, Arm };

// Without options setanchor takes x and y pairs, draws no lines and uses opaque white. The colour
// has no effect together with inout, which brings its own two.
struct AnchorOptions {
    bool xyz = false;
    bool inout = false;
    LineKind lines = LineKind::None;
    Anchor::AnchorColour colour{1, 1, 1, 1};
};

Anchor::ClipVector transformed(const Anchor::AnchorMatrix& m, float x, float y, float z) {
    Anchor::ClipVector v{};
    // The point is a row vector with an implied fourth component of 1, so elements 12 to 15 are
    // added unscaled. The result is not divided by its fourth component.
    for (int c = 0; c < 4; ++c) v[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return v;
}

// The segments of one group of points in the group's colour.
void addGroupLines(Anchor::AnchorList& list, const Effect::EffectBase& effect,
                   const std::vector<Anchor::ClipVector>& points, const Anchor::ClipVector& origin, LineKind kind,
                   const Anchor::AnchorColour& colour) {
    const std::size_t m = points.size();
    const auto segment = [&](const Anchor::ClipVector& a, const Anchor::ClipVector& b) {
        const std::array<Anchor::ClipVector, 2> ends{a, b};
        list.addPathAnchor(&effect, ends, colour);
    };
    // The empty case must leave early, because points[m - 1] below would wrap to a huge index.
    if (m == 0 || kind == LineKind::None) return;
    if (kind == LineKind::Star) {
        for (const auto& p : points) segment(p, origin);
        return;
    }
    // Written as k + 1 < m, the test needs no subtraction on an unsigned size. A single point
    // gives no segment here, though Arm still ties it to the origin.
    for (std::size_t k = 0; k + 1 < m; ++k) segment(points[k], points[k + 1]);
    if (kind == LineKind::Loop) segment(points[m - 1], points[0]);
    if (kind == LineKind::Arm) segment(points[m - 1], origin);
}

} // namespace

int getpoint(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    // The type of the first argument picks the form. lua_type does not convert, so the string "1"
    // is taken as a target name and ends in the invalid target error, unlike in getvalue.
    if (lua.lua_type(state, 1) == Lua::typeNumber) {
        const std::int32_t n = checkInteger(lua, state, 1);
        const std::int32_t offset = count >= 2 ? checkInteger(lua, state, 2) : 0;
        const std::int32_t wanted = count >= 3 ? checkInteger(lua, state, 3) : 1;
        const Effect::EffectItemNumber& item = movementItem(running());
        // A lone point number reads the item itself and never consults the link group.
        if (count == 1) {
            lua.lua_pushnumber(state, pointValue(item, n));
            return 1;
        }
        if (wanted < 1) return 0;
        // Lua 5.1 guarantees only 20 free stack slots to a C function, and the script chooses this
        // count, so room has to be reserved before the pushes.
        if (lua.lua_checkstack(state, wanted) == 0) lua.luaL_error(state, "stack overflow (too many point values)");
        // From the second item of a group of three, offset 0 and count 3 read places 1, 2 and 0,
        // as long as the members share the movement and flags.
        for (std::int32_t i = 0; i < wanted; ++i) lua.lua_pushnumber(state, pointValue(linkMember(item, i, offset), n));
        return wanted;
    }

    // The characters belong to the Lua string in slot 1, which stays on the stack, so the pointer
    // remains valid up to the error message at the end.
    const char* asked = lua.luaL_checklstring(state, 1, nullptr);
    const std::string_view name(asked);
    const bool timeAtPoint = name == "time" && count >= 2;
    const std::int32_t k = timeAtPoint ? checkInteger(lua, state, 2) : 0;
    // The option is mandatory for timecontrol, where luaL_checklstring raises an error if it is
    // missing; for other targets it stays null and is not read.
    const char* option = name == "timecontrol" ? lua.luaL_checklstring(state, 2, nullptr) : nullptr;
    ScriptPluginInstance& run = running();
    const Effect::EffectItemNumber& item = movementItem(run);

    if (name == "num") {
        lua.lua_pushinteger(state, static_cast<Lua::Integer>(item.values.size()));
        return 1;
    }
    if (name == "param") {
        // luaL_error does not return, so front() below is reached only with a parameter present.
        // Further parameters are not reported.
        if (item.movementParams().empty()) lua.luaL_error(state, "no set param");
        lua.lua_pushnumber(state, item.movementParams().front());
        return 1;
    }
    if (name == "accelerate" || name == "decelerate") {
        const std::uint32_t bit =
            name == "accelerate" ? Effect::EffectItemNumber::Acceleration : Effect::EffectItemNumber::Deceleration;
        lua.lua_pushboolean(state, (item.flags & bit) != 0 ? 1 : 0);
        return 1;
    }
    if (name == "link") {
        const auto* group = item.linkedItems();
        // The place is counted from zero, and an item without a group answers 0 and 1, as if it
        // were a group of its own.
        std::size_t place = 0, size = 1;
        if (group && !group->empty()) {
            const auto found = std::find(group->begin(), group->end(), &item);
            place = found == group->end() ? 0 : static_cast<std::size_t>(found - group->begin());
            size = group->size();
        }
        lua.lua_pushinteger(state, static_cast<Lua::Integer>(place));
        lua.lua_pushinteger(state, static_cast<Lua::Integer>(size));
        return 2;
    }
    if (name == "timecontrol") {
        const std::string_view kind(option);
        if (kind != "index" && kind != "time") lua.luaL_error(state, "invalid get point timecontrol option=%s", option);
        if (!run.section) notMovementScript();
        const Effect::SectionPosition& section = *run.section;
        const Effect::EffectContextCommon& context = pointContext(run);
        const Effect::ObjectFrames frames = context.objectFrames();
        // The easing is applied to the position within the section, then spread over the object's
        // whole length. An eased 0.25 over 120 frames is frame 30 after the start, given as a
        // section position for "index" and in seconds for "time".
        const double eased = item.applyEasing(section.position);
        const double length = frames.end - frames.start;
        if (kind == "index")
            lua.lua_pushnumber(state, item.getSectionPosition(context, frames.start + eased * length));
        else
            lua.lua_pushnumber(state, context.sceneFacts().secondsOf(eased * length));
        return 1;
    }
    if (name == "index" || name == "time" || name == "framerate") {
        const Effect::EffectContextCommon& context = pointContext(run);
        const Effect::SceneFacts scene = context.sceneFacts();
        if (name == "framerate") {
            // The cast makes this a floating-point division: rate 30000 and scale 1001 give about
            // 29.97.
            lua.lua_pushnumber(state, static_cast<double>(scene.rate) / scene.scale);
            return 1;
        }
        if (name == "index") {
            lua.lua_pushnumber(state, item.getSectionPosition(context, context.time));
            return 1;
        }
        const Effect::ObjectFrames frames = context.objectFrames();
        double frame = context.time;
        if (timeAtPoint) {
            // The values include both ends, so four values mean midpoints 1 and 2, while k 3 and
            // above is the end and k below 1 the start. If the object has fewer midpoints than the
            // item has values for, the answer is one frame past the end.
            const std::int64_t lastMidpoint = static_cast<std::int64_t>(item.values.size()) - 1;
            if (k < 1)
                frame = frames.start;
            else if (k < lastMidpoint)
                frame = k - 1 < frames.midpointCount()
                            ? frames.start + frames.midpoints[static_cast<std::size_t>(k - 1)]
                            : static_cast<double>(frames.end) + 1;
            else
                frame = frames.end;
        }
        // The answer counts from the object's start, so point 0 is 0 seconds; without a point
        // number it is the current time.
        lua.lua_pushnumber(state, scene.secondsOf(frame - frames.start));
        return 1;
    }
    lua.luaL_error(state, "invalid get point target=%s", asked);
    return 0;
}

int getvalue(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    // Track numbers may come as 1 or "1". luaL_checklstring turns a number into its string in
    // place, so findTrackItem gets text in both cases.
    const bool numeric = lua.lua_isnumber(state, 1) != 0; // a number or a string Lua reads as one
    const char* asked = lua.luaL_checklstring(state, 1, nullptr);
    const double seconds = count >= 2 ? lua.luaL_checknumber(state, 2) : 0.0;
    const std::int32_t k = count >= 3 ? checkInteger(lua, state, 3) : 0;
    ScriptPluginInstance& run = running();
    Effect::EffectContext& target = run.getRenderVideoTarget();
    if (std::string_view(asked) == "scenechange") {
        lua.lua_pushnumber(state, run.progress);
        return 1;
    }

    // The result lives outside the block so that the copied context is destroyed before the error
    // below can jump out of the function. Raising that error inside the block would skip the
    // copy's destructor.
    std::optional<double> value;
    {
        // Layer, object and time are changed on a copy, which leaves the run's own target where it
        // was for the rest of the script.
        Effect::EffectContext copy = target;
        const Effect::EffectItemNumber* item = numeric ? run.findTrackItem(asked) : nullptr;
        std::string_view name(asked);
        if (!item) {
            if (name.starts_with("layer")) name = moveToLayer(copy, name, displayName(run));
            // An object that is not a source gives way to the first object of the list. A
            // successful move to a layer has left a source here, so it is not undone.
            if (copy.object && !isSource(*copy.object) && copy.objectList && !copy.objectList->empty())
                copy.setObject(copy.objectList->front());
        }
        // This follows the choice of object, because the seconds and midpoints count from the
        // start of the object finally picked.
        if (count >= 2 && copy.object) moveToTime(copy, seconds, count >= 3 ? k : 0);
        if (item) {
            // The cast rounds to single precision, so a track value of 0.1 reaches Lua as about
            // 0.1000000015.
            value = static_cast<float>(item->getValue(copy));
        } else if (name == "time") {
            if (copy.object) value = copy.sceneFacts().secondsOf(copy.time - copy.objectFrames().start);
        } else {
            // Without a source or a second effect the view keeps its defaults, so known names
            // still get an answer and only unknown ones raise the error. A number that matches no
            // track also ends here as an unknown name.
            Effect::ObjectTransformContext view;
            if (copy.object && isSource(*copy.object) && copy.object->effects.size() >= 2 && copy.object->effects[1])
                view = copy.object->effects[1]->getOutputView(copy);
            value = placementValue(name, view);
        }
    }
    if (!value) lua.luaL_error(state, "invalid get value target=%s", asked);
    lua.lua_pushnumber(state, *value);
    return 1;
}

int setanchor(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const bool fromTable = lua.lua_type(state, 1) == Lua::typeTable;
    // The name separates the two forms: a named list publishes anchors and is written back to a
    // global table, while a table passed directly only supplies points for lines.
    const char* name = fromTable ? nullptr : lua.luaL_checklstring(state, 1, nullptr);
    std::int32_t points = checkInteger(lua, state, 2);
    AnchorOptions options;
    // Unknown options are ignored, and of several line kinds the last one wins.
    for (int i = 3; i <= count; ++i) {
        const std::string_view option(lua.luaL_checklstring(state, i, nullptr));
        if (option == "xyz") {
            options.xyz = true;
        } else if (option == "inout") {
            options.inout = true;
        } else if (option == "color") {
            if (i < count) {
                // The colour takes the next argument, which the increment keeps from being read as
                // an option. 0xff8000 becomes 1, about 0.502, 0 and an alpha of 1; "color" as the
                // last argument changes nothing.
                const std::int32_t colour = checkInteger(lua, state, ++i);
                options.colour = {((colour >> 16) & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f,
                                  (colour & 0xff) / 255.0f, 1.0f};
            }
        } else if (option == "line") {
            options.lines = LineKind::Line;
        } else if (option == "loop") {
            options.lines = LineKind::Loop;
        } else if (option == "star") {
            options.lines = LineKind::Star;
        } else if (option == "arm") {
            options.lines = LineKind::Arm;
        }
    }
    ScriptPluginInstance& run = running();
    Effect::EffectContext& context = run.getRenderVideoTarget();
    Effect::ScriptEffect& effect = run.getEffect();
    if (!context.object) return 0;
    const auto& chain = context.object->effects;
    const auto inChain = std::find_if(chain.begin(), chain.end(), [&](const auto& e) { return e.get() == &effect; });
    // An effect outside the object's chain publishes nothing, and the script receives no return
    // value rather than a count.
    if (inChain == chain.end()) return 0;
    // A negative count publishes nothing.
    points = std::max<std::int32_t>(points, 0);
    const int dimension = options.xyz ? 3 : 2;
    const bool tracks = name && std::string_view(name) == "track";
    if (tracks) {
        // For "track" the script's count is replaced by the longest of the first two or three
        // tracks: tracks with 2 and 4 values give 4 points.
        std::size_t most = 0;
        for (int t = 0; t < dimension; ++t)
            if (const auto* track = Effect::getScriptTrackItem(effect, t)) most = std::max(most, track->values.size());
        points = static_cast<std::int32_t>(most);
    }

    const auto self = Effect::anchorPublisher(context, effect, true, "Plugin::ScriptFunctions::setanchor");
    if (self) {
        const std::size_t length = static_cast<std::size_t>(dimension) * static_cast<std::size_t>(points);
        std::vector<float> values;
        if (tracks) {
            // One missing track leaves the list empty, and the padding below then places every
            // point at zero.
            bool present = true;
            for (int t = 0; t < dimension; ++t) present = present && Effect::getScriptTrackItem(effect, t);
            if (present) values = Effect::getScriptTrackPointValues(effect, context, dimension, points);
        } else if (name) {
            values = Effect::getLocalValueList(effect, name);
        } else {
            values = readNumberList(state, 1);
        }
        // The padding guarantees that the point loop stays in bounds: 2 points with xyz need 6
        // values. A longer list is kept whole, and its full size also goes into each anchor's tag.
        if (values.size() < length) values.resize(length, 0.0f);
        if (name) {
            lua.lua_getfield(state, Lua::globalsIndex, name);
            // Only an existing global table is filled, from index 1; a missing or other value is
            // not replaced. The pop afterwards is needed in both cases, as lua_getfield pushes
            // something either way.
            if (lua.lua_type(state, -1) == Lua::typeTable) {
                for (std::size_t i = 0; i < values.size(); ++i) {
                    lua.lua_pushnumber(state, static_cast<double>(i + 1));
                    lua.lua_pushnumber(state, values[i]);
                    lua.lua_settable(state, -3);
                }
            }
            lua.lua_settop(state, -2);
        }

        Effect::ObjectTransformContext placement = context.transform;
        Render::getObjectTransformContext(context, placement);
        const Anchor::AnchorMatrix m =
            placement.transformToScreen(context.facts.placements("Plugin::ScriptFunctions::setanchor"));
        Anchor::AnchorList& list = *context.anchorList;
        std::vector<Anchor::ClipVector> ends;
        for (std::int32_t i = 0; i < points; ++i) {
            // Values are stored point by point, so point 2 starts at 4 with two dimensions and at
            // 6 with three.
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(dimension);
            const float x = values[at], y = values[at + 1], z = dimension == 3 ? values[at + 2] : 0.0f;
            ends.push_back(transformed(m, x, y, z));
            // Its end is already collected, so a table's point still takes part in the lines.
            if (!name) continue;
            std::uint32_t flags = dimension == 3 ? 0x1000000u : 0x800000u;
            // Of 4 points, 0 and 1 add 1 while 2 and 3 add 2. Doubling in 64 bits cannot overflow
            // for a large index.
            if (options.inout) flags += 2 * static_cast<std::int64_t>(i) < points ? 1u : 2u;
            auto& anchor = list.addObjectPointAnchor(context.object, self, i, x, y, z, m, flags);
            anchor.name = name;
            anchor.tag = static_cast<std::uint32_t>(values.size());
            anchor.dragMatrix = m;
            // Both drag vectors start out at the same untransformed point; the matrix is stored
            // beside them.
            anchor.dragVectors[0] = {x, y, z, 1.0f};
            anchor.dragVectors[1] = anchor.dragVectors[0];
        }
        const Anchor::ClipVector origin = transformed(m, 0, 0, 0);
        if (options.inout) {
            // Each half is drawn as a group of its own, so no line joins the two. With 5 points
            // half is 2, and the last point is in neither group.
            const std::size_t half = static_cast<std::size_t>(points / 2);
            const std::vector<Anchor::ClipVector> in(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(half));
            const std::vector<Anchor::ClipVector> out(ends.begin() + static_cast<std::ptrdiff_t>(half),
                                                      ends.begin() + static_cast<std::ptrdiff_t>(2 * half));
            addGroupLines(list, effect, in, origin, options.lines,
                          Effect::styleColour("AnchorIn").value_or(Anchor::AnchorColour{1, 1, 1, 1}));
            addGroupLines(list, effect, out, origin, options.lines,
                          Effect::styleColour("AnchorOut").value_or(Anchor::AnchorColour{1, 1, 1, 1}));
        } else {
            addGroupLines(list, effect, ends, origin, options.lines, options.colour);
        }
    }
    // The count is returned even when nothing was published, as the clamped request or the number
    // found from the tracks.
    lua.lua_pushinteger(state, points);
    return 1;
}

} // namespace Plugin::ScriptFunctions
