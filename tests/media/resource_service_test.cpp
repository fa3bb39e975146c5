// The shared draw resources: style brushes, the user interface's text formats, the dialog font,
// the noise textures against a CPU reference of their steps, the one set of GPU states and
// shaders, and members made once when several threads ask at once.
#include "media/resource/resource_service.h"

#include "foundation/hash_random.h"
#include "media/resource/brush.h"
#include "media/resource/noise_texture.h"
#include "tests/media/draw_fixture.h"
#include "tests/media/style_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <thread>
#include <vector>

namespace MediaTest {
namespace {

using Colour = std::array<double, 4>;

// If the brush is no solid pattern, cairo leaves the outputs alone and the colour stays all zero.
// EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal form.
Colour solidColour(cairo_pattern_t* brush) {
    Colour c{};
    EXPECT_EQ(cairo_pattern_get_rgba(brush, &c[0], &c[1], &c[2], &c[3]), CAIRO_STATUS_SUCCESS);
    return c;
}

// The offset starts at -1, outside cairo's range of 0 to 1, so a failed lookup cannot pass for a
// stop at the expected place.
Colour stopColour(cairo_pattern_t* gradient, int index, double expectedOffset) {
    Colour c{};
    double offset = -1;
    EXPECT_EQ(cairo_pattern_get_color_stop_rgba(gradient, index, &offset, &c[0], &c[1], &c[2], &c[3]),
              CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(offset, expectedOffset);
    return c;
}

// "Three" ends in a colour with its own alpha, 80 hex or 128 of 255. "Empty" has no entry and
// "Wrong" ends in a letter that is no hex digit.
const char* const colourStyle = "[Color]\r\nThree=ff0000,00ff00,0000ff80\r\nOne=ffffff\r\nEmpty=\r\nWrong=12345g\r\n";

TEST(ColorBrush, AnIndexPastTheListTakesTheLastColour) {
    StyleScope style(colourStyle);
    struct Case {
        const char* key;
        std::size_t index;
        Colour colour;
    };
    // Index 5 in a list of three falls back to 0000ff80, so the half-transparent alpha proves that
    // the last entry was taken, not the first or none.
    const Case cases[] = {
        {"Three", 0, {1, 0, 0, 1}},
        {"Three", 1, {0, 1, 0, 1}},
        {"Three", 5, {0, 0, 1, 128 / 255.0}},
        {"One", 3, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto brush = Resource::ColorBrush::create(c.key, c.index);
        const Colour got = solidColour(brush.get());
        // 128/255 has no exact binary form, hence the tolerance; the channels at 0 and 1 would
        // compare exactly.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.colour[i], 1e-6) << c.key << " " << c.index;
    }
    EXPECT_EQ(solidColour(Resource::ColorBrush::create("One").get()), (Colour{1, 1, 1, 1}));
}

TEST(ColorBrush, AValueWithoutAColourReportsTheConversionError) {
    StyleScope style(colourStyle);
    for (const char* key : {"Empty", "Wrong", "Missing"}) {
        // Index 2 takes the past-the-end route, where a list without a colour has no last entry to
        // fall back on: it must report the same error as index 0.
        for (std::size_t index : {0u, 2u}) {
            const std::string text = thrownText([&] { Resource::ColorBrush::create(key, index); });
            EXPECT_NE(text.find("ini file parameter invalid format(RGB) or undefined."), std::string::npos)
                << key << ": " << text;
        }
    }
}

TEST(GradientBrush, FromTheFirstToTheLastOrFadingTheLast) {
    StyleScope style(colourStyle);
    const auto gradient = Resource::GradientBrush::createFromStyle("Three");
    EXPECT_EQ(stopColour(gradient.get(), 0, 0), (Colour{1, 0, 0, 1}));
    // The stop at index 1 already sits at offset 1 and carries the last colour's alpha, so the
    // green in the middle of the list gets no stop before it.
    const Colour last = stopColour(gradient.get(), 1, 1);
    EXPECT_NEAR(last[3], 128 / 255.0, 1e-6);
    EXPECT_EQ(cairo_pattern_get_extend(gradient.get()), CAIRO_EXTEND_PAD);

    // Both stops of a fade use the last colour, and the factor scales the alpha at offset 0 only:
    // 0.5 * 128/255 = 64/255 there, the full 128/255 at offset 1.
    const auto fade = Resource::GradientBrush::createFade("Three", 0.5f);
    EXPECT_NEAR(stopColour(fade.get(), 0, 0)[3], 64 / 255.0, 1e-6);
    EXPECT_NEAR(stopColour(fade.get(), 1, 1)[3], 128 / 255.0, 1e-6);
    // Full blue at offset 0 shows that the fade starts from the last colour and not from the red
    // that opens the list.
    EXPECT_EQ(stopColour(fade.get(), 0, 0)[2], 1);
}

// ---- the service

class SharedResources : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // The style must be in place before acquire(), which already reads the Control font and
        // throws if its size is unreadable. Only Control and Log name a family; the other keys
        // depend on DefaultFamily.
        style_ = std::make_unique<StyleScope>(
            "[Font]\r\nDefaultFamily=DejaVu Serif\r\nControl=10,DejaVu Sans\r\nEditControl=11\r\nLayerObject=13\r\n"
            "PreviewTime=16\r\nTimeGauge=17\r\nLevelMeter=9\r\nFooter=12\r\nTextEdit=14\r\nLog=15,Noto Sans CJK "
            "JP\r\n");
        service_ = &Resource::ResourceService::acquire();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the service goes first, while the style it was made from still
        // stands, and the base fixture last.
        Resource::ResourceService::release();
        style_.reset();
        DrawTest::TearDown();
    }
    Resource::ResourceService& shared() { return *service_; }

private:
    std::unique_ptr<StyleScope> style_;
    Resource::ResourceService* service_ = nullptr;
};

TEST_F(SharedResources, TheTextFormatsFollowTheirStyleKeysAndFormatOneFollowsFormatZero) {
    struct Case {
        std::size_t index;
        float size;
        const char* family;
    };
    // The sizes all differ, so a format reading a neighbour's key shows at once. Format 1 has no
    // key in the style: it keeps the family of Control and comes out at 8 where Control is 10.
    const Case cases[] = {
        {0, 10, "DejaVu Sans"},  {1, 8, "DejaVu Sans"},       {2, 11, "DejaVu Serif"}, {3, 13, "DejaVu Serif"},
        {4, 16, "DejaVu Serif"}, {5, 17, "DejaVu Serif"},     {6, 9, "DejaVu Serif"},  {7, 12, "DejaVu Serif"},
        {8, 14, "DejaVu Serif"}, {9, 15, "Noto Sans CJK JP"},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(shared().textFormats[c.index].getSize(), c.size) << c.index;
        EXPECT_EQ(shared().textFormats[c.index].getName(), c.family) << c.index;
    }
}

// Does not build on SharedResources, because each test here needs its own style in place before
// the service is first acquired.
class DialogFont : public DrawTest {};

TEST_F(DialogFont, IsTheControlStyleInWholePixels) {
    struct Case {
        const char* control;
        int size;
        const char* family;
    };
    // "9.7" gives 9, so the fraction is cut off and not rounded to 10. A value without a family
    // takes DefaultFamily.
    const Case cases[] = {{"10,DejaVu Sans", 10, "DejaVu Sans"}, {"9", 9, "DejaVu Serif"}, {"9.7", 9, "DejaVu Serif"}};
    for (const auto& c : cases) {
        StyleScope style(std::string("[Font]\r\nDefaultFamily=DejaVu Serif\r\nControl=") + c.control + "\r\n");
        const PangoFontDescription* font = Resource::ResourceService::acquire().gdiFont.font();
        ASSERT_NE(font, nullptr);
        // Pango counts sizes in units of PANGO_SCALE, so size 10 is stored as 10 * PANGO_SCALE.
        EXPECT_EQ(pango_font_description_get_size(font), c.size * PANGO_SCALE) << c.control;
        EXPECT_STREQ(pango_font_description_get_family(font), c.family) << c.control;
        // Ends this case's service, so that the next acquire() builds a new one from the next
        // style instead of returning the font of this one.
        Resource::ResourceService::release();
    }
}

TEST_F(DialogFont, AControlValueThatIsNoSizeStopsTheService) {
    StyleScope style("[Font]\r\nControl=large\r\n");
    const std::string text = thrownText([] { Resource::ResourceService::acquire(); });
    EXPECT_NE(text.find("ini file parameter invalid format(float) or undefined."), std::string::npos) << text;
    // A failed acquire() must leave nothing behind, which is also why no release() follows it
    // here.
    EXPECT_FALSE(Resource::ResourceService::exists());
}

TEST_F(SharedResources, TheStrokeStylesAreTheirTable) {
    const Media::StrokeStyle* dotted = shared().strokeStyles[0];
    EXPECT_EQ(dotted->dash, Media::DashStyle::Custom);
    // A Custom dash carries its own lengths, while entry 1 names a predefined pattern.
    EXPECT_EQ(dotted->dashes, (std::vector<float>{3, 3}));
    EXPECT_EQ(dotted->miterLimit, 10);
    EXPECT_EQ(shared().strokeStyles[1]->dash, Media::DashStyle::Dash);
    const Media::StrokeStyle* rounded = shared().strokeStyles[Resource::StrokeStyleList::rounded];
    EXPECT_EQ(rounded->cap, Media::CapStyle::Round);
    EXPECT_EQ(rounded->join, Media::LineJoin::Round);
    EXPECT_EQ(shared().strokeStyles[3]->join, Media::LineJoin::Bevel);
    // An index past the table throws instead of handing out a null or stray pointer.
    EXPECT_THROW(shared().strokeStyles[4], std::out_of_range);
}

TEST_F(SharedResources, TheStatesAndShadersAreTheOneSetThatGpuUsersReach) {
    // Compares addresses, not contents: a second set with equal states would fail here.
    EXPECT_EQ(&shared().drawResources.get(), &Media::DrawResources::get());
    Media::Direct3DInstance instance;
    EXPECT_EQ(&instance.shaders, &shared().drawResources.get().shaders);
    EXPECT_EQ(&instance.blendStates, &shared().drawResources.get().blendStates);
}

TEST_F(SharedResources, TheFiguresAndThenTheWipesComeFromTheIconPaths) {
    ASSERT_EQ(shared().iconPaths.size(), 8u);
    // Fatal checks, since the lines below index into these lists; the lists may hold more entries
    // than the ones tested.
    ASSERT_GE(shared().figures.entries.size(), 8u);
    EXPECT_EQ(shared().figures.entries[1].name, "円");
    // Figure numbers run one ahead of the icon paths: figure 1 uses path 0.
    EXPECT_EQ(shared().figures.entries[1].path, shared().iconPaths[0]);
    // The choices map a name to its entry number; at() throws if the name is missing, which fails
    // the test too.
    EXPECT_EQ(shared().figures.choices.at("ハート"), 7);
    ASSERT_GE(shared().transitions.entries.size(), 7u);
    EXPECT_EQ(shared().transitions.entries[1].name, "ワイプ(四角)");
    EXPECT_EQ(shared().transitions.entries[1].path, shared().iconPaths[7]); // the diamond
    EXPECT_EQ(shared().transitions.choices.at("ワイプ(ハート)"), 6);
}

// ---- noise textures

// The steps written out once more, straight from their description.
std::vector<float> referenceRamp() {
    std::vector<float> v(65536);
    // Dividing by 65535, not 65536, makes the last step exactly 1.
    for (int k = 0; k < 65536; ++k) v[k] = k / 65535.0f;
    std::uint64_t s = 0xE6664C4F32C445C6ULL;
    for (int i = 0; i < 65536; ++i) {
        for (int n = 0; n < 4; ++n) {
            // The state advances before it is used, and its low 16 bits pick a partner that is
            // always within the 65536 values. Swapping only moves values, so none is lost or
            // doubled. One draw more or less would change all the swaps after it.
            s = System::HashRandom::next(s);
            std::swap(v[i], v[s & 0xFFFF]);
        }
    }
    return v;
}

std::vector<float> referenceSmoothNoise() {
    std::vector<float> r(65536);
    std::uint64_t s = 0xE6664C4F32C445C6ULL;
    for (int k = 0; k < 65536; ++k) {
        s = System::HashRandom::next(s);
        r[k] = System::HashRandom::uniform(s);
    }
    // Neighbours wrap round the edges, so the texture tiles without a seam. The 256 is added
    // because % keeps the sign in C++: x = -1 becomes 255, and x = 256 becomes 0.
    const auto at = [&](int x, int y) { return r[((y + 256) % 256) * 256 + (x + 256) % 256]; };
    std::vector<float> v(65536);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float edges = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
            const float corners = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
            // Weights 4, 2 and 1 add up to 16 over the nine texels. The sum is not divided by 16,
            // since the stretch below cancels any constant factor.
            v[y * 256 + x] = 4 * at(x, y) + 2 * edges + corners;
        }
    }
    // Both extremes are taken before the loop that overwrites the values. The lowest then maps to
    // 0 - 0.5 and the highest to 1 - 0.5, both exact.
    const float low = *std::min_element(v.begin(), v.end());
    const float high = *std::max_element(v.begin(), v.end());
    for (float& value : v) value = (value - low) / (high - low) - 0.5f;
    return v;
}

