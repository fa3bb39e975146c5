// What the header gauge and the curve editor draw, read back from the main window's surface: the
// gauge's placeholder, bar, midpoints, current section, cursor line and times, and the curve
// editor's faint dashed centre cross and faint midpoint lines.
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "media/image_service.h"
#include "media/resource/text_format.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/foundation/data_folder.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/effect_time_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/settings/setting_header_gauge.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Paints the header gauge and the curve editor on the real window's surface and reads single
// pixels back. Expected colours come from the window's own brushes, so the tests compare roles
// such as border or cursor and not fixed numbers. SettingPaint brings up the services, the panel
// and the time window and offers the pixel helpers; its two subclasses add the geometry of the
// gauge and of the plot. A test sets up its object, paints, and then reads, since the surface
// holds the last paint and the gauge's measures are taken after one. Without a display the tests
// are skipped.
struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// Lets a failed comparison print the colour as numbers.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << "," << c.green << "," << c.blue << ")";
}

// The sum over the three channels, so a tolerance is shared between them: (10,20,30) and
// (12,19,30) are 3 apart.
int distance(Rgb a, Rgb b) { return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue); }

// Holds what the painting tests need, built in SetUp in order of dependence and taken down in the
// reverse order.
class SettingPaint : public BuiltinTest::Registry {
protected:
    void SetUp() override {
        // Skipping leaves SetUp here, with no service acquired and the window pointer still null,
        // which TearDown relies on.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        // A header tall enough for a bar of some height above the text row.
        data.write("style.conf", "[Layout]\r\nSettingHeaderHeight=48\r\n");
        BuiltinTest::Registry::SetUp();
        registry = std::make_unique<Edit::ServiceEffectRegistry>(*service);
        // The registry becomes the current one before the edit service and the panel exist, so
        // effects created later are found through it.
        Edit::EffectRegistry::setCurrent(registry.get());
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        Media::ImageService::acquire(); // the colour rows' pictures
        window = &Window::WindowService::acquire();
        // The window gets its surface size while GTK handles its events, so the loop runs them
        // without blocking and sleeps a millisecond between turns. After 5000 turns it gives up
        // instead of hanging.
        for (int i = 0; i < 5000 && window->renderTarget().width() < 400; ++i) {
            gtk_main_iteration_do(FALSE);
            g_usleep(1000);
        }
        // A failure ends SetUp with the services acquired but the components not yet made.
        // TearDown still runs then, and resetting the empty pointers does no harm.
        ASSERT_GE(window->renderTarget().width(), 400) << "the window has no surface";
        // Made before the edit service, which is given a pointer to it.
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>(&events, undo.get());
        edit->arguments = std::vector<std::string>{};
        panel = std::make_unique<Component::SettingComponent>(*edit, Edit::effectFacts());
        times = std::make_unique<Component::EffectTimeSettingComponent>(*edit);
        // Made visible before the layout is updated, so the time window gets a rectangle as well.
        times->setVisible(true);
        window->updateLayout();
    }
    void TearDown() override {
        // Null means that SetUp skipped the test, so there is nothing to release and the base
        // class was not set up.
        if (!window) return;
        // The two components refer to the edit service, and that refers to the undo service, so
        // the users go before what they use.
        times.reset();
        panel.reset();
        edit.reset();
        undo.reset();
        // The services are released in the opposite order to their acquiring, once the components
        // that draw with them are gone.
        Window::WindowService::release();
        Media::ImageService::release();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
        // The current registry is a plain pointer, so it is cleared before the object it points to
        // is destroyed.
        Edit::EffectRegistry::setCurrent(nullptr);
        registry.reset();
        BuiltinTest::Registry::TearDown();
    }

