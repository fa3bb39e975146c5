// The colour window over a real edit service and the built-in effects, without a display: its
// colour state, the target it follows, the circle's picture and hover, the inputs and the palette.
#include "effect/effect_item_color.h"
#include "effect/palette.h"
#include "effect/palette_manager.h"
#include "tests/ui/settings/setting_panel_fixture.h"
#include "ui/dialogs/dialog_checks.h"
#include "ui/settings/effect_color_circle_control.h"
#include "ui/settings/effect_color_input.h"
#include "ui/settings/effect_color_palette_control.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/effect_item_color_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using Component::ColorCircleGeometry;
using Component::EffectColorSettingComponent;
using Color = EffectColorSettingComponent::Color;

// Returns the first colour item in the effect's item order, or null if it has none. The pointer
// belongs to the effect and is valid only as long as the effect is.
Effect::EffectItemColor* firstColorItem(Effect::EffectBase& effect) {
    for (auto* item : effect.items)
        if (item->typeCode == Effect::ItemType::Color || item->typeCode == Effect::ItemType::ColorOrNone)
            return dynamic_cast<Effect::EffectItemColor*>(item);
    return nullptr;
}

// Items hold bytes while the window holds floats from 0 to 1. Both overloads end in bytes, so the
// tests compare what is stored and float differences below one byte do not matter.
System::ColorRGB8 bytesOf(const Effect::EffectItemColor& item) { return {item.red, item.green, item.blue}; }
System::ColorRGB8 bytesOf(const Color& color) { return System::toRgb8(color[0], color[1], color[2]); }

// Puts a colour window on top of the panel fixture. Tests focus or set a target, change the colour
// through the inputs, circle, preview or palette, and then compare the item's bytes, the window's
// kept state and the number of undo steps.
class ColorWindow : public SettingTest::SettingPanel {
protected:
    void SetUp() override {
        // The base set-up comes first, because the service, host and edit used below come from it.
        // The palettes are loaded before the window that shows them is built.
        SettingPanel::SetUp();
        service->paletteManager.reload();
        window = std::make_unique<EffectColorSettingComponent>(host, *edit);
        window->setVisible(true);
        window->clientRect = {0, 0, 400, 600};
        // The child controls get their places from clientRect here, so the rectangle must be set
        // before this call.
        window->procMove();
        auto* shown = window.get();
        edit->sectionSeams.updateColorWindow = [shown] { shown->updateFromItem(); };
    }
    void TearDown() override {
        // The seam holds a plain pointer to the window. It is emptied before the window is
        // destroyed, so a late update cannot reach freed memory.
        edit->sectionSeams.updateColorWindow = {};
        window.reset();
        SettingPanel::TearDown();
    }

    // A figure (source and output) focused and bound through the focus.
    SettingTest::ObjectHandle focusFigure(std::vector<std::string> effects = {"図形"}) {
        auto object = place(0, 0, 99, std::move(effects));
        show(object);
        return object;
    }
    // Types a value into one slider and closes the edit. The channels 0 to 2 are hue, saturation
    // and value in one input and red, green and blue in the other.
    void typeInto(Component::EffectColorInputBase& input, int channel, const std::string& text) {
        input.sliders[static_cast<std::size_t>(channel)]->applyText(text, 0);
        input.sliders[static_cast<std::size_t>(channel)]->showEdit(false); // the edit ends
    }
    // Reads the file from disk, so the palette tests check what was written and not only what the
    // control holds in memory.
    std::string paletteFile(const std::string& name) { return data.read("Default/" + name + ".palette"); }

    std::unique_ptr<EffectColorSettingComponent> window;
};

// --- the kept hue, saturation and value ----------------------------------------------------------