std::vector<float> readTexture(Media::ResourceBuffer& texture) {
    EXPECT_EQ(texture.format, Media::DxgiFormat::R32Float);
    EXPECT_EQ(texture.width, 256u);
    EXPECT_EQ(texture.height, 256u);
    const auto image = texture.readImageBuffer();
    std::vector<float> values(65536);
    // Copied row by row, because the pitch of the image may be larger than the 1024 bytes of 256
    // floats.
    for (std::uint32_t y = 0; y < 256; ++y) std::memcpy(&values[y * 256], image->row(y), 256 * sizeof(float));
    return values;
}

TEST(NoiseTexture, TheRampHoldsEveryStepOnceBeforeAndAfterTheShuffle) {
    const auto plain = Resource::randomRampValues(false);
    ASSERT_EQ(plain.size(), 65536u);
    EXPECT_EQ(plain.front(), 0.0f);
    EXPECT_EQ(plain.back(), 1.0f);
    auto shuffled = Resource::randomRampValues();
    EXPECT_NE(shuffled, plain);
    // The plain ramp is ascending, so sorting the shuffled one must give it back exactly; a lost
    // or repeated step would show as a difference.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, plain);
}

TEST(NoiseTexture, TheSmoothNoiseSpansExactlyMinusHalfToHalf) {
    const auto noise = Resource::smoothNoiseValues();
    EXPECT_EQ(*std::min_element(noise.begin(), noise.end()), -0.5f);
    EXPECT_EQ(*std::max_element(noise.begin(), noise.end()), 0.5f);
}

