/*
 * Turns the text item into pictures: script blocks are expanded, the items are copied into a
 * Media::TextDraw, and its layout is drawn either as one image or as a separate image per
 * character, each processed and drawn with its own copy of the context. The same filling without a
 * context measures how long the text takes to appear, from which edit events set the object's
 * length. A steady key is given only for texts whose image cannot change from frame to frame.
 */
#include "effects/text_input.h"

#include "effect/effect_service.h"
#include "effect/model_environment.h"
#include "effect/object_frames.h"
#include "effect/palette_manager.h"
#include "effect/script_runner.h"
#include "foundation/event_service.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/setting_service.h"
#include "media/resource_buffer.h"
#include "media/text_draw.h"
#include "model/edit_section.h"
#include "platform/text/utf8.h"
#include "render/object_list.h"
#include "render/section_time.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace Effect {
namespace {

constexpr const char* expandPlace = "Effect::TextInput::expandScript";

// Preset colour names of the palette registry; a name that is none restores the base colour.
bool presetColor(std::string_view name, System::ColorRGBA& colour) {
    const auto found = findPresetColor(name);
    if (found) colour = *found;
    return found.has_value();
}

// Channels from 0 to 255 become 0 to 1, so 255, 51, 0 gives 1, 0.2, 0; the opacity is fixed at 1.
System::ColorRGBA colourOf(const EffectItemColor& item) {
    return System::ColorRGBA{item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f, 1.0f};
}

// The value serves as an index into the table, and one outside it takes the nearest row: 20 gives
// row 17, -1 gives row 0.
const TextInput::Alignment& alignmentRow(int value) {
    const auto& rows = TextInput::alignments();
    return rows.at(static_cast<std::size_t>(std::clamp(value, 0, static_cast<int>(rows.size()) - 1)));
}

const TextInput::Decoration& decorationRow(int value) {
    const auto& rows = TextInput::decorations();
    return rows.at(static_cast<std::size_t>(std::clamp(value, 0, static_cast<int>(rows.size()) - 1)));
}

// Halves away from zero.
int roundFrames(double frames) { return static_cast<int>(std::round(frames)); }

template <typename Row>
OptionList optionsOf(const std::vector<Row>& rows) {
    OptionList list;
    for (const auto& row : rows) list.add(row.value, row.name);
    return list;
}

} // namespace

// Each row must stand at the index equal to its value, because decorationRow looks rows up by
// position. A width of 0.15 at font size 40 means a border of 6.
const std::vector<TextInput::Decoration>& TextInput::decorations() {
    static const std::vector<Decoration> table{
        {0, "標準文字", 0.0f, 0.0f, true},          {1, "影付き文字", 0.0f, 1.0f, true},
        {2, "影付き文字(薄)", 0.0f, 0.5f, true},    {3, "縁取り文字", 0.15f, 0.0f, true},
        {4, "縁取り文字(細)", 0.075f, 0.0f, true},  {5, "縁取り文字(太)", 0.225f, 0.0f, true},
        {6, "縁取り文字(角)", 0.075f, 0.0f, false},
    };
    return table;
}