TEST_F(ColorWindow, GreyAndBlackKeepTheHueAndSaturationTheInputsShow) {
    auto object = focusFigure();
    ASSERT_NE(window->target.item, nullptr);
    // Green has the hue 1/3. At saturation 0 the colour is white, from which no hue can be worked
    // out, so the way back to green at 100 works only because the window keeps the hue itself.
    window->setColor({0, 1, 0, 1});
    window->applyColor();
    auto& hsv = *window->hsvInput;
    typeInto(hsv, 1, "0"); // saturation 0: white
    EXPECT_EQ(bytesOf(*window->target.item), (System::ColorRGB8{255, 255, 255}));
    EXPECT_NEAR(window->keptHue, 1.0f / 3.0f, 1e-4);
    typeInto(hsv, 1, "100");
    EXPECT_EQ(bytesOf(*window->target.item), (System::ColorRGB8{0, 255, 0}));

    // Orange as 1, 0.5, 0 is stored as 255, 128, 0, since 127.5 rounds up. Black loses both hue
    // and saturation in the bytes, so here both kept values are needed to get back.
    window->setColor({1, 0.5f, 0, 1});
    window->applyColor();
    const float hue = window->keptHue;
    const float saturation = window->keptSaturation;
    typeInto(hsv, 2, "0"); // value 0: black
    EXPECT_EQ(bytesOf(*window->target.item), (System::ColorRGB8{0, 0, 0}));
    EXPECT_FLOAT_EQ(window->keptHue, hue);
    EXPECT_FLOAT_EQ(window->keptSaturation, saturation);
    typeInto(hsv, 2, "100");
    EXPECT_EQ(bytesOf(*window->target.item), (System::ColorRGB8{255, 128, 0}));
    // From the bytes the hue is 60 * 128 / 255 = 30.12 degrees, from the floats exactly 30. The
    // tolerance admits either.
    EXPECT_NEAR(hsv.sliders[0]->getValue(), 30.1, 0.11);
}

TEST_F(ColorWindow, AColourEqualInEightBitsKeepsTheStateButIsStillWritten) {
    focusFigure();
    auto* item = window->target.item;
    window->setColor({0.2f, 0.4f, 0.6f, 1});
    window->applyColor();
    window->keptHue = 0.9f; // a hue the colour does not give: it must survive
    // The flag makes the item differ from its colour bytes. Writing the same bytes again must
    // still clear it, so applyColor may not skip an equal colour.
    item->none = true;
    // 0.2005 * 255 is about 51.1 and 0.2 * 255 is 51, the same byte. setColor treats the two as
    // equal and leaves the kept hue alone.
    window->setColor({0.2f + 0.0005f, 0.4f, 0.6f, 1});
    EXPECT_FLOAT_EQ(window->keptHue, 0.9f);
    window->applyColor();
    EXPECT_FALSE(item->none);
    EXPECT_EQ(bytesOf(*item), (System::ColorRGB8{51, 102, 153}));
    // An R edit that lands on the same byte leaves them as well.
    window->rgbInput->sliders[0]->setValue(0);
    // The slider was put to 0 just before, so typing 51 is a real edit of the slider, although the
    // byte it produces is the one the colour already has.
    typeInto(*window->rgbInput, 0, "51");
    EXPECT_FLOAT_EQ(window->keptHue, 0.9f);
}

// --- the circle's picture ----------------------------------------------------------------------

const std::uint8_t* pixel(const Media::ImageBuffer& image, int x, int y) {
    // Pixels are four bytes each, in the order red, green, blue, alpha.
    return image.row(static_cast<std::uint32_t>(y)) + 4 * x;
}

struct RingCase {
    int angle;
    std::array<int, 3> top; // the middle of the band straight up
    std::array<int, 3> right; // 90 degrees clockwise
};

// The hue straight up equals the base angle, and a quarter turn clockwise adds 90. From 60 the
// right side has 150 degrees, halfway between green at 120 and aqua at 180, hence 0, 255, 128. The
// angle 780 is two full turns plus 60 and must give the same picture as 60.
TEST(ColorCircleImage, TheRingStartsAtTheBaseAngleAndTurnsClockwise) {
    const auto g = Component::computeColorCircleGeometry(200, 200);
    ASSERT_GT(g.d, 0);
    const RingCase cases[] = {
        {60, {255, 255, 0}, {0, 255, 128}}, // yellow on top, 150 degrees at the right
        {0, {255, 0, 0}, {128, 255, 0}}, // red on top, 90 degrees at the right
        {780, {255, 255, 0}, {0, 255, 128}}, // read as 60
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Media::ImageBuffer image;
        Component::renderColorCircle(image, g, 0, c.angle);
        const int mid = g.d / 2;
        const auto* top = pixel(image, mid, g.r / 2);
        const auto* right = pixel(image, g.d - g.r / 2, mid);
        for (int k = 0; k < 3; ++k) {
            // A pixel's centre need not lie exactly on the sampled angle, so a channel may be off
            // by one.
            EXPECT_NEAR(top[k], c.top[static_cast<std::size_t>(k)], 1) << k;
            EXPECT_NEAR(right[k], c.right[static_cast<std::size_t>(k)], 1) << k;
        }
        EXPECT_EQ(top[3], 255);
    }
}

