// The script functions that compute numbers and colours: bit operations, colour joins and splits
// (also along the object's running time), the curve through four points and the turned quad.
// They keep no state and touch no image.
#include "effect/curve.h"
#include "effect/effect_context.h"
#include "foundation/color.h"
#include "model/object.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"
#include "script/script_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Plugin::ScriptFunctions {

namespace {

using namespace ScriptSupport;

double numberAt(const Lua::Api& lua, lua_State* state, int index) { return lua.luaL_checknumber(state, index); }

int clampChannel(long value) { return static_cast<int>(std::clamp(value, 0L, 255L)); }

// Each channel is clamped by itself, so one out of range cannot spill into its neighbour: 300, 128
// and -5 give 0xff8000.
double joinColor(int red, int green, int blue) {
    return static_cast<double>((clampChannel(red) << 16) | (clampChannel(green) << 8) | clampChannel(blue));
}

// How far the run is through its object, from the first frame (0) to one frame past the last (1):
// effect and movement scripts alike. Without an object and scene there is no time: 0.
double runningFraction() {
    const ScriptPluginInstance* instance = currentScriptInstance();
    const Effect::EffectContextCommon* context = instance ? runContext(*instance) : nullptr;
    if (!context || !context->object || !context->scene) return 0.0;
    const Effect::ObjectFrames frames = context->objectFrames();
    const Effect::SceneFacts scene = context->sceneFacts();
    const double rate = scene.rate, scale = scene.scale;
    // The extra 1 counts the last frame as a full one. For frames 100 to 199, time 150 gives
    // 50/100 = 0.5 and time 199 gives 0.99, so the end value is not quite reached inside the
    // object.
    return ((context->time - frames.start) * scale / rate) /
           ((static_cast<double>(frames.end) - frames.start + 1) * scale / rate);
}

// Takes the hue in degrees and the other two in percent, scales them to fractions for hsvToRgb and
// rounds each channel to the nearest integer: 0, 100, 100 gives 0xff0000.
int pushJoinedHsv(const Lua::Api& lua, lua_State* state, double hue, double saturation, double value) {
    const System::ColorRGBA rgb = System::hsvToRgb(
        static_cast<float>(hue / 360.0), static_cast<float>(saturation / 100.0), static_cast<float>(value / 100.0));
    lua.lua_pushnumber(state, joinColor(static_cast<int>(std::clamp(std::lroundf(rgb.red * 255.0f), 0L, 255L)),
                                        static_cast<int>(std::clamp(std::lroundf(rgb.green * 255.0f), 0L, 255L)),
                                        static_cast<int>(std::clamp(std::lroundf(rgb.blue * 255.0f), 0L, 255L))));
    return 1;
}

// Sine and cosine together, in single precision, by the fixed reduction and polynomials.
void sineCosine(float angle, float& sine, float& cosine) {
    // Finds the nearest whole turn by adding half, away from zero, before the cast cuts off the
    // fraction. Angle 7 gives 1.61, so one turn comes off and about 0.717 is left.
    const int turns = static_cast<int>(angle >= 0.0f ? angle * 0.15915494f + 0.5f : angle * 0.15915494f - 0.5f);
    float y = angle - static_cast<float>(turns) * 6.2831855f;
    float sign = 1.0f;
    // Folds the angle into a quarter turn either side of 0, where the polynomials hold. Mirroring
    // keeps the sine but flips the cosine, hence the sign: 3 becomes about 0.1416 with sign -1.
    if (y > 1.5707964f) {
        y = 3.1415927f - y;
        sign = -1.0f;
    } else if (y < -1.5707964f) {
        y = -3.1415927f - y;
        sign = -1.0f;
    }
    const float u = y * y;
    // Both polynomials run in the square of the angle. The last factor y gives the sine its sign.
    sine = (((((2.7525562e-6f - u * 2.3889859e-8f) * u - 0.00019840874f) * u + 0.008333331f) * u - 0.16666667f) * u +
            1.0f) *
           y;
    cosine =
        sign * (((((2.4760495e-5f - u * 2.6051615e-7f) * u - 0.0013888378f) * u + 0.041666638f) * u - 0.5f) * u + 1.0f);
}

template <typename Operation>
int bitwise(lua_State* state, Operation operation) {
    const Lua::Api& lua = currentApi();
    const std::uint32_t a = static_cast<std::uint32_t>(checkInteger(lua, state, 1));
    const std::uint32_t b = static_cast<std::uint32_t>(checkInteger(lua, state, 2));
    // The result is pushed unsigned, so AND of -1 and -1 gives 4294967295, whereas SHIFT gives
    // signed results.
    lua.lua_pushnumber(state, static_cast<double>(operation(a, b)));
    return 1;
}

} // namespace