    // Puts a figure on layer 0 from start to end, the end frame included. The midpoints count from
    // the object's start: with a start of 50, a midpoint of 25 cuts at frame 75.
    std::shared_ptr<Edit::Object> place(int start, int end, std::vector<int> midpoints = {}) {
        Edit::UpdateSection section;
        edit->beginUpdateSection(section);
        auto object = edit->getCurrentScene()->createObject("図形", 0, start, end);
        section.flushLayers = true;
        edit->endUpdateSection(section);
        // The cuts are made once the update section is closed and the object exists, one command
        // for each midpoint.
        for (int frame : midpoints) Edit::EditCommand(*edit, object).createSection(object, start + frame);
        return object;
    }

    // Reads one pixel by window coordinates. Nothing checks the range, so callers must stay within
    // the surface.
    Rgb pixel(int x, int y) const {
        cairo_surface_t* surface = window->renderTarget().surface();
        // Cairo may still hold drawing back; the memory is valid to read after a flush.
        cairo_surface_flush(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        // Cairo's 32-bit formats keep a pixel as one native-endian integer with red in bits 16 to
        // 23, so the value is copied whole and shifted, which works in either byte order.
        std::uint32_t value = 0;
        std::memcpy(&value, row + 4 * x, 4);
        return {static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
                static_cast<int>(value & 255)};
    }
    // The brush's colour laid over `under` (opaque when no underlay is given).
    Rgb colour(std::string_view key, Window::BrushSet::Kind kind = Window::BrushSet::Kind::Plain,
               Rgb under = {}) const {
        // The table and the window's brushes run in parallel: entry i describes brush i.
        const auto& table = Window::BrushSet::table();
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The key alone is not enough, since \"Border\" for one is looked up here as a plain
            // and as a half-opacity brush.
            if (key != table[i].key || table[i].kind != kind) continue;
            double r = 0, g = 0, b = 0, a = 0;
            // The first call succeeds for a solid brush. For a gradient it reports a mismatch, and
            // the colour of its first stop is taken instead.
            if (cairo_pattern_get_rgba(window->brushes()[i], &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS)
                cairo_pattern_get_color_stop_rgba(window->brushes()[i], 0, nullptr, &r, &g, &b, &a);
            // Blends one channel the way Cairo lays a colour over another: a component of 0.8 at
            // opacity 0.5 over 40 gives 102 + 20 = 122. The default underlay is black, so a
            // translucent brush needs the real ground passed in.
            const auto over = [a](double c, int u) { return static_cast<int>(std::lround(c * 255 * a + u * (1 - a))); };
            return {over(r, under.red), over(g, under.green), over(b, under.blue)};
        }
        // The failure is recorded without ending the test, so black is returned and later
        // comparisons may fail as well.
        ADD_FAILURE() << "no brush " << key;
        return {};
    }
    // The pixels of a rectangle within `tolerance` of the colour.
    int count(int x, int y, int width, int height, Rgb c, int tolerance = 6) const {
        // A tolerance of 0 asks for the exact colour.
        int n = 0;
        for (int j = y; j < y + height; ++j)
            for (int i = x; i < x + width; ++i)
                if (distance(pixel(i, j), c) <= tolerance) ++n;
        return n;
    }
    // The largest green component in the rectangle: the text's full-coverage pixels.
    int brightest(int x, int y, int width, int height) const {
        // The smoothed edges of a letter lie between the ground and the text colour, so the
        // maximum is the text colour itself. This works while the text is lighter than its ground.
        int top = 0;
        for (int j = y; j < y + height; ++j)
            for (int i = x; i < x + width; ++i) top = std::max(top, pixel(i, j).green);
        return top;
    }
    // The leftmost column of the rectangle holding anything but the ground colour; -1 when none does.
    int firstInk(int x, int y, int width, int height, Rgb ground) const {
        // A column holds ink as soon as one of its pixels is more than 12 away from the ground,
        // which lets faint rounding differences pass. The result is a window coordinate, not an
        // offset into the rectangle.
        for (int i = x; i < x + width; ++i)
            if (height - count(i, y, 1, height, ground, 12) > 0) return i;
        return -1;
    }

    TestSupport::DataFolder data;
    std::unique_ptr<Edit::ServiceEffectRegistry> registry;
    // Not owned: the window belongs to its service, and a null pointer marks a test that was not
    // set up.
    Window::WindowService* window = nullptr;
    // Declared ahead of the edit service, which keeps a pointer to it.
    Event::EventService events;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
    std::unique_ptr<Component::SettingComponent> panel;
    std::unique_ptr<Component::EffectTimeSettingComponent> times;
};

// The gauge's origin and sizes in window pixels after a paint.
struct Bar {
    // x and y are the top-left corner, c the height of the marker strip at the top, w and h the
    // width and height including that strip. The plot of the curve editor has no strip and uses 0
    // for c.
    int x, y, c, w, h;
};

class GaugePaint : public SettingPaint {
protected:
    Control::SettingHeaderGaugeControl& gauge() { return *panel->header->gauge; }
    // Paints first and then reads the sizes, so they belong to what is on the surface now.
    Bar paintGauge() {
        auto& g = gauge();
        g.procPaint();
        return {g.controlRect.x + g.marginX, g.controlRect.y + g.marginTop, g.markerSize, g.trackWidth, g.trackHeight};
    }
    // Measured with the gauge's own text format and rounded up, so a text that ends within a pixel
    // counts that pixel in full.
    int textWidth(const std::string& text) {
        return static_cast<int>(std::ceil(static_cast<double>(gauge().textFormat->getTextSize(text))));
    }
};

TEST_F(GaugePaint, WithoutAnObjectTheBarShowsItsEdgesAndThePlaceholderInTheDisabledColour) {
    const Bar b = paintGauge();
    ASSERT_GT(b.w, 40);
    // Ensures some rows between the marker strip and the lower edge, where the bar itself is
    // sampled.
    ASSERT_GT(b.h, b.c + 2);
    const Rgb grouping = colour("Grouping");
    EXPECT_EQ(pixel(b.x - 1, b.y + b.h / 2), grouping) << "the gauge's ground left of the bar";
    EXPECT_EQ(pixel(b.x + b.w / 2, b.y + 1), colour("Background")) << "the marker strip";
    EXPECT_EQ(pixel(b.x, b.y + b.c + 1), colour("Border")) << "the left edge";
    EXPECT_EQ(pixel(b.x + b.w - 1, b.y + b.c + 1), colour("Border")) << "the right edge";
    // The bar's gradient starts in its first colour at the left.
    const Rgb left = pixel(b.x + 1, b.y + b.c + 1);
    // Compared with a tolerance, because one pixel in from the edge the gradient has already moved
    // a little from its first colour.
    EXPECT_LE(distance(left, colour("ObjectVideo", Window::BrushSet::Kind::Gradient)), 6) << left;
    const std::string placeholder = "--:--.-- / --:--.--";
    // The texts end one pixel inside the bar's right edge, so the left end follows from the
    // measured width.
    const int textLeft = b.x + b.w - 1 - textWidth(placeholder);
    const int rowTop = b.y + b.h + 1; // the text row, below the bar and its edges
    // What is left of the control below the bar, so the search covers the text row and nothing
    // under the gauge.
    const int rowHeight = gauge().controlRect.y + gauge().controlRect.height - rowTop;
    EXPECT_NEAR(brightest(textLeft, rowTop, b.w - 1 - (textLeft - b.x), rowHeight), colour("TextDisable").green, 12)
        << "in \"TextDisable\"";
    const int first = firstInk(b.x, rowTop, b.w, rowHeight, grouping);
    // The width was rounded up and a glyph may start slightly inside its box, so the first ink may
    // lie up to two pixels to the right of the computed edge, but not to the left of it.
    EXPECT_GE(first, textLeft) << "right-aligned";
    EXPECT_LE(first, textLeft + 2);
}

TEST_F(GaugePaint, MidpointsTheCurrentSectionAndTheCursorLineAreDrawnAtTheirPixels) {
    auto object = place(0, 99, {25, 50, 75});
    edit->setFocusObject(object);
    edit->setCurrentFrame(40);
    // Set after the cursor move, since that recomputes the panel's section state; the gauge then
    // paints this section whatever the view mode.
    panel->sectionIndex = 1; // the second section: 25 … 50
    const Bar b = paintGauge();
    auto& g = gauge();
    // The pixels count from the bar's left edge, so b.x is added wherever the surface is read.
    const int p25 = *g.framePixel(25);
    const int p50 = *g.framePixel(50);
    const int p40 = *g.framePixel(40);
    const int p75 = *g.framePixel(75);
    // Halfway between the bottom of the marker strip and the bottom of the bar: with a strip of 10
    // and a height of 30 this is row 20.
    const int mid = b.y + (b.c + b.h) / 2;
    const Rgb border = colour("Border");
    for (int x : {p25, p50, p75}) EXPECT_EQ(pixel(b.x + x, mid), border) << "the midpoint line at " << x;
    EXPECT_EQ(pixel(b.x + p40, mid), colour("FrameCursor")) << "the cursor line";
    EXPECT_EQ(pixel(b.x + p40, b.y + 1), colour("FrameCursor")) << "from the top of the marker strip";
    // Three pixels to the side are clear of the midpoint line itself and still close enough to
    // tell on which side the highlight ends.
    EXPECT_EQ(pixel(b.x + p25 + 3, mid), colour("ObjectVideoSelect")) << "the current section";
    EXPECT_EQ(pixel(b.x + p50 - 3, mid), colour("ObjectVideoSelect"));
    EXPECT_NE(pixel(b.x + p50 + 3, mid), colour("ObjectVideoSelect")) << "the next section is plain";
    EXPECT_NE(pixel(b.x + p25 - 3, mid), colour("ObjectVideoSelect"));
    // The midpoint's dot sits in the marker strip; the current section's start and end markers
    // are triangles pointing down onto its points.
    const int dotY = b.y + b.c / 2 - 1;
    EXPECT_EQ(pixel(b.x + p75, dotY), border) << "the dot of an unmarked midpoint";
    // The marker brush may be translucent, so its colour is worked out over the strip's ground.
    const Rgb marker = colour("ObjectSection", Window::BrushSet::Kind::Plain, colour("Background"));
    // Were the two colours closer than the counting tolerance, the empty strip would be counted as
    // marker and the checks below would prove nothing.
    ASSERT_GT(distance(marker, colour("Background")), 6) << "the style tells the marker from the strip";
    // The triangle's top row, left of the dot.
    const auto markerPixels = [&](int x) { return count(b.x + x - b.c + 2, b.y + 1, b.c - 3, 1, marker); };
    // The counted row runs from c - 2 to 2 pixels left of the midpoint. With a strip of 12 that is
    // nine pixels, from 10 to 2 left of it.
    EXPECT_GT(markerPixels(p25), 0) << "the section's start";
    EXPECT_GT(markerPixels(p50), 0) << "the section's end";
    EXPECT_EQ(markerPixels(p75), 0) << "no marker on the third midpoint";

    // A hovered midpoint is drawn in "BorderSelect".
    g.hoveredPoint = 3;
    // The start is point 0, so the midpoints 25, 50 and 75 are points 1, 2 and 3, and the hovered
    // one is the line at 75. The gauge has to be painted again before it shows.
    paintGauge();
    EXPECT_EQ(pixel(b.x + p75, mid), colour("BorderSelect"));
    // -1 stands for no hovered point; it takes effect with the next paint.
    g.hoveredPoint = -1;

    // The texts: the length " 00:03.33" in "Text", left of it the cursor time "00:01.33 /".
    const int rowTop = b.y + b.h + 1; // the text row, below the bar and its edges
    const int rowHeight = g.controlRect.y + g.controlRect.height - rowTop;
    // The 100 frames last 3.33 seconds and the cursor's 40 frames 1.33, which is 30 frames a
    // second.
    const int lengthLeft = b.x + b.w - 1 - textWidth(" 00:03.33");
    EXPECT_NEAR(brightest(lengthLeft, rowTop, b.x + b.w - lengthLeft, rowHeight), colour("Text").green, 12);
    // The cursor time ends where the length begins, so its left edge is found by stepping back
    // from there.
    const int cursorLeft = lengthLeft - textWidth("00:01.33 /");
    EXPECT_NEAR(brightest(cursorLeft, rowTop, lengthLeft - cursorLeft, rowHeight), colour("Text").green, 12)
        << "a cursor inside the object";
    EXPECT_EQ(firstInk(b.x, rowTop, b.w, rowHeight, colour("Grouping")), cursorLeft) << "the texts end at the right";
}

TEST_F(GaugePaint, ACursorBeforeTheStartShowsANegativeDisabledTimeAndNoCursorLine) {
    auto object = place(50, 149);
    edit->setFocusObject(object);
    edit->setCurrentFrame(10); // 40 frames before the start: "-00:01.33 /"
    const Bar b = paintGauge();
    auto& g = gauge();
    const Rgb cursor = colour("FrameCursor");
    // An exact match is asked for, so a shade of the bar's gradient that comes near the cursor
    // colour is not taken for the line.
    EXPECT_EQ(count(b.x, b.y, b.w, b.h, cursor, 0), 0) << "no cursor line";
    const int rowTop = b.y + b.h + 1; // the text row, below the bar and its edges
    const int rowHeight = g.controlRect.y + g.controlRect.height - rowTop;
    const int lengthLeft = b.x + b.w - 1 - textWidth(" 00:03.33");
    // Measured with the minus sign, which moves the expected left edge further out than for a
    // cursor inside the object.
    const int cursorLeft = lengthLeft - textWidth("-00:01.33 /");
    const Rgb disabled = colour("TextDisable");
    EXPECT_NEAR(brightest(cursorLeft, rowTop, lengthLeft - cursorLeft, rowHeight), disabled.green, 12)
        << "the cursor time in \"TextDisable\"";
    // The "-" is the leftmost ink, ahead of where the unsigned time would start.
    const int first = firstInk(b.x, rowTop, lengthLeft - b.x, rowHeight, colour("Grouping"));
    // The ink has to begin between the left edge of the signed text and that of the unsigned one.
    // Without the sign it would begin at the second edge or later.
    EXPECT_GE(first, cursorLeft);
    EXPECT_LT(first, lengthLeft - textWidth("00:01.33 /"));
    EXPECT_NEAR(brightest(lengthLeft, rowTop, b.x + b.w - lengthLeft, rowHeight), colour("Text").green, 12)
        << "the length stays in \"Text\"";
}

TEST_F(GaugePaint, BlocksCutByThePanelsBottomLeaveThePanelBelowAsItWas) {
    // A figure with filters whose rows reach past the panel, with the time window docked below it.
    Window::WindowClient& docked = *times;
    // The sides are fractions of the area, so the time window takes the right fifth and the lowest
    // three tenths.
    docked.area = 1;
    docked.left = 0.8f;
    docked.top = 0.7f;
    docked.right = 1.0f;
    docked.bottom = 1.0f;
    // The fractions become pixel rectangles here; read earlier, the client rectangle would still
    // be the old one.
    window->updateLayout();
    auto object = place(0, 99);
    for (int i = 0; i < 6; ++i) object->addEffectByName("ぼかし");
    edit->setFocusObject(object);
    const auto& below = times->clientRect;
    // Unless the blocks are taller than the viewport nothing is cut off, and the test would pass
    // without checking anything.
    ASSERT_GT(panel->totalHeight, panel->blockViewport.height) << "the blocks reach past the panel";
    ASSERT_GE(below.y, panel->blockViewport.y + panel->blockViewport.height);
    // The time window is painted first, so there is a known picture below the panel for the later
    // steps to spoil.
    times->procPaint();
    // The window's header and the top of its curve editor, every third pixel.
    const auto band = [&] {
        std::vector<Rgb> pixels;
        for (int j = below.y; j < times->editor->controlRect.y + 12; ++j)
            for (int i = below.x; i < below.x + below.width; i += 3) pixels.push_back(pixel(i, j));
        return pixels;
    };
    const auto before = band();
    // Shows that the band holds a painted editor and not an empty surface, which would also stay
    // unchanged.
    EXPECT_EQ(pixel(below.x + below.width / 3, times->editor->controlRect.y + 4), colour("Background"));
    // Compares with the first picture and not with the previous step, so damage from one step is
    // not taken as the starting point of the next. The Rgb comparison is exact and adds 0 or 1 per
    // pixel.
    const auto unchanged = [&](const char* step) {
        const auto after = band();
        std::size_t changed = 0;
        for (std::size_t k = 0; k < before.size(); ++k) changed += before[k] != after[k];
        EXPECT_EQ(changed, 0u) << step;
    };
    panel->procPaint();
    unchanged("a paint of the panel");
    // This step and the scroll below are followed by no paint call here, so whatever they draw by
    // themselves is covered too.
    panel->refreshInPlace();
    unchanged("a refresh in place");
    panel->scrollTo(10);
    unchanged("a scroll");
    panel->dropBlocks();
}

class CurvePaint : public SettingPaint {
protected:
    Component::EffectTimeSettingControl& curve() { return *times->editor; }
    // The plot's top-left in window pixels and its size.
    Bar plot() {
        // The plot lies 10 pixels inside the control, so the control is 20 pixels larger than the
        // plot in each direction.
        auto& c = curve();
        return {c.controlRect.x + 10, c.controlRect.y + 10, 0, c.plotWidth, c.plotHeight};
    }
    // Looks for the 拡大率 number in the output effect, gives it the time-controlled movement and
    // makes it the editor's target.
    void bind(const std::shared_ptr<Edit::Object>& object) {
        for (auto* item : object->effects[1]->items)
            if (auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(item); numeric && item->name == "拡大率") {
                numeric->useMovement(Effect::EffectService::get().findMovement("直線移動(時間制御)").movement.get());
                curve().attachTarget(object, object->effects[1], numeric);
            }
        // An assertion in a helper ends the helper and not the calling test, so the test goes on
        // with the failure recorded.
        ASSERT_NE(curve().target.item, nullptr);
    }
};

TEST_F(CurvePaint, TheCentreCrossIsDashedAtHalfOpacity) {
    curve().procPaint();
    const Bar p = plot();
    ASSERT_GT(p.w, 60);
    ASSERT_GT(p.h, 60);
    const Rgb grouping = colour("Grouping");
    // The half-opacity border is worked out over the plot's ground, since that is what reaches the
    // surface.
    const Rgb faint = colour("Border", Window::BrushSet::Kind::Half, grouping);
    const Rgb border = colour("Border");
    // If the style made the two colours nearly equal, dashes at full opacity would pass as faint
    // ones.
    ASSERT_GT(distance(faint, border), 6) << "the style tells the two apart";
    struct Line {
        const char* name;
        bool horizontal;
    };
    for (const Line line : {Line{"horizontal", true}, Line{"vertical", false}}) {
        int on = 0, off = 0, full = 0;
        // The centre is taken from the whole control, plot plus margins, rounded down.
        const int cx = curve().controlRect.x + (p.w + 20) / 2;
        const int cy = curve().controlRect.y + (p.h + 20) / 2;
        // Along the line, clear of the box's outline.
        for (int k = 4; k < (line.horizontal ? p.w : p.h) - 4; ++k) {
            // Walks along the line, four pixels in from either end, at the fixed row or column of
            // the centre.
            const Rgb at = line.horizontal ? pixel(p.x + k, cy) : pixel(cx, p.y + k);
            // The three counters sort the pixels into dash, gap and solid border. Smoothed pixels
            // at a dash's end may fall in none of them, so the checks ask for more than five and
            // not for an exact share.
            on += distance(at, faint) <= 6;
            off += distance(at, grouping) <= 2;
            full += distance(at, border) <= 2;
        }
        EXPECT_GT(on, 5) << line.name << ": dashes at half opacity";
        EXPECT_GT(off, 5) << line.name << ": gaps between them";
        EXPECT_EQ(full, 0) << line.name << ": nothing at full opacity";
    }
    // A quarter of the way down is well clear of the horizontal centre line, so this pixel belongs
    // to the left outline alone.
    EXPECT_EQ(pixel(p.x, p.y + p.h / 4), border) << "the box's outline is solid";
}

TEST_F(CurvePaint, MidpointLinesAreSolidAtHalfOpacityWhenShown) {
    auto object = place(0, 100, {30});
    bind(object);
    const Bar p = plot();
    // From 0 to 100 the length is 100, so the midpoint at 30 lies at three tenths of the width: 60
    // pixels into a plot 200 wide.
    const int x = p.x + static_cast<int>(std::lround(30.0 / 100 * p.w));
    const Rgb grouping = colour("Grouping");
    const Rgb faint = colour("Border", Window::BrushSet::Kind::Half, grouping);
    // Down the upper part of the plot: clear of the curve, which runs low on the left.
    const int y = p.y + 2;
    const int height = p.h / 3;
    times->displaySectionPosition = 0;
    curve().procPaint();
    // Painted with the option off first, so the later match is known to come from the line and not
    // from the grid or the ground.
    EXPECT_EQ(count(x, y, 1, height, faint), 0) << "hidden while the option is off";
    times->displaySectionPosition = 1;
    curve().procPaint();
    // A dashed line would leave gaps and give a smaller count, so the full height proves a solid
    // one.
    EXPECT_EQ(count(x, y, 1, height, faint), height) << "every pixel: a solid line";
    EXPECT_EQ(count(x + 1, y, 1, height, grouping, 2), height) << "one pixel wide";
}

TEST_F(CurvePaint, TheHeaderLightsUpUnderThePointer) {
    auto& header = *times->header;
    const auto& r = header.controlRect;
    ASSERT_GT(r.width, 100);
    Window::InputMessage message;
    message.kind = Window::InputKind::MouseMove;
    message.x = r.x + r.width / 2;
    message.y = r.y + r.height / 2;
    // Reads the surface at the moment of the call, so the same spot can be sampled before and
    // after each pointer move.
    const auto ground = [&] { return pixel(r.x + r.width - 3 * r.height, r.y + 1); }; // right of the caption
    times->procPaint();
    EXPECT_EQ(ground(), colour("Grouping"));
    // Nothing is painted by the test after this message; the header has to redraw itself when its
    // hover state changes.
    Window::WindowMouseService::get().dispatchMessage(message);
    EXPECT_TRUE(header.hovered);
    EXPECT_EQ(ground(), colour("GroupingSelect"));
    EXPECT_EQ(pixel(header.presetButton->controlRect.x, header.presetButton->controlRect.y), colour("GroupingSelect"))
        << "the buttons share the header's ground";
    // The pointer moves down into the curve editor, which the header must notice as leaving
    // although no message is aimed at it.
    message.y = curve().controlRect.y + curve().controlRect.height / 2;
    Window::WindowMouseService::get().dispatchMessage(message);
    EXPECT_EQ(ground(), colour("Grouping")) << "left";
    // Without a target the caption is drawn in the disabled colour.
    const auto& c = header.caption->controlRect;
    // No target was attached in this test. The brightest green in the first 80 pixels of the
    // caption is its text colour at full coverage.
    int top = 0;
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int x = c.x; x < c.x + 80; ++x) top = std::max(top, pixel(x, y).green);
    EXPECT_NEAR(top, colour("TextDisable").green, 12);
}

} // namespace