// Rows are looked up by position here too. The line alignment follows the anchor along the writing
// direction: it equals anchorX + 0.5 in horizontal rows and anchorY + 0.5 in vertical ones, so a
// new row should keep that relation.
const std::vector<TextInput::Alignment>& TextInput::alignments() {
    static const std::vector<Alignment> table{
        {0, "左寄せ[上]", -0.5f, -0.5f, 0.0f, false},   {1, "中央揃え[上]", 0.0f, -0.5f, 0.5f, false},
        {2, "右寄せ[上]", 0.5f, -0.5f, 1.0f, false},    {3, "左寄せ[中]", -0.5f, 0.0f, 0.0f, false},
        {4, "中央揃え[中]", 0.0f, 0.0f, 0.5f, false},   {5, "右寄せ[中]", 0.5f, 0.0f, 1.0f, false},
        {6, "左寄せ[下]", -0.5f, 0.5f, 0.0f, false},    {7, "中央揃え[下]", 0.0f, 0.5f, 0.5f, false},
        {8, "右寄せ[下]", 0.5f, 0.5f, 1.0f, false},     {9, "縦書 上寄[右]", 0.5f, -0.5f, 0.0f, true},
        {10, "縦書 中央[右]", 0.5f, 0.0f, 0.5f, true},  {11, "縦書 下寄[右]", 0.5f, 0.5f, 1.0f, true},
        {12, "縦書 上寄[中]", 0.0f, -0.5f, 0.0f, true}, {13, "縦書 中央[中]", 0.0f, 0.0f, 0.5f, true},
        {14, "縦書 下寄[中]", 0.0f, 0.5f, 1.0f, true},  {15, "縦書 上寄[左]", -0.5f, -0.5f, 0.0f, true},
        {16, "縦書 中央[左]", -0.5f, 0.0f, 0.5f, true}, {17, "縦書 下寄[左]", -0.5f, 0.5f, 1.0f, true},
    };
    return table;
}

// The list is built on the first call, which lets the item initialisers of the first TextInput use
// it whatever the order of static initialisation.
const OptionList& TextInput::decorationList() {
    static const OptionList list = optionsOf(decorations());
    return list;
}

const OptionList& TextInput::alignmentList() {
    static const OptionList list = optionsOf(alignments());
    return list;
}

TextInput::TextInput() : ScriptEffect("テキスト", EffectRole::Input, EffectMedia::Video) {
    kind = EffectKind::TextSource;
    // The flagged items are those editEvent depends on: speed, text and the length switch decide
    // the fitted length, and the per-character switch has a branch of its own.
    displaySpeed.notifyChange = true;
    setDefaultColor(textColor, 255, 255, 255);
    setDefaultColor(shadowColor, 0, 0, 0);
    // The two check buttons take the last fifth of the shared row, behind decoration (0 to 0.4)
    // and alignment (0.4 to 0.8).
    bold.left = 0.8f;
    bold.right = 0.9f;
    italic.left = 0.9f;
    italic.right = 1.0f;
    text.notifyChange = true;
    setDefaultCheck(perCharacter, false);
    perCharacter.notifyChange = true;
    setDefaultCheck(onMotionPath, false);
    setDefaultCheck(fitLength, false);
    fitLength.notifyChange = true;
}

std::shared_ptr<EffectBase> TextInput::createInstance() { return std::make_shared<TextInput>(); }

// Blocks are located in the untouched codes while results go into expanded, so what a script
// writes does not open a block of its own and the found positions stay valid as the text grows or
// shrinks.
std::string TextInput::expandScripts(const std::string& source, EffectContext* context) {
    const std::wstring codes = Platform::Text::toCodePoints(source);
    std::wstring expanded = codes;
    bool any = false;
    // A block runs from "<?" to the first "?>" behind it and holds no zero character; blocks are
    // looked for from the left, each search going on behind the last block. Where the next "?>"
    // and the next zero lie is kept, so that a long text costs one pass however its "<?" fall.
    std::size_t close = 0, zero = 0;
    bool closeKnown = false, zeroKnown = false;
    for (std::size_t at = codes.find(L"<?"); at != std::wstring::npos;) {
        // The search starts behind the opening mark, so in "<?>" the question mark cannot serve
        // both marks. A remembered position is reused until the scan has passed it.
        if (!closeKnown || close < at + 2) {
            close = codes.find(L"?>", at + 2);
            closeKnown = true;
            // With no closing mark left, no later block can close either, so the scan ends and the
            // rest stays as plain text.
            if (close == std::wstring::npos) break;
        }
        if (!zeroKnown || zero < at + 2) {
            // The text's size stands for "no zero left"; it is greater than any closing position,
            // so the test below then lets the block through.
            zero = std::min(codes.find(L'\0', at + 2), codes.size());
            zeroKnown = true;
        }
        // A zero inside the would-be block voids it; the scan resumes behind that zero and the
        // characters stay in the text.
        if (zero < close) {
            at = codes.find(L"<?", zero + 1);
            continue;
        }
        any = true;
        std::wstring script = codes.substr(at + 2, close - at - 2);
        // The short form writes an expression's value: "<?=1+2?>" runs as mes(1+2).
        if (!script.empty() && script[0] == L'=') script = L"mes(" + script.substr(1) + L")";
        std::wstring result;
        // A script that throws leaves the result empty, so its block disappears from the text
        // while the other blocks are still expanded.
        try {
            result = Platform::Text::toCodePoints(
                runScriptForText(*this, context, Platform::Text::fromCodePoints(script), expandPlace));
        } catch (const std::exception&) {
            warnScriptException(expandPlace);
        }
        const std::wstring block = codes.substr(at, close + 2 - at);
        // Every place holding the identical block takes this result, not just the one found at
        // this position.
        for (std::size_t place = expanded.find(block); place != std::wstring::npos;
             place = expanded.find(block, place)) {
            expanded.replace(place, block.size(), result);
            // Stepping over the inserted result matters when it contains the block itself;
            // searching it again would replace it without end.
            place += result.size();
        }
        at = codes.find(L"<?", close + 2);
    }
    return any ? Platform::Text::fromCodePoints(expanded) : source;
}

