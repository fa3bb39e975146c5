// obj.load: the object image of a script becomes a movie frame, an image file, a figure, a plane
// of one colour, part of the frame or of the temporary buffer, or another layer's picture. The
// placement starts afresh with every load, and the object variables and the pixel copy follow
// the new image.
//
// Under Lua 5.1 an argument error leaves the function without unwinding it, so every handler
// reads its arguments before it makes anything that owns memory; errors of its own are thrown.
#include "effect/effect_base.h"
#include "effect/effect_item_select.h"
#include "effect/image_services.h"
#include "foundation/color.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "io/input_plugin.h"
#include "io/input_service.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/resource/text_format.h"
#include "media/resource_buffer.h"
#include "media/text_draw.h"
#include "model/object.h"
#include "model/scene.h"
#include "platform/lua/lua_module.h"
#include "render/pre_input_buffer.h"
#include "render/resource_cache.h"
#include "script/script_function_support.h"
#include "script/script_function_table.h"
#include "script/script_images.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Plugin::ScriptFunctions {

namespace {

using namespace ScriptSupport;

// Names are matched exactly, case included. A match makes the first argument the type and moves
// the type's own arguments to position 2. "before" is served by the final else in load, so a name
// added here without a branch of its own there would load the transition's picture.
constexpr std::array<std::string_view, 9> loadTypes{"movie",       "image",      "text",  "figure", "plane",
                                                    "framebuffer", "tempbuffer", "layer", "before"};

bool isLoadType(std::string_view name) {
    return std::find(loadTypes.begin(), loadTypes.end(), name) != loadTypes.end();
}

// Takes the first entry whose name matches exactly, so a later duplicate is never reached. The
// pointer leads into the service's own list and must not be kept across a change to it. Null means
// no such figure or no resource service yet.
const Resource::FigureEntry* findFigure(std::string_view name) {
    if (!Resource::ResourceService::exists()) return nullptr;
    for (const auto& entry : Resource::ResourceService::get().figures.entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

// The type a first argument that names none stands for, by its file name.
std::string_view guessType(const std::string& text) {
    std::string extension = System::FileName::getExtension(text);
    // The lower-casing makes "PNG" and "png" alike. It goes through unsigned char because tolower
    // is undefined for negative char values, which the bytes of non-ASCII names can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!extension.empty() && Plugin::InputService::exists()) {
        // Images are asked first, so an extension known to both lists loads as an image.
        if (Plugin::InputService::get().isImageExtension(extension)) return "image";
        if (Plugin::InputService::get().isVideoExtension(extension)) return "movie";
    }
    // The whole text is compared with the figure names, not just its extension, so a text that
    // equals a figure's name loads the figure. Passing "text" as the type avoids this.
    if (extension == "svg" || findFigure(text)) return "figure";
    return "text";
}

// Takes the colour as 0xRRGGBB and ignores the top byte: 0xff8000 gives red 1, green 128/255 and
// blue 0.
System::ColorRGBA opaque(std::int32_t colour) {
    System::ColorRGBA rgba;
    rgba.red = ((colour >> 16) & 0xff) / 255.0f;
    rgba.green = ((colour >> 8) & 0xff) / 255.0f;
    rgba.blue = (colour & 0xff) / 255.0f;
    rgba.alpha = 1.0f;
    return rgba;
}

// The object's own time in seconds, as obj.time has it.
double objectSeconds(const Effect::EffectContext& context) {
    if (!context.object || !context.scene) return 0.0;
    const auto frames = context.objectFrames();
    // Counts the frames since the object's start, less the frame offset, before turning them into
    // seconds: time 130, start 100 and offset 10 give 20 frames.
    return context.sceneFacts().secondsOf(context.time - frames.start - context.frameOffset);
}

// The run takes over the handle and lets go of its old image. Null leaves the run without an
// object image, which differs from not calling this at all, where the old image stays.
void replaceImage(ScriptPluginInstance& run, Effect::ImageHandle image) { run.objectImage = std::move(image); }

// The decorations of the font types: outline width relative to the size, shadow, rounded corners.
struct Decoration {
    float outline;
    float shadow;
    bool rounded;
};
// The row is picked by the font type number, so the order is fixed: type 3 has the 0.15 outline,
// and type 6 is the one without rounded corners. A row put in between would change what existing
// scripts draw.
constexpr std::array<Decoration, 7> decorations{{{0.0f, 0.0f, true},
                                                 {0.0f, 1.0f, true},
                                                 {0.0f, 0.5f, true},
                                                 {0.15f, 0.0f, true},
                                                 {0.075f, 0.0f, true},
                                                 {0.225f, 0.0f, true},
                                                 {0.075f, 0.0f, false}}};

// The text in the script's font, shown up to the time at the speed (characters a second; 0 all);
// none when it lays out empty.
Effect::ImageHandle textImage(const std::string& text, double speed, double seconds) {
    // This is the state that setfont writes, so a text load uses whatever font was set last.
    const ScriptFontState& font = scriptFontState();
    // setfont stores the type unchecked, so it is clamped here to keep the index inside the table:
    // -1 reads row 0 and 9 reads row 6.
    const Decoration& row = decorations[static_cast<std::size_t>(std::clamp(font.type, 0, 6))];
    Media::TextDraw layout;
    layout.text = text;
    layout.displayTime = seconds;
    layout.speed = speed;
    std::string family = font.name;
    // A family this machine lacks reads as the default one, as the text object's font does.
    const auto& installed = Effect::EffectItemFontSelect::getFontList();
    // An empty list of installed families proves nothing about the name, so the name is then
    // passed on as it is.
    if (!family.empty() && !installed.labels.empty() && !installed.contains(family)) {
        System::Log::warn("Plugin::ScriptFunctions::load", "font family not installed, using the default family. [%s]",
                          family);
        family.clear();
    }
    layout.fontName = family.empty() ? Resource::defaultFontFamily() : family;
    layout.fontSize = font.size;
    layout.edgeFactor = row.outline;
    layout.shadowFactor = row.shadow;
    layout.roundJoin = row.rounded;
    layout.color = {font.color[0], font.color[1], font.color[2], font.color[3]};
    layout.edgeColor = {font.color2[0], font.color2[1], font.color2[2], font.color2[3]};
    // The layout needs every field above and gives the size read below, so it has to stand between
    // the two.
    layout.layout();
    const int width = layout.imageWidth(), height = layout.imageHeight();
    // A buffer without width or height is not made. The caller takes null as a sign to keep its
    // image.
    if (width <= 0 || height <= 0) return nullptr;
    auto image =
        std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // Cleared before drawing, so that pixels the text does not cover hold zero.
    image->clearUav(0);
    layout.draw(*image);
    return image;
}

// x, y, w, h clamped to the W x H image: w and h to what lies right of and below (x, y).
struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};
// The clamping is done on doubles because converting a value outside the range of int is
// undefined; fractions are then cut off. A negative x moves to 0 without shortening w: x -10 and w
// 50 give 0 and 50. An empty result comes back with w or h 0, which the callers have to test.
Region clampRegion(double x, double y, double w, double h, int width, int height) {
    Region r;
    r.x = static_cast<int>(std::clamp(x, 0.0, static_cast<double>(width)));
    r.y = static_cast<int>(std::clamp(y, 0.0, static_cast<double>(height)));
    // Uses the x already clamped, so the upper bound cannot be negative, as std::clamp requires.
    // In an image 120 wide, x 100 and w 50 give w 20.
    r.w = static_cast<int>(std::clamp(w, 0.0, static_cast<double>(width - r.x)));
    r.h = static_cast<int>(std::clamp(h, 0.0, static_cast<double>(height - r.y)));
    return r;
}

// The picture of the visible video object on the layer (1-based), with its filters when asked.
Effect::ImageHandle layerImage(Effect::EffectContext& target, std::int32_t layer, bool filters) {
    // A copy, because setObject below points the context at the other layer's object, and the
    // running script must keep its own.
    Effect::EffectContext copy = target;
    // In 64 bits, so that no layer number wraps into range.
    const std::int64_t index = static_cast<std::int64_t>(layer) - 1;
    // The check against the last layer also makes the cast to int on the next line lossless.
    if (!copy.scene || index < 0 || index > copy.scene->getLastLayer()) return nullptr;
    auto object = copy.scene->findLayerObject(static_cast<int>(index), copy.frame, Effect::EffectMedia::Video);
    // The picture is drawn by the first effect, so an object that does not begin with an input
    // effect has none to give.
    if (!object || object->effects.empty() || !object->effects.front() ||
        object->effects.front()->role != Effect::EffectRole::Input)
        return nullptr;
    // Has to come before the input and the filters run, since both are handed this context and
    // would otherwise work for the script's own object.
    copy.setObject(object);
    Effect::ImageHandle image = object->effects.front()->inputVideo(copy);
    if (filters)
        for (std::size_t i = 1; i < object->effects.size() && image; ++i) {
            // Starts after the input at 0. Each filter takes the image of the one before and gives
            // back its own, so the order of the chain matters, and a filter that returns null ends
            // the loop with no picture.
            auto& effect = object->effects[i];
            if (!effect || effect->disable || !effect->isVideoFilter()) continue;
            image = effect->filterVideo(copy, std::move(image));
        }
    // The clone gives the script pixels of its own, apart from any the layer's effects may still
    // hold.
    return image ? image->clone() : nullptr;
}

} // namespace

