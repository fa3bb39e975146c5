// The transition list and its wipe masks at chosen progresses.
#include "effect/image_services.h"
#include "effects/transition_image.h"
#include "foundation/file.h"
#include "media/resource/path_data.h"
#include "media/resource/resource_service.h"
#include "tests/captured_log.h"
#include "tests/effects/filter_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

// Gives the mask tests access to the resource service's own transition list, so they exercise the
// entries the program itself registers, and a way to probe single pixels of a mask.
class TransitionImages : public FilterTest::GpuFilter {
protected:
    // Goes from name to index through choices, then to the entry by that index. Both lookups use
    // at(), so an unknown name throws and fails the test. The reference points into the service's
    // list, not to a copy.
    const Resource::TransitionEntry& entry(const char* name) {
        const auto& list = Resource::ResourceService::get().transitions;
        return list.entries.at(static_cast<std::size_t>(list.choices.at(name)));
    }
    // Reads the whole image back for each pixel asked for, which only suits small masks.
    static float alphaAt(Media::ResourceBuffer& image, int x, int y) { return read(image).at(x, y)[3]; }
};

// Every PNG entry reads as the picture given here.
class PictureCaches : public Effect::ImageCaches {
public:
    // Handed out whatever path is asked for, so no file has to exist. Set it to null to act out a
    // picture that can't be read.
    std::shared_ptr<Media::ImageBuffer> picture;
    std::shared_ptr<Media::ImageBuffer> getImage(const std::string&) override { return picture; }
    void preloadImage(const std::string&) override {}
    std::shared_ptr<Media::ImageBuffer> getMovieFrame(const std::string&, int, double) override { return nullptr; }
    void preloadMovieFrame(const std::string&, int, double) override {}
};

TEST(TransitionList, BuiltinsThenThePngFilesByNameSkippingTakenAndEmptyNames) {
    TestSupport::TempDir folder;
    // One file for each case: two usable names, one with its extension in capitals, one already
    // taken by a built-in wipe, one with nothing before the extension, and one of another type.
    // Their content is no picture, so filling the list must not depend on decoding them.
    for (const char* name : {"b.png", "a.PNG", "ワイプ(円).png", ".png", "c.txt"})
        std::ofstream(folder.path() / name) << "x";
    TestSupport::CapturedLog log;
    Resource::TransitionList list;
    const auto paths = Resource::createIconPaths();
    Resource::fillTransitionList(list, paths, folder.str());
    std::vector<std::string> names;
    for (const auto& entry : list.entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ワイプ(円)", "ワイプ(四角)", "ワイプ(時計)", "ワイプ(横)", "ワイプ(縦)",
                                               "ワイプ(星型)", "ワイプ(ハート)", "a", "b"}));
    // The seven built-in wipes hold indices 0 to 6, so the first file gets 7.
    EXPECT_EQ(list.choices.at("a"), 7);
    EXPECT_EQ(list.entries[7].file, (folder.path() / "a.PNG").string());
    EXPECT_FALSE(list.entries[7].path);
    EXPECT_EQ(list.entries[2].mode, Resource::TransitionEntry::Clock);
    // The square root of 2: a circle inscribed in a square must grow by this much to reach the
    // corners.
    EXPECT_FLOAT_EQ(list.entries[0].scale, 1.4142135f);
    const auto warnings = log.texts("WARN");
    // The taken and the empty name each leave a warning; c.txt is passed over silently.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(".png"), std::string::npos);
    EXPECT_NE(warnings[1].find("ワイプ(円).png"), std::string::npos);
}

TEST_F(TransitionImages, TheCircleGrowsFromNothingToCoverTheImage) {
    const auto& circle = entry("ワイプ(円)");
    // A size of zero gives no image at all, whereas progress 0 gives a real but fully transparent
    // one.
    EXPECT_FALSE(Resource::createTransitionImage(circle, 0, 10, 0.5f, 0, true));
    EXPECT_TRUE(
        matches(read(*Resource::createTransitionImage(circle, 40, 30, 0, 0, true)), [](int, int) { return Rgba{}; }));
    EXPECT_TRUE(matches(
        read(*Resource::createTransitionImage(circle, 40, 30, 1, 0, true)),
        [](int, int) {
            return Rgba{1, 1, 1, 1};
        },
        2e-3f));
    // Halfway, without the aspect: an ellipse through the middle of each side.
    auto half = Resource::createTransitionImage(circle, 40, 30, 0.5f, 0, false);
    // The centre is inside; pixel (1, 1) lies about 0.93 and 0.9 of the half sizes from the
    // centre, a distance near 1.29, so outside an ellipse of radius 1.
    EXPECT_NEAR(alphaAt(*half, 20, 15), 1, 1e-3);
    EXPECT_NEAR(alphaAt(*half, 1, 1), 0, 1e-3);
    // A blurred shape keeps its size (edges repeated).
    auto blurred = Resource::createTransitionImage(circle, 40, 30, 0.5f, 6, false);
    EXPECT_EQ(blurred->width, 40u);
    EXPECT_GT(alphaAt(*blurred, 20, 2), 0.0f);
}