TEST_F(SharedResources, BothTexturesEqualTheirCpuReference) {
    Media::ResourceBuffer* ramp = shared().randomRampTexture.createResource();
    // Exact equality is possible because the shuffle does no arithmetic on the values. The noise
    // below sums and scales floats, where another order of additions can round differently, hence
    // its tolerance.
    EXPECT_EQ(readTexture(*ramp), referenceRamp());
    // A second request returns the same texture instead of making another.
    EXPECT_EQ(shared().randomRampTexture.createResource(), ramp);
    const auto noise = readTexture(*shared().smoothNoiseTexture.createResource());
    const auto reference = referenceSmoothNoise();
    ASSERT_EQ(noise.size(), reference.size());
    // The fatal form stops at the first texel that differs, rather than reporting up to 65536 of
    // them.
    for (std::size_t i = 0; i < noise.size(); ++i) ASSERT_NEAR(noise[i], reference[i], 1e-6f) << i;
}

TEST_F(SharedResources, FourThreadsAskingAtOnceGetOneOfEachMember) {
    constexpr int threads = 4;
    struct Seen {
        std::array<const Media::StrokeStyle*, Resource::StrokeStyleList::count> strokes{};
        std::array<const PangoFontDescription*, Resource::TextFormatList::count> formats{};
        const Resource::TrimmingSign* sign = nullptr;
        float height = 0;
        const Media::ResourceBuffer* ramp = nullptr;
        const Media::ResourceBuffer* noise = nullptr;
    };
    std::array<Seen, threads> seen;
    // Holds the workers until all four have arrived, so that their first requests overlap instead
    // of the first thread making everything alone.
    std::barrier start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The loop variable is captured by value, as it changes while the threads run. Each thread
        // writes only its own slot of the array, so the results need no lock.
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            Seen& mine = seen[t];
            // Each thread walks the members in another order, so that they collide everywhere.
            for (std::size_t i = 0; i < Resource::TextFormatList::count; ++i) {
                // Thread 1 starts at format 3 and thread 2 at format 6; the modulo wraps round, so
                // each thread still visits every format.
                const std::size_t k = (i + t * 3) % Resource::TextFormatList::count;
                mine.formats[k] = shared().textFormats[k].get();
            }
            for (std::size_t i = 0; i < Resource::StrokeStyleList::count; ++i) {
                const std::size_t k = (i + t) % Resource::StrokeStyleList::count;
                mine.strokes[k] = shared().strokeStyles[k];
            }
            mine.sign = shared().textFormats[7].getTrimmingSign();
            mine.height = shared().textFormats[7].getHeight();
            // Even threads ask for the ramp first and odd ones for the noise, so both textures are
            // requested at the same time and in opposite orders.
            if (t % 2 == 0) {
                mine.ramp = shared().randomRampTexture.createResource();
                mine.noise = shared().smoothNoiseTexture.createResource();
            } else {
                mine.noise = shared().smoothNoiseTexture.createResource();
                mine.ramp = shared().randomRampTexture.createResource();
            }
        });
    }
    // Joining comes before any comparison: only then are the workers' writes complete and visible
    // to this thread.
    for (auto& worker : workers) worker.join();
    for (int t = 1; t < threads; ++t) {
        // Equal pointers mean that the threads share one object; a member made twice would give
        // some thread another address.
        EXPECT_EQ(seen[t].strokes, seen[0].strokes) << t;
        EXPECT_EQ(seen[t].formats, seen[0].formats) << t;
        EXPECT_EQ(seen[t].sign, seen[0].sign) << t;
        EXPECT_EQ(seen[t].height, seen[0].height) << t;
        EXPECT_EQ(seen[t].ramp, seen[0].ramp) << t;
        EXPECT_EQ(seen[t].noise, seen[0].noise) << t;
    }
    // Four null pointers would also have compared equal above.
    EXPECT_NE(seen[0].ramp, nullptr);
    // A request made after the race still gets the object the threads saw.
    EXPECT_EQ(seen[0].formats[7], shared().textFormats[7].get());
}

} // namespace
} // namespace MediaTest