// Hue 0.5 is 180 degrees, aqua. In the square, saturation grows to the right and value grows
// upwards: the top right corner is pure aqua, the top left white and the whole bottom row black.
TEST(ColorCircleImage, TheBandEdgesAreCoveredPartlyAndTheSquareSpansValueAndSaturation) {
    const auto g = Component::computeColorCircleGeometry(200, 200);
    Media::ImageBuffer image;
    Component::renderColorCircle(image, g, 0.5f, 60); // aqua square
    const int mid = g.d / 2;
    EXPECT_LT(pixel(image, mid, 0)[3], 255); // the outer border
    EXPECT_LT(pixel(image, mid, g.r)[3], 255); // the inner border
    EXPECT_EQ(pixel(image, mid, g.r / 2)[3], 255);
    const auto* corner = pixel(image, g.q + g.n - 1, g.q);
    EXPECT_EQ((std::array<int, 4>{corner[0], corner[1], corner[2], corner[3]}), (std::array<int, 4>{0, 255, 255, 255}));
    const auto* white = pixel(image, g.q, g.q);
    EXPECT_EQ((std::array<int, 3>{white[0], white[1], white[2]}), (std::array<int, 3>{255, 255, 255}));
    // Takes every seventh pixel of the bottom row. The channels are unsigned, so a sum of 0 means
    // that each one is 0; alpha must still be full, as black is a colour here and not a gap.
    for (int i = 0; i < g.n; i += 7) {
        const auto* bottom = pixel(image, g.q + i, g.q + g.n - 1);
        EXPECT_EQ(bottom[0] + bottom[1] + bottom[2], 0) << i;
        EXPECT_EQ(bottom[3], 255);
    }
}

// A size too small gives a geometry equal to a default one, and on that the hover reports part 0,
// neither ring nor square, even in the middle.
TEST(ColorCircleImage, TooSmallForASquareShowsNoWheelAndTakesNoHover) {
    // 12 pixels give a square of one pixel, whose spread would divide by zero.
    for (int size : {0, 2, 3, 12}) {
        SCOPED_TRACE(size);
        const auto g = Component::computeColorCircleGeometry(size, size);
        EXPECT_EQ(g, ColorCircleGeometry{});
        EXPECT_EQ(Component::colorCircleHoverPart(g, size / 2, size / 2), 0);
    }
    EXPECT_GT(Component::computeColorCircleGeometry(14, 14).n, 1);
}