int OR(lua_State* state) {
    return bitwise(state, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

int AND(lua_State* state) {
    return bitwise(state, [](std::uint32_t a, std::uint32_t b) { return a & b; });
}

int XOR(lua_State* state) {
    return bitwise(state, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

int SHIFT(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const std::int32_t a = checkInteger(lua, state, 1);
    // In 64 bits, so that the smallest count has a magnitude too.
    const std::int64_t count = checkInteger(lua, state, 2);
    if (count >= 0) {
        // The shift is done unsigned, so bits may run into the sign; the result is then read as
        // signed: 1 by 31 gives -2147483648. The count wraps at 32, so 32 changes nothing.
        const std::uint32_t shifted = static_cast<std::uint32_t>(a) << (count % 32);
        lua.lua_pushnumber(state, static_cast<double>(static_cast<std::int32_t>(shifted)));
    } else {
        // A negative count shifts right and keeps the sign: -16 by -2 gives -4. In 64 bits a count
        // of 40 is valid and leaves 0 or -1.
        lua.lua_pushnumber(state, static_cast<double>(static_cast<std::int64_t>(a) >> ((-count) % 64)));
    }
    return 1;
}

int RGB(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    // The number of arguments picks the job: below three splits a colour into three results, three
    // to five joins the first three, and six or more blends two colours.
    if (count < 3) {
        const std::int32_t color = checkInteger(lua, state, 1);
        lua.lua_pushnumber(state, (color >> 16) & 255);
        lua.lua_pushnumber(state, (color >> 8) & 255);
        lua.lua_pushnumber(state, color & 255);
        return 3;
    }
    if (count < 6) {
        const std::int32_t red = checkInteger(lua, state, 1), green = checkInteger(lua, state, 2),
                           blue = checkInteger(lua, state, 3);
        lua.lua_pushnumber(state, joinColor(red, green, blue));
        return 1;
    }
    std::int32_t from[3], to[3];
    for (int k = 0; k < 3; ++k) from[k] = checkInteger(lua, state, 1 + k);
    for (int k = 0; k < 3; ++k) to[k] = checkInteger(lua, state, 4 + k);
    const double t = runningFraction();
    long channel[3];
    // The blend uses the channels as given and only the result is clamped: from 300 to 0 at one
    // half gives 150, not 128.
    for (int k = 0; k < 3; ++k) channel[k] = std::lround(from[k] * (1.0 - t) + to[k] * t);
    lua.lua_pushnumber(state, joinColor(clampChannel(channel[0]), clampChannel(channel[1]), clampChannel(channel[2])));
    return 1;
}

int HSV(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    if (count < 3) {
        const std::int32_t color = checkInteger(lua, state, 1);
        const System::ColorHSV hsv =
            System::rgbToHsv(static_cast<float>((color >> 16) & 255) / 255.0f,
                             static_cast<float>((color >> 8) & 255) / 255.0f, static_cast<float>(color & 255) / 255.0f);
        // Scaled back to degrees and percent, the units the joining form takes, so the results can
        // be passed straight back in.
        lua.lua_pushnumber(state, hsv.hue * 360.0f);
        lua.lua_pushnumber(state, hsv.saturation * 100.0f);
        lua.lua_pushnumber(state, hsv.value * 100.0f);
        return 3;
    }
    if (count < 6)
        return pushJoinedHsv(lua, state, numberAt(lua, state, 1), numberAt(lua, state, 2), numberAt(lua, state, 3));
    double from[3], to[3];
    for (int k = 0; k < 3; ++k) from[k] = numberAt(lua, state, 1 + k);
    for (int k = 0; k < 3; ++k) to[k] = numberAt(lua, state, 4 + k);
    // The hue runs straight between the two, never the short way round.
    const double t = runningFraction();
    // From hue 350 to 10, the halfway point is therefore 180 and not 0.
    return pushJoinedHsv(lua, state, from[0] * (1.0 - t) + to[0] * t, from[1] * (1.0 - t) + to[1] * t,
                         from[2] * (1.0 - t) + to[2] * t);
}

int interpolation(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    // One value t and four points make 5, 9 or 13 arguments for one, two or three axes. A count in
    // between falls to the lower dimension, and the surplus is ignored.
    const int dimensions = count < 9 ? 1 : count < 13 ? 2 : 3;
    const double t = numberAt(lua, state, 1);
    // Starts at zero, so the axes not given stay 0 in all four points.
    Effect::Point3 points[4]{};
    for (int point = 0; point < 4; ++point)
        for (int axis = 0; axis < dimensions; ++axis)
            points[point][static_cast<std::size_t>(axis)] = numberAt(lua, state, 2 + point * dimensions + axis);
    const Effect::Point3 at = Effect::interpolateSpline(t, points[0], points[1], points[2], points[3]);
    for (int axis = 0; axis < dimensions; ++axis) lua.lua_pushnumber(state, at[static_cast<std::size_t>(axis)]);
    return dimensions;
}

int rotation(lua_State* state) {
    const Lua::Api& lua = currentApi();
    // A wrong number of arguments gives no results and raises no error.
    if (lua.lua_gettop(state) != 10) return 0;
    float corner[8];
    for (int k = 0; k < 8; ++k) corner[k] = static_cast<float>(numberAt(lua, state, 1 + k));
    const float zoom = static_cast<float>(numberAt(lua, state, 9));
    const float angle = static_cast<float>(numberAt(lua, state, 10)) * 0.017453292f;
    float sine = 0, cosine = 0;
    sineCosine(angle, sine, cosine);
    for (int k = 0; k < 4; ++k) {
        const float x = corner[2 * k], y = corner[2 * k + 1];
        // Turns about the origin and scales: with zoom 2 and 90 degrees, the corner (1, 0) goes to
        // about (0, 2). The results keep the order of the corners, x before y.
        lua.lua_pushnumber(state, zoom * (x * cosine - y * sine));
        lua.lua_pushnumber(state, zoom * (x * sine + y * cosine));
    }
    return 8;
}

} // namespace Plugin::ScriptFunctions