void TextInput::fillLayout(Media::TextDraw& layout, EffectContext* context) {
    layout.text = expandScripts(text.text, context);
    const System::ColorRGBA main = colourOf(textColor);
    const Decoration& decorationChoice = decorationRow(decoration.value);
    const Alignment& alignmentChoice = alignmentRow(alignment.value);
    // Seconds since the object's start, negative before it; the time stays 0 without a context, an
    // object or a scene.
    double time = 0;
    if (context) {
        layout.speed = displaySpeed.getValue(*context);
        layout.lineSpacing = static_cast<float>(lineSpacing.getValue(*context));
        layout.charSpacing = static_cast<float>(characterSpacing.getValue(*context));
        layout.fontSize = static_cast<float>(size.getValue(*context));
        if (context->object && context->scene) {
            const SceneFacts facts = context->sceneFacts();
            time = facts.secondsOf(context->time - context->objectFrames().start);
        }
    } else {
        layout.speed = displaySpeed.getPointValue(0);
        layout.lineSpacing = static_cast<float>(lineSpacing.getPointValue(0));
        layout.charSpacing = static_cast<float>(characterSpacing.getPointValue(0));
        layout.fontSize = static_cast<float>(size.getPointValue(0));
    }
    std::string family = EffectItemFontSelect::getFamilyName(font.value, "Effect::TextInput::inputVideo");
    if (family.empty()) family = Setting::Style::defaultFontFamily;
    layout.displayTime = time;
    layout.vertical = alignmentChoice.vertical;
    layout.lineAlign = alignmentChoice.lineAlignment;
    layout.fontName = family;
    layout.edgeFactor = decorationChoice.borderWidth;
    layout.shadowFactor = decorationChoice.shadowOpacity;
    layout.roundJoin = decorationChoice.roundJoins;
    layout.bold = bold.value;
    layout.italic = italic.value;
    layout.color = main;
    // The plain decoration, value 0, uses the text colour for its edge, so the shadow colour item
    // has no effect on it.
    layout.edgeColor = decoration.value != 0 ? colourOf(shadowColor) : main;
    layout.presetColor = presetColor;
}

// Null comes back for an empty text, for a layout without area, and in per-character mode, where
// the characters have already been drawn by the time this returns.
ImageHandle TextInput::inputVideo(EffectContext& context) {
    if (text.text.empty()) return nullptr;
    Media::TextDraw layout;
    fillLayout(layout, &context);
    layout.layout();
    const Alignment& row = alignmentRow(alignment.value);
    if (perCharacter.value) {
        drawCharacters(context, layout, row);
        return nullptr;
    }
    const int width = layout.imageWidth();
    const int height = layout.imageHeight();
    if (width <= 0 || height <= 0) return nullptr;
    auto image =
        std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    image->clearUav(0);
    // The centre moves from the image's middle to the chosen anchor: a right-aligned image 200
    // wide gets centerX 100, its right edge.
    context.transform.centerX = static_cast<float>(width) * row.anchorX;
    context.transform.centerY = static_cast<float>(height) * row.anchorY;
    layout.draw(*image);
    return image;
}