TEST_F(TransitionImages, TheClockAndTheStraightWipes) {
    const auto& clock = entry("ワイプ(時計)");
    EXPECT_TRUE(
        matches(read(*Resource::createTransitionImage(clock, 20, 20, 0, 0, false)), [](int, int) { return Rgba{}; }));
    // The finished clock is opaque black while the finished circle is white; alpha is what carries
    // the wipe in both.
    EXPECT_TRUE(matches(read(*Resource::createTransitionImage(clock, 20, 20, 1, 0, false)), [](int, int) {
        return Rgba{0, 0, 0, 1};
    }));
    // A quarter of 20 x 20 pixels is 100. The tolerance of 12 leaves room for pixels along the two
    // straight edges of the sector, which may fall on either side of one half.
    auto quarter = Resource::createTransitionImage(clock, 20, 20, 0.25f, 0, false);
    int opaque = 0;
    for (const auto& p : read(*quarter).pixels) opaque += p[3] > 0.5f;
    EXPECT_NEAR(opaque, 100, 12);

    // At one half the edge stands at column 10. Column 5 shown and column 14 hidden means the wipe
    // enters from the left, not outward from the middle.
    auto horizontal = Resource::createTransitionImage(entry("ワイプ(横)"), 20, 10, 0.5f, 0, false);
    EXPECT_NEAR(alphaAt(*horizontal, 5, 5), 1, 1e-3);
    EXPECT_NEAR(alphaAt(*horizontal, 14, 5), 0, 1e-3);
    // A quarter of 20 rows is 5, so row 2 is shown and row 9 is not yet.
    auto vertical = Resource::createTransitionImage(entry("ワイプ(縦)"), 10, 20, 0.25f, 0, false);
    EXPECT_NEAR(alphaAt(*vertical, 5, 2), 1, 1e-3);
    EXPECT_NEAR(alphaAt(*vertical, 5, 9), 0, 1e-3);
}

TEST_F(TransitionImages, APngArrivesWhereItIsDark) {
    PictureCaches caches;
    // A square picture, dark in its top three rows and bright below.
    caches.picture = FloatImage(16, 16, [](int, int y) {
                         return y < 3 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
                     }).toImage();
    // The null path marks an entry drawn from its file instead of a built-in outline.
    Resource::TransitionEntry png{"p", nullptr, 1, "p.png", Resource::TransitionEntry::Shape};
    // The ends hold whatever the brightness: at 0 even the dark rows are hidden, at 1 even the
    // bright ones are opaque.
    EXPECT_TRUE(matches(read(*Resource::createTransitionImage(png, 64, 36, 0, 0, false, &caches)),
                        [](int, int) { return Rgba{}; }));
    EXPECT_TRUE(matches(read(*Resource::createTransitionImage(png, 64, 36, 1, 0, false, &caches)), [](int, int) {
        return Rgba{0, 0, 0, 1};
    }));
    // Halfway the dark rows have arrived; keeping the aspect on a wide image samples only the
    // middle 0.5625 of the picture's height, which leaves the dark rows out.
    EXPECT_NEAR(alphaAt(*Resource::createTransitionImage(png, 64, 36, 0.5f, 0, false, &caches), 30, 0), 1, 1e-3);
    // 0.5625 of 16 rows is 9, centred from 3.5 to 12.5, so the top of the mask already samples
    // below dark rows 0 to 2.
    EXPECT_NEAR(alphaAt(*Resource::createTransitionImage(png, 64, 36, 0.5f, 0, true, &caches), 30, 0), 0, 1e-3);
    // Without the caller's caches there is no picture to read.
    EXPECT_FALSE(Resource::createTransitionImage(png, 64, 36, 0.5f, 0, false));
    // A picture that fails to load gives no mask, just as missing caches do, so callers must check
    // for null.
    caches.picture = nullptr;
    EXPECT_FALSE(Resource::createTransitionImage(png, 64, 36, 0.5f, 0, false, &caches));
}

} // namespace