TEST(ColorCircleHover, TheNearerPartWinsWithinNinePixelsAndTheSquareOnATie) {
    const auto wide = Component::computeColorCircleGeometry(200, 200); // ring 75..99 around 99, square 48..150
    // At x 85 the point is 35 from the centre, 5 short of the ring's 40, and 5 beyond the square's
    // edge at 80: a tie, which goes to the square. One pixel further right it is 4 against 6 and
    // the ring wins; one pixel to the left the square wins by the same margin.
    ColorCircleGeometry tight{100, 10, 60, 20, 0, 0}; // ring 40..50 around 50, square 20..80
    struct Case {
        const ColorCircleGeometry* g;
        int x;
        int y;
        int part;
    };
    const int c = wide.bx + wide.d / 2;
    // Measured from the centre, the ring runs from 75 to 99 and the square ends at 51. Offset 107
    // is 8 outside the ring and still counts, 108 is 9 and does not. Offset 68 is 7 from the ring,
    // 58 is 7 from the square, and 61 is 14 and 10 away, too far from both.
    const Case cases[] = {
        {&wide, c + 107, c, 1}, // 8 pixels outside the ring
        {&wide, c + 108, c, 0}, // 9 pixels outside
        {&wide, c + 68, c, 1}, // nearer the ring
        {&wide, c + 58, c, 2}, // nearer the square
        {&wide, c + 61, c, 0}, // both too far
        {&wide, c, c, 2}, // inside the square
        {&tight, 85, 50, 2}, // equal distance
        {&tight, 86, 50, 1},    {&tight, 84, 50, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        EXPECT_EQ(Component::colorCircleHoverPart(*k.g, k.x, k.y), k.part);
    }
}

// 780 becomes 60 and logs one warning. -90 must become 270; in C++ the remainder of -90 by 360 is
// -90, so the negative side needs a turn added.
TEST_F(ColorWindow, AnAngleOutsideTheCircleIsBroughtBackWithAWarning) {
    window->circleAngle = 780;
    window->normalizeCircleAngle();
    EXPECT_EQ(window->circleAngle, 60);
    EXPECT_EQ(log.find("WARN").size(), 1u);
    window->circleAngle = -90;
    window->normalizeCircleAngle();
    EXPECT_EQ(window->circleAngle, 270);
}

// At saturation 0 every hue gives the same grey, so the drag changes only the kept hue and the
// picture made from it. The item's bytes stay 128, 128, 128, and no undo step may come of it.
TEST_F(ColorWindow, AHueDragAtSaturationZeroMovesTheSquareButWritesTheSameGrey) {
    focusFigure();
    window->setColor({0.5f, 0.5f, 0.5f, 1});
    window->applyColor();
    auto& circle = *window->circle;
    circle.controlRect = {0, 0, 200, 200};
    // The circle works out its geometry from controlRect here, so the coordinates below are valid
    // only after this call.
    circle.procMove();
    const int renders = circle.renderCount;
    const auto before = steps();
    const auto& g = circle.geometry;
    const int c = g.bx + g.d / 2;
    // The hover decides which part a press takes hold of, so it must come before the press. Offset
    // 87 is the middle of the ring band, which runs from 75 to 99.
    circle.procHover(c + 87, c); // on the ring at the right
    ASSERT_EQ(circle.hoverPart, 1);
    circle.procLeftDown(c + 87, c);
    // Read after the press, since pressing on the ring already sets the hue for that angle. The
    // drag must then move it further.
    const float firstHue = window->keptHue;
    circle.procDrag(c, c + 87); // down: a quarter turn further
    EXPECT_NE(window->keptHue, firstHue);
    EXPECT_EQ(bytesOf(*window->target.item), (System::ColorRGB8{128, 128, 128}));
    circle.endDrag();
    circle.buildImage();
    EXPECT_GT(circle.renderCount, renders);
    EXPECT_EQ(steps(), before); // nothing changed: the step stores nothing
}

// The press and both moves write colours, but they all belong to one step that endDrag closes, so
// a single undo takes back the whole drag.
TEST_F(ColorWindow, ACircleDragIsOneUndoStep) {
    focusFigure();
    auto& circle = *window->circle;
    circle.controlRect = {0, 0, 200, 200};
    circle.procMove();
    const auto& g = circle.geometry;
    const int c = g.bx + g.d / 2;
    const auto before = steps();
    circle.procHover(c, c);
    ASSERT_EQ(circle.hoverPart, 2);
    circle.procLeftDown(c + 20, c - 20);
    circle.procDrag(c + 40, c - 40);
    circle.procDrag(c + 45, c - 45);
    circle.endDrag();
    EXPECT_EQ(steps(), before + 1);
    // Only the last position counts: its column within the square divided by the last column, so
    // the right edge gives exactly 1.
    EXPECT_NEAR(window->keptSaturation, (c + 45 - g.bx - g.q) / static_cast<float>(g.n - 1), 1e-5);
}

// --- the inputs --------------------------------------------------------------------------------

TEST_F(ColorWindow, TheHueClampsAndATypedValueIsItsOwnStep) {
    // A typed hue of 400 is held at 360 and does not wrap to 40 or 0, so the slider stays at its
    // end. 360 is red like 0, and only the following edit of green changes the item.
    focusFigure();
    window->setColor({1, 0, 0, 1});
    window->applyColor();
    const auto before = steps();
    typeInto(*window->hsvInput, 0, "400");
    EXPECT_FLOAT_EQ(window->keptHue, 1.0f);
    EXPECT_DOUBLE_EQ(window->hsvInput->sliders[0]->getValue(), 360.0);
    typeInto(*window->rgbInput, 1, "128");
    EXPECT_EQ(bytesOf(*window->target.item), (System::ColorRGB8{255, 128, 0}));
    EXPECT_EQ(steps(), before + 1); // the hue 360 is red again: that edit stored nothing
}

// At 150 pixels the HSV input is hidden and the RGB input reaches to the right margin. At 800 both
// are shown, with RGB wholly to the left of HSV.
TEST_F(ColorWindow, ANarrowWindowShowsOnlyTheRgbInputOverTheWidth) {
    struct Case {
        int width;
        bool both;
    };
    for (const Case c : {Case{150, false}, Case{800, true}}) {
        SCOPED_TRACE(c.width);
        window->clientRect = {0, 0, c.width, 600};
        window->procMove();
        EXPECT_EQ(window->hsvInput->visible, c.both);
        const auto& rgb = window->rgbInput->controlRect;
        if (c.both) {
            EXPECT_GT(window->hsvInput->controlRect.width, 0);
            EXPECT_LT(rgb.x + rgb.width, window->hsvInput->controlRect.x);
        } else {
            const int m = window->preview->controlRect.x; // the margin
            EXPECT_EQ(rgb.x + rgb.width, c.width - m);
        }
    }
}

// --- the target --------------------------------------------------------------------------------

TEST_F(ColorWindow, TheFocusBindsTheFirstEffectsColourItemAndTheMenuReachesLaterOnes) {
    // Focus looks only at the first effect, here the figure, although the edge filter behind it
    // has a colour too.
    auto object = focusFigure({"図形", "縁取り"});
    ASSERT_GE(object->effects.size(), 3u);
    EXPECT_EQ(window->target.effect, object->effects.front());
    EXPECT_EQ(window->target.item, firstColorItem(*object->effects.front()));
    EXPECT_EQ(window->header->caption->text, window->target.getLabel());
    EXPECT_NE(window->target.getLabel().find(" ["), std::string::npos);
    // The edge filter's colour is reached only by choosing it.
    std::shared_ptr<Effect::EffectBase> edge;
    for (const auto& effect : object->effects)
        if (std::string(effect->name) == "縁取り") edge = effect;
    ASSERT_TRUE(edge);
    auto* edgeColor = firstColorItem(*edge);
    ASSERT_NE(edgeColor, nullptr);
    // The byte is changed directly in the item, past the window. After setTarget both the
    // reference and the current colour show 10, so binding reads the two from the item.
    edgeColor->red = 10;
    window->setTarget(object, edgeColor);
    EXPECT_EQ(window->target.effect, edge);
    EXPECT_EQ(bytesOf(window->referenceColor()).red, 10);
    EXPECT_EQ(bytesOf(window->currentColor()).red, 10);
    // A first effect without a colour drops the target, even with a colour further down the chain.
    show(place(1, 0, 99, {"動画ファイル", "縁取り"}));
    EXPECT_EQ(window->target.item, nullptr);
    EXPECT_EQ(window->header->caption->text, "色設定");
    EXPECT_EQ(window->header->caption->textBrush, Component::styleBrushIndex("TextDisable"));
}

// Dropping the focus also drops the target, so the window keeps no pointer to an item that is no
// longer in focus. With no target the menu call shows a tooltip with the reason.
TEST_F(ColorWindow, WithoutFocusTheHeaderExplainsAndTheTargetIsDropped) {
    focusFigure();
    ASSERT_NE(window->target.item, nullptr);
    edit->setFocusObject(nullptr);
    EXPECT_EQ(window->target.item, nullptr);
    EXPECT_EQ(window->header->caption->text, "色設定");
    window->showTargetMenu();
    EXPECT_EQ(window->lastToolTip, "設定対象のオブジェクトをフォーカスすると表示されます");
}

// A hidden window does not follow the focus. setTarget is an explicit choice, so it both shows the
// window and binds the item.
TEST_F(ColorWindow, AHiddenWindowDropsTheTargetAndSetTargetShowsIt) {
    window->setVisible(false);
    auto object = focusFigure();
    EXPECT_EQ(window->target.item, nullptr);
    window->setTarget(object, firstColorItem(*object->effects.front()));
    EXPECT_FALSE(window->isHidden());
    EXPECT_NE(window->target.item, nullptr);
}

TEST_F(ColorWindow, TwoSwatchClicksAreTwoStepsAndEachUndoRestoresBothColours) {
    focusFigure();
    auto* item = window->target.item;
    window->setColor({1, 0, 0, 1});
    window->applyColor(); // current red, reference the item's colour before
    // The reference is the colour from before red was applied. It has to differ from red, or the
    // swaps below could not be seen.
    const auto reference = bytesOf(window->referenceColor());
    ASSERT_NE(reference, (System::ColorRGB8{255, 0, 0}));
    auto& preview = *window->preview;
    preview.controlRect = {0, 0, 80, 80};
    preview.procMove();
    const auto before = steps();
    // A click at this place swaps the current colour with the reference, and the second click
    // swaps them back. Each click is a step of its own, although the two together leave the colour
    // unchanged.
    preview.procLeftDown(70, 70);
    EXPECT_EQ(bytesOf(*item), reference);
    EXPECT_EQ(bytesOf(window->referenceColor()), (System::ColorRGB8{255, 0, 0}));
    preview.procLeftDown(70, 70);
    EXPECT_EQ(bytesOf(*item), (System::ColorRGB8{255, 0, 0}));
    EXPECT_EQ(steps(), before + 2);

    // The item stores only one colour, yet an undo must also bring back the reference that
    // belonged to it, and the sliders have to follow.
    undo->undo();
    EXPECT_EQ(bytesOf(*item), reference);
    EXPECT_EQ(bytesOf(window->currentColor()), reference);
    EXPECT_EQ(bytesOf(window->referenceColor()), (System::ColorRGB8{255, 0, 0}));
    EXPECT_EQ(window->rgbInput->sliders[0]->getValue(), reference.red);
    undo->undo();
    EXPECT_EQ(bytesOf(*item), (System::ColorRGB8{255, 0, 0}));
    EXPECT_EQ(bytesOf(window->currentColor()), (System::ColorRGB8{255, 0, 0}));
    EXPECT_EQ(bytesOf(window->referenceColor()), reference);
    EXPECT_DOUBLE_EQ(window->hsvInput->sliders[1]->getValue(), 100.0);
    EXPECT_DOUBLE_EQ(window->rgbInput->sliders[0]->getValue(), 255.0);
}

// --- the palette -------------------------------------------------------------------------------

TEST_F(ColorWindow, TheGridsEdgesMapToTheLastRowAndColumn) {
    // The grid has 8 by 8 cells, here 20 wide and 15 high, and a cell's index is row * 8 + column.
    // 20, 15 is row 1, column 1, so 9. 160, 120 would be row 8, column 8 and is held at 7 and 7,
    // so 63. A negative y counts as row 0.
    auto& palette = *window->palette;
    palette.controlRect = {0, 0, 160, 120};
    struct Case {
        int x, y, cell;
    };
    for (const auto c : {Case{0, 0, 0}, Case{159, 0, 7}, Case{160, 120, 63}, Case{500, -5, 7}, Case{20, 15, 9}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(palette.cellAt(c.x, c.y), c.cell);
    }
}

// An unknown name must not leave the control without a palette. The first one is shown, and its
// name replaces the unknown one in selectPalette.
TEST_F(ColorWindow, AMissingPaletteNameShowsTheFirstAndStoresIt) {
    window->palette->setPalette("nowhere");
    ASSERT_TRUE(window->palette->palette);
    EXPECT_EQ(window->selectPalette, "default");
    EXPECT_EQ(window->palette->palette->name, "default");
}

TEST_F(ColorWindow, StoreCopyAndPasteRewriteThePaletteFile) {
    auto& palette = *window->palette;
    // The channels are bytes divided by 255, so they turn back into exactly 12, 34 and 56 in the
    // file's hex text.
    window->setColor({0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 1});
    palette.storeCurrentColor(5);
    EXPECT_NE(paletteFile("default").find("123456"), std::string::npos);
    palette.copyColor(5);
    // The paste writes the file at once, as a line of the cell's index and its colour.
    palette.pasteColor(60);
    EXPECT_EQ(palette.palette->entries[60].color, palette.palette->entries[5].color);
    const auto file = paletteFile("default");
    EXPECT_NE(file.find("60=123456"), std::string::npos) << file;
}

TEST_F(ColorWindow, ANameHeldElsewhereMovesAndBothFilesAreRewritten) {
    // A line holds the cell index, the hex colour and, after the bar, the name. The file is
    // written behind the manager's back, so a reload is needed before the name counts as taken.
    data.write("Default/other.palette", "3=123456|Ink\r\n");
    service->paletteManager.reload();
    window->palette->setPalette("default");
    auto& palette = *window->palette;
    palette.askPresetName = [](std::string& name, std::string& label, const std::vector<std::string>&) {
        name = "Ink";
        label = "mine";
        return true;
    };
    int questions = 0;
    // Counts the question and answers yes in one expression, since the count is above 0 from the
    // first call on.
    palette.confirm = [&](const std::string&) { return ++questions > 0; };
    // The name may belong to one cell only across the palettes. After the yes it is taken from the
    // other palette and given to cell 9 here, so both files have to be written.
    palette.setPresetName(9);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(palette.palette->entries[9].name, "Ink");
    EXPECT_EQ(paletteFile("other").find("Ink"), std::string::npos);
    EXPECT_NE(paletteFile("default").find("Ink"), std::string::npos);
}

// checkName returns a message for a refused name and nothing for a good one. Palette files hold
// one entry per line, so a name with a line break would split its entry.
TEST_F(ColorWindow, APresetNameWithALineBreakIsRefusedAndNoFileChanges) {
    EXPECT_TRUE(Dialog::checkName("a\nb").has_value());
    // The text is put together from two pieces because b is a hex digit: written as one literal,
    // the escape would take it in and give a single different character.
    EXPECT_TRUE(Dialog::checkName(std::string("a\x01") + "b").has_value());
    EXPECT_FALSE(Dialog::checkName("ab").has_value());
    const auto file = paletteFile("default");
    auto& palette = *window->palette;
    palette.askPresetName = [](std::string& name, std::string&, const std::vector<std::string>&) {
        name = "a\nb";
        return true;
    };
    palette.setPresetName(9);
    EXPECT_TRUE(palette.palette->entries[9].name.empty());
    EXPECT_EQ(paletteFile("default"), file);
}

TEST_F(ColorWindow, ANewPaletteCopiesTheColoursWithoutNames) {
    auto& palette = *window->palette;
    palette.askPaletteName = [](std::string& name) {
        name = "Mine";
        return true;
    };
    // A copy and not a reference, because createPalette switches the control to the new palette
    // and the old entries are needed for the comparison.
    const auto colors = palette.palette->entries;
    palette.createPalette();
    EXPECT_EQ(window->selectPalette, "Mine");
    ASSERT_EQ(palette.palette->entries.size(), colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const auto& made = palette.palette->entries[i].color; // read back from its file
        // The file keeps colours as bytes, so the floats read back may differ slightly from the
        // originals; the comparison is therefore made in bytes.
        EXPECT_EQ(System::toRgb8(made.red, made.green, made.blue),
                  System::toRgb8(colors[i].color.red, colors[i].color.green, colors[i].color.blue));
        EXPECT_TRUE(palette.palette->entries[i].name.empty());
    }
    EXPECT_TRUE(std::filesystem::exists(data.path() / "Default/Mine.palette"));
    EXPECT_EQ(service->paletteManager.paletteMap.count("Mine"), 1u);
}

// A cell's height is an eighth of the first argument: 160 gives 20, too little for the 26 needed,
// and 480 gives 60.
TEST(ColorPaletteCells, ANameStripNeedsTwoLinesOfRoom) {
    EXPECT_FALSE(Component::EffectColorPaletteControl::nameStripFits(160, 12.2)); // 26 against 20
    EXPECT_TRUE(Component::EffectColorPaletteControl::nameStripFits(480, 12.2)); // 26 against 60
}

} // namespace

// --- the colour row of the setting panel -------------------------------------------------------

namespace {

// Joins a colour row of the setting panel to the colour window: the panel's two seams lead to the
// window's setTarget and updateFromItem, so an action on the row can be followed into the window.
class ColorRow : public ColorWindow {
protected:
    void SetUp() override {
        ColorWindow::SetUp();
        auto* shown = window.get();
        panel->seams.showColorWindow = [shown](const SettingTest::ObjectHandle& object,
                                               const Effect::EffectItem* item) { shown->setTarget(object, item); };
        panel->seams.refreshColorWindow = [shown] { shown->updateFromItem(); };
    }
    void TearDown() override {
        // These seams hold a plain pointer to the window too, so they are emptied before the base
        // tear-down destroys it.
        panel->seams.showColorWindow = {};
        panel->seams.refreshColorWindow = {};
        ColorWindow::TearDown();
    }
    // Two figures with an edge filter; the first is shown, its filter's colour row made.
    void build() {
        for (int layer = 0; layer < 2; ++layer) objects.push_back(place(layer, 0, 99, {"図形", "縁取り"}));
        show(objects[0]);
        // A failed ASSERT returns from this function only, not from the test that called it.
        ASSERT_GE(panel->blocks.size(), 2u);
        edgeItem = [&](const SettingTest::ObjectHandle& object) {
            for (const auto& effect : object->effects)
                if (std::string(effect->name) == "縁取り") return firstColorItem(*effect);
            // The lambda's return type is deduced, so both returns must have the same type; a bare
            // nullptr would not compile beside the pointer above.
            return static_cast<Effect::EffectItemColor*>(nullptr);
        };
        ASSERT_NE(edgeItem(objects[0]), nullptr);
        // Block 1 belongs to the second effect, the edge filter. The row is made by hand on that
        // block, so the tests can reach its parts directly.
        row = std::make_unique<Component::EffectItemColorControl>(block(1), &block(1).main, *edgeItem(objects[0]));
    }
    // Runs the input's callbacks in the order of a real edit: begin, change, end. The text goes
    // straight into valueText, past the character check that setText makes.
    void type(const std::string& text) {
        auto& input = *row->input;
        input.beginCallback(input);
        input.valueText = text;
        input.changeCallback(input);
        input.endCallback(input);
    }

    std::vector<SettingTest::ObjectHandle> objects;
    std::function<Effect::EffectItemColor*(const SettingTest::ObjectHandle&)> edgeItem;
    std::unique_ptr<Component::EffectItemColorControl> row;
};

// The row belongs to the first object, but the edit goes to the matching filter colour of every
// selected one. ff8000 is 255, 128, 0, and a single undo takes it back from both.
TEST_F(ColorRow, ATypedColourReachesEverySelectedObjectInOneStep) {
    build();
    for (const auto& object : objects) edit->selectObject(object, false);
    const auto before = steps();
    type("ff8000");
    EXPECT_EQ(steps(), before + 1);
    for (const auto& object : objects) EXPECT_EQ(bytesOf(*edgeItem(object)), (System::ColorRGB8{255, 128, 0}));
    EXPECT_EQ(row->label->text, "255,128,0");
    undo->undo();
    for (const auto& object : objects) EXPECT_NE(bytesOf(*edgeItem(object)), (System::ColorRGB8{255, 128, 0}));
}

TEST_F(ColorRow, TheInputTakesHexDigitsOnlyAndAnEmptyTextClearsOnlyAColourThatMayBeNone) {
    build();
    auto* item = edgeItem(objects[0]);
    const auto original = bytesOf(*item);
    row->input->setText("gg00zz", false, false);
    EXPECT_NE(row->input->valueText, "gg00zz") << "letters past f are no digits";
    row->input->setText("A0b1C2", false, false);
    EXPECT_EQ(row->input->valueText, "A0b1C2");
    type("");
    EXPECT_EQ(bytesOf(*item), original) << "a colour that must be one keeps it";
    EXPECT_FALSE(item->none);
    // The type is switched on the item itself to try the other rule on the same row: now the empty
    // text sets none and the label goes blank, where before the colour stayed.
    item->typeCode = Effect::ItemType::ColorOrNone;
    type("");
    EXPECT_TRUE(item->none);
    EXPECT_EQ(row->label->text, "");
}

// Starting a pick already clears the item, as an undo step of its own. A null colour means the
// pick was cancelled; it ends the picking and does not bring the earlier colour back.
TEST_F(ColorRow, APickOnAColourThatMayBeNoneClearsItAtOnceAndACancelKeepsItNone) {
    build();
    auto* item = edgeItem(objects[0]);
    item->typeCode = Effect::ItemType::ColorOrNone;
    const auto before = steps();
    row->startPick();
    EXPECT_TRUE(item->none);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(row->label->text, "マウスクリックで色を取得");
    row->procColorPick(nullptr); // a click on the row itself
    EXPECT_TRUE(item->none);
    EXPECT_FALSE(row->picking);
    row->startPick();
    const Window::PickedColour picked{1, 2, 3};
    row->procColorPick(&picked);
    EXPECT_EQ(bytesOf(*item), (System::ColorRGB8{1, 2, 3}));
    EXPECT_FALSE(item->none);
    EXPECT_EQ(row->label->text, "1,2,3");
}

// The click travels from the caption's handler through the panel's showColorWindow seam to the
// window's setTarget. The window ends on the filter's colour, which focus alone would not bind.
TEST_F(ColorRow, TheCaptionIconBindsTheColourWindowToTheRowsItem) {
    build();
    row->caption->iconClickHandler(*row->caption);
    EXPECT_EQ(window->target.item, edgeItem(objects[0]));
    EXPECT_EQ(window->target.object, objects[0]);
}

} // namespace