// No key means the image may differ between frames. Each test therefore errs towards none: a
// needless redraw only costs time, whereas a wrong key would show a stale image.
std::optional<std::string> TextInput::steadyImageKey(EffectContext& context) {
    if (perCharacter.value || !displaySpeed.usesNoMove() || displaySpeed.getValue(context) != 0) return std::nullopt;
    // Tags that change over time (speed, wait, clear) or depend on the palette (named colours),
    // and script blocks, may give another image on another frame.
    const std::string& source = text.text;
    for (std::size_t at = source.find('<'); at != std::string::npos; at = source.find('<', at + 1)) {
        // Only the character behind the bracket is examined, so ordinary text such as "<cat" also
        // rules the key out.
        if (at + 1 < source.size() && std::string_view("?rwc#").find(source[at + 1]) != std::string_view::npos)
            return std::nullopt;
    }
    // Before its start an object's glyphs have not appeared yet.
    if (context.object && context.scene) {
        const SceneFacts facts = context.sceneFacts();
        if (facts.secondsOf(context.time - context.objectFrames().start) < 0) return std::nullopt;
    }
    // A family this machine lacks is not kept: drawing it warns on every frame, as it should.
    const auto& labels = EffectItemFontSelect::getFontList().labels;
    const auto found = labels.find(font.value);
    if (found == labels.end()) return std::nullopt;
    return *found->second;
}