// Runs in a fixed order: read every argument, reset the placement, make the image under the device
// lock, then refresh what depends on it. The return value is the number of Lua results, which is 1
// for a movie and 0 for the other types.
int load(lua_State* state) {
    const Lua::Api& lua = currentApi();
    const int count = lua.lua_gettop(state);
    const char* first = lua.luaL_checklstring(state, 1, nullptr);
    const bool named = isLoadType(first);
    // The position of the first argument after the type: 2 for load("image", path), but 1 for
    // load(path), where the type is guessed and the first argument is the path itself.
    const int k = named ? 2 : 1;
    // Every argument a handler reads is read here, before anything that owns memory is made.
    const auto number = [&](int index, double otherwise) {
        // The default serves only arguments left off the end. An explicit nil in the middle still
        // counts towards the total, so it reaches the check and raises an error.
        return count >= index ? lua.luaL_checknumber(state, index) : otherwise;
    };
    const auto integer = [&](int index, std::int32_t otherwise) {
        return count >= index ? checkInteger(lua, state, index) : otherwise;
    };
    const auto boolean = [&](int index) { return count >= index && lua.lua_toboolean(state, index) != 0; };
    ScriptPluginInstance& run = running();
    Effect::EffectContext& context = run.getRenderVideoTarget();
    // A view and not a string, because the argument checks below may leave the function without
    // running destructors. It stays valid, as it points at a literal or at the argument on the Lua
    // stack.
    const std::string_view type = named ? std::string_view(first) : guessType(first);
    // The path, figure name or text of the types that take one.
    const bool takesText = type == "movie" || type == "image" || type == "figure" || type == "text";
    // A missing argument gives null instead of an error, and the branches below then leave the
    // image as it is.
    const char* argument = takesText && count >= k ? lua.luaL_checklstring(state, k, nullptr) : nullptr;

    // Read per type, still before anything of ours is made below.
    double a = 0, b = 0, c = 0, d = 0;
    std::int32_t colour = -1, size = 100, layer = 0;
    bool flag = false, hasColour = false, region = false;
    // The shared variables change their meaning with the type. For a movie a is the time, for a
    // plane a and b are the sides, for the two buffers a to d are x, y, w and h, and for a text a
    // is the speed and b the time.
    if (type == "movie") {
        a = number(k + 1, 0.0);
        // Although the value is dropped, the check still raises an error for an argument that is
        // no integer.
        if (count >= k + 2) integer(k + 2, 0); // read, not used
    } else if (type == "figure") {
        hasColour = count >= k + 1;
        colour = integer(k + 1, 0xffffff);
        size = integer(k + 2, 100);
        a = number(k + 3, 4000);
        flag = boolean(k + 4);
    } else if (type == "plane") {
        a = lua.luaL_checkinteger(state, k);
        b = lua.luaL_checkinteger(state, k + 1);
        // Tells a colour left out, which makes a transparent plane, from a given 0, which makes an
        // opaque black one.
        hasColour = count >= k + 2;
        colour = integer(k + 2, 0);
    } else if (type == "framebuffer") {
        // The flag is the last argument, either alone or after the four numbers. With k at 2 it is
        // read when the count is 2 or 6; a count of 5 is a region without a flag.
        flag = (count == k || count == k + 4) && boolean(count);
        // With fewer than four arguments after the type, the whole frame is taken.
        region = count >= k + 3;
        if (region) {
            a = lua.luaL_checknumber(state, k);
            b = lua.luaL_checknumber(state, k + 1);
            c = lua.luaL_checknumber(state, k + 2);
            d = lua.luaL_checknumber(state, k + 3);
        }
    } else if (type == "tempbuffer") {
        // Stricter than the frame buffer: a single argument here makes all four required, and a
        // missing one raises an error.
        region = count >= k;
        if (region) {
            a = lua.luaL_checknumber(state, k);
            b = lua.luaL_checknumber(state, k + 1);
            c = lua.luaL_checknumber(state, k + 2);
            d = lua.luaL_checknumber(state, k + 3);
        }
    } else if (type == "layer") {
        layer = checkInteger(lua, state, k);
        flag = boolean(k + 1);
    } else if (type == "text") {
        a = number(k + 1, 0.0);
        b = number(k + 2, 0.0);
    }

    // The placement starts afresh with every load.
    Effect::ObjectTransformContext& t = context.transform;
    // Comes after all argument checks, so a bad argument leaves the placement untouched, while the
    // errors thrown further down find it already reset.
    t.x = t.y = t.z = 0;
    t.rotationX = t.rotationY = t.rotationZ = 0;
    t.zoomX = t.zoomY = t.zoomZ = 1;
    t.centerX = t.centerY = t.centerZ = 0;
    t.alpha = 1;

    int results = 0;
    {
        // Held while the image is made and released at the end of this block, before the object
        // variables are set.
        auto lock = Media::Direct3DService::get().lock();
        // From here on there are objects with destructors in scope, so failures must be thrown and
        // not raised through Lua.
        const std::string path = argument ? resolveScriptPath(run, argument) : std::string();
        if (type == "movie") {
            double length = 0;
            if (argument && *argument) {
                // Without a time argument the movie runs along with the object.
                const double seconds = count >= k + 1 ? a : objectSeconds(context);
                auto frame = context.facts.images && !path.empty()
                                 ? context.facts.images->getMovieFrame(path, 0, seconds)
                                 : nullptr;
                // The frame is copied into a buffer of the script's own. If there is no frame, the
                // object image is dropped and not kept.
                replaceImage(run, frame ? std::make_unique<Media::ResourceBuffer>(*frame) : nullptr);
                if (Plugin::InputService::exists() && !path.empty())
                    if (auto file = Plugin::InputService::get().getInputFile(path, 1); file && file->rate > 0)
                        length = static_cast<double>(file->frameNum) * file->scale / file->rate;
            }
            // Pushed in every case, so the script gets a number even when nothing was loaded: 0.
            lua.lua_pushnumber(state, length);
            results = 1;
        } else if (type == "image") {
            if (argument && *argument) {
                auto picture = context.facts.images && !path.empty() ? context.facts.images->getImage(path) : nullptr;
                // A path that yields no picture removes the image, whereas a missing or empty
                // argument keeps it.
                replaceImage(run, picture ? std::make_unique<Media::ResourceBuffer>(*picture) : nullptr);
            }
        } else if (type == "figure") {
            if (argument && *argument) {
                // Tested before the casts to unsigned below, where a negative size would turn into
                // a huge one.
                if (size <= 0) {
                    // A figure in the list wins over a file that has the same name.
                    replaceImage(run, nullptr);
                } else if (const Resource::FigureEntry* entry = findFigure(argument)) {
                    replaceImage(run, Resource::renderFigureEntry(
                                          *entry, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size),
                                          opaque(hasColour ? colour : 0xffffff), static_cast<float>(a), flag,
                                          Media::DxgiFormat::Unknown));
                } else if (!path.empty() && std::filesystem::is_regular_file(path)) {
                    // A file outside the list is drawn through a temporary entry, so that both
                    // cases share one renderer.
                    Resource::FigureEntry file;
                    file.name = argument;
                    file.file = path;
                    file.kind = Resource::FigureEntry::Shape; // no path: drawn from the file
                    auto image = Resource::renderFigureEntry(
                        file, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size),
                        opaque(hasColour ? colour : 0xffffff), static_cast<float>(a), flag, Media::DxgiFormat::Unknown);
                    // Thrown before the image is replaced, so the script keeps its old one.
                    if (!image) throw std::runtime_error("not supported figure file");
                    replaceImage(run, std::move(image));
                } else {
                    throw std::runtime_error("figure not exist");
                }
            }
        } else if (type == "plane") {
            if (a < 1 || b < 1) {
                replaceImage(run, nullptr);
            } else {
                const auto side = [](double v) {
                    // The limit is applied to the double, so the conversion to unsigned always
                    // gets a value that fits.
                    return static_cast<std::uint32_t>(std::min<double>(v, Media::ResourceBuffer::maxSide));
                };
                auto plane = std::make_unique<Media::ResourceBuffer>(side(a), side(b));
                const auto rgba = opaque(colour);
                const float fill[4] = {hasColour ? rgba.red : 0, hasColour ? rgba.green : 0, hasColour ? rgba.blue : 0,
                                       hasColour ? 1.0f : 0.0f};
                plane->clearRenderTarget(fill);
                replaceImage(run, std::move(plane));
            }
        } else if (type == "framebuffer") {
            Media::RenderBuffer* frame = ScriptImages::frameBuffer(run);
            if (frame) {
                const int width = static_cast<int>(frame->width), height = static_cast<int>(frame->height);
                const Region r = region ? clampRegion(a, b, c, d, width, height) : Region{0, 0, width, height};
                // An empty range is only logged: the script goes on with the image it had.
                if (r.w == 0 || r.h == 0) {
                    System::Log::script(displayName(run), "invalid framebuffer range");
                } else {
                    // The region is cut from a full copy, and the flag takes effect in making that
                    // copy.
                    auto copy = frame->createResourceBuffer(flag);
                    if (!region) {
                        replaceImage(run, std::move(copy));
                    } else {
                        auto part = std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(r.w),
                                                                            static_cast<std::uint32_t>(r.h));
                        part->copyRegion(*copy, r.x, r.y, r.w, r.h);
                        replaceImage(run, std::move(part));
                    }
                }
            }
        } else if (type == "tempbuffer") {
            auto temp = ScriptImages::cache(run).find("tempbuffer");
            // Unlike a missing frame buffer, which changes nothing, this is an error. The buffer
            // must exist first, as setoption makes it for a "drawtarget" with a size.
            if (!temp) throw std::runtime_error("tempbuffer not exist");
            const int width = static_cast<int>(temp->width), height = static_cast<int>(temp->height);
            const Region r = region ? clampRegion(a, b, c, d, width, height) : Region{0, 0, width, height};
            if (r.w == 0 || r.h == 0) {
                System::Log::script(displayName(run), "invalid tempbuffer range");
            } else {
                auto part = std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(r.w),
                                                                    static_cast<std::uint32_t>(r.h));
                // Copied even when the whole buffer is wanted, because the original stays in the
                // cache and may still be drawn into.
                part->copyRegion(*temp, r.x, r.y, r.w, r.h);
                replaceImage(run, std::move(part));
            }
        } else if (type == "layer") {
            // A layer without a visible picture removes the object image.
            replaceImage(run, layerImage(context, layer, flag));
        } else if (type == "text") {
            if (argument) {
                const double seconds = count >= k + 2 ? b : objectSeconds(context);
                // A text that lays out empty keeps the image.
                if (auto text = textImage(argument, a, seconds)) replaceImage(run, std::move(text));
            }
        } else {
            // "before": the transition's previous picture, moved out, so that a second load in the
            // same render finds none.
            auto previous = std::move(context.sceneChangeSource);
            auto* frame = dynamic_cast<Media::RenderBuffer*>(previous.get());
            // The copy is taken while the moved-out picture still lives; it is released at the end
            // of this branch. Without a texture the object image becomes null.
            replaceImage(run, frame && frame->hasTexture() ? frame->createResourceBuffer(true) : nullptr);
        }
    }
    // Runs on every normal return, even when the image was kept, since the placement has changed
    // anyway.
    run.setObjectVariables();
    // A pixel copy of the old image would otherwise outlive the image it was taken from.
    run.dropPixelCopy();
    return results;
}

} // namespace Plugin::ScriptFunctions