void TextInput::drawCharacters(EffectContext& context, Media::TextDraw& layout, const Alignment& row) {
    // The count is stored before any copy of the context is made, so every character's copy
    // carries it beside its own index.
    context.extra[1] = layout.glyphCount;
    const auto atlas = layout.drawAtlas();
    if (!atlas) return;
    const auto width = static_cast<float>(layout.imageWidth());
    const auto height = static_cast<float>(layout.imageHeight());
    const SceneFacts facts = context.scene ? context.sceneFacts() : SceneFacts{};
    // A copy of the context for one character: its index and the frames its time counts from.
    const auto characterContext = [&](int index, float time) {
        // The copy keeps one character's changes from reaching the next. Its start offset is the
        // appearance time in whole frames: 0.25 seconds at 30 frames per second is 7.5, rounded to
        // 8.
        EffectContext copy = context;
        copy.extra[0] = index;
        copy.startOffset = roundFrames(facts.framesOf(time));
        return copy;
    };
    const auto filterAndDraw = [&](EffectContext& copy, ImageHandle image) {
        // Processing may return no image, in which case nothing is drawn for this character.
        image = Render::processObjectImage(copy, std::move(image));
        if (image) Render::drawObjectImage(copy, image.get());
        // The copy is discarded afterwards, so this flag has to be carried back to the shared
        // context.
        if (copy.anchorsDone) context.anchorsDone = true;
    };
    if (!onMotionPath.value) {
        // This is the block's top-left corner relative to the anchor: a centred block 200 wide
        // starts at -100. It must be set before the drawing, since each character's copy inherits
        // it and adds its own offset.
        context.transform.x = -(row.anchorX + 0.5f) * width;
        context.transform.y = -(row.anchorY + 0.5f) * height;
        layout.drawToBuffer(*atlas, [&](ImageHandle& image, int index, float time, float dx, float dy, float dz) {
            EffectContext copy = characterContext(index, time);
            copy.transform.x += dx;
            copy.transform.y += dy;
            copy.transform.z += dz;
            filterAndDraw(copy, std::move(image));
        });
        // The corner offset served the characters only. It is cleared, and the centre is set as
        // inputVideo does for a single image, before the anchors are added for the whole block.
        context.transform.x = context.transform.y = 0;
        context.transform.centerX = width * row.anchorX;
        context.transform.centerY = height * row.anchorY;
        context.keepPlacement = true;
        Render::addOutputAnchors(context, static_cast<int>(width), static_cast<int>(height));
        return;
    }
    const bool vertical = row.vertical;
    float pathLength = vertical ? height : width;
    // A text with next to no length would divide by zero or nearly so; the huge length instead
    // places its characters at the start of the path.
    if (pathLength <= 1) pathLength = 1000000;
    // Across the writing direction the block is still shifted by its anchor; along it, the path
    // takes over the placement.
    const float crossOffset = vertical ? -(row.anchorX + 0.5f) * width : -(row.anchorY + 0.5f) * height;
    const ObjectFrames frames = context.object ? context.objectFrames() : ObjectFrames{};
    layout.drawToBuffer(*atlas, [&](ImageHandle& image, int index, float time, float dx, float dy, float dz) {
        EffectContext probe = context;
        const float along = vertical ? dy : dx;
        const float extent = static_cast<float>(vertical ? image->height : image->width);
        // The character's near and far edges become fractions of the text length: at 50 and 20
        // wide in a text of 200 they are 0.25 and 0.35. Clamping keeps both on the path.
        const float f0 = std::clamp(along / pathLength, 0.0f, 1.0f);
        const float f1 = std::clamp((along + extent) / pathLength, 0.0f, 1.0f);
        const float cross = (vertical ? dx : dy) + crossOffset;
        // The object's movement over its whole duration serves as the path: for frames 0 to 100
        // the fraction 0.25 samples time 25, whatever frame is being drawn.
        const auto positionAt = [&](float f) {
            const double at = frames.start + static_cast<double>(frames.end - frames.start) * f;
            probe.time = at;
            probe.frame = static_cast<int>(at);
            // The section time must be refreshed for each sampled moment, because the probe still
            // holds that of the drawn frame or of the previous sample.
            if (probe.object) Render::getObjectSectionTime(probe.section, *probe.object, probe.frame, probe.time);
            ObjectTransformContext placed;
            Render::getObjectTransformContext(probe, placed);
            return placed;
        };
        const ObjectTransformContext p0 = positionAt(f0);
        const ObjectTransformContext p1 = positionAt(f1);
        float angle = 0;
        float offsetX = vertical ? cross : 0;
        float offsetY = vertical ? 0 : cross;
        // Two equal points give no direction, as when the object does not move; the character then
        // stays unrotated with its plain cross offset.
        if (p1.x != p0.x || p1.y != p0.y) {
            angle = std::atan2(p1.y - p0.y, p1.x - p0.x);
            if (vertical) {
                // The cross offset is turned to stay perpendicular to the path. A path straight
                // down has an angle of a quarter turn, giving an offset of (cross, 0), and taking
                // that quarter turn off leaves the vertical characters upright.
                offsetX = std::sin(angle) * cross;
                offsetY = -std::cos(angle) * cross;
                angle -= 1.5707964f;
            } else {
                // The horizontal counterpart: a path running straight right has angle 0 and gives
                // (0, cross), which tilts along with the path.
                offsetX = -std::sin(angle) * cross;
                offsetY = std::cos(angle) * cross;
            }
        }
        EffectContext copy = characterContext(index, time);
        copy.transform.x += offsetX + p0.x;
        copy.transform.y += offsetY + p0.y;
        copy.transform.z += p0.z + dz;
        // The angle is in radians and the rotation in degrees, hence the factor of 180 divided by
        // pi.
        copy.transform.rotationZ += angle * 57.295776f;
        // The position has already been taken from the path at p0, so it is marked as one to keep.
        copy.keepPosition = true;
        filterAndDraw(copy, std::move(image));
    });
    context.anchorsDone = true;
    context.keepPlacement = true;
    Render::addOutputAnchors(context, 0, 0);
}

std::string TextInput::getDisplayName() {
    if (text.text.empty()) return EffectBase::getDisplayName();
    // The cached name counts only while the text it was made from is still the current one; short
    // plain texts are returned directly and never reach the cache.
    if (!displayName_.empty() && displayNameText_ == text.text) return displayName_;
    const std::wstring codes = Platform::Text::toCodePoints(text.text);
    const bool plain = std::none_of(codes.begin(), codes.end(), [](wchar_t c) { return c < 32; });
    // The limit counts converted characters rather than UTF-8 bytes, so 100 kana, 300 bytes long,
    // still pass uncut.
    if (codes.size() <= 100 && plain) return text.text;
    std::wstring kept = codes.substr(0, 100);
    // The name has to fit on one line: a line feed becomes a visible return sign and other control
    // characters become spaces.
    for (wchar_t& c : kept) {
        if (c == L'\n')
            c = 0x23CE;
        else if (c < 32)
            c = L' ';
    }
    displayName_ = Platform::Text::fromCodePoints(kept) + (codes.size() > 100 ? "..." : "");
    displayNameText_ = text.text;
    return displayName_;
}

bool TextInput::editEvent(EditEvent& event) {
    switch (event.kind) {
    case EditEventKind::ItemChanged: {
        const auto* item = std::get_if<EffectItem*>(&event.detail);
        // Switching the per-character mode changes neither the name nor the length, so this branch
        // only flags the section and leaves before both.
        if (item && *item == &perCharacter) {
            if (event.section) Edit::setEffectChangeFlags(*event.section);
            return true;
        }
        displayName_.clear();
        return fitObjectLength(event);
    }
    case EditEventKind::FileArrived: {
        const auto* path = std::get_if<std::string>(&event.detail);
        // The file is read into a separate string, so a failed read leaves the current text in
        // place.
        std::string content;
        if (path && System::File::read(*path, content)) {
            text.text = content;
            displayName_.clear();
            return true;
        }
        Event::EventService::postError("ファイルの読み込みに失敗しました");
        return false;
    }
    case EditEventKind::StartChanged:
    case EditEventKind::EndChanged: return fitObjectLength(event);
    default: return false;
    }
}

// Returns false, leaving the object alone, unless the option is on, the speed is constant and the
// object has no midpoints. The constant speed is what makes the first-point values that fillLayout
// uses without a context valid for the whole text.
bool TextInput::fitObjectLength(EditEvent& event) {
    if (!fitLength.value || !displaySpeed.usesNoMove() || !event.object || !event.section) return false;
    const ObjectFrames frames = event.facts.framesOf(*event.object);
    if (frames.midpointCount() != 0) return false;
    Media::TextDraw layout;
    fillLayout(layout, nullptr);
    layout.beginLayout();
    // The lines are laid out without being drawn, just to add up the time. The last line is ended
    // like the others before the loop stops, so its time counts as well.
    while (true) {
        const bool more = layout.layoutLine();
        layout.endLine();
        layout.nextLine();
        if (!more) break;
    }
    // A text that takes no time to appear gives no length to fit; written this way, the test also
    // refuses a NaN.
    if (!(layout.elapsed > 0)) return false;
    constexpr const char* place = "Effect::TextInput::fitObjectLength";
    auto& environment = modelEdits(place);
    const bool fromStart = event.kind == EditEventKind::StartChanged;
    const SceneFacts facts = event.facts.modelFacts(place).sectionScene(*event.section);
    // The length is clamped to what the layer can hold before it becomes a frame count, so that a
    // long wait cannot overflow it.
    environment.resizeObjectTo(*event.section, *event.object, frames, facts.framesOf(layout.elapsed), fromStart,
                               event.kind != EditEventKind::StartChanged && event.kind != EditEventKind::EndChanged);
    return true;
}

// The item is not consulted, as a text file concerns the effect as a whole: its content replaces
// the text when the FileArrived event comes.
bool TextInput::canOpenFile(const EffectItem*, std::string_view path) {
    return System::FileName::getExtension(path) == "txt";
}

// The path option is read only in drawCharacters, which runs only in per-character mode, so it is
// hidden otherwise.
void TextInput::updateItemState() { onMotionPath.visible = perCharacter.value; }

} // namespace Effect
