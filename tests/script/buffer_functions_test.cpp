// Scripts copy and clear whole named images: the object image, the frame, the temporary buffer,
// cache images of the render request and picture files.
#include "tests/script/pixel_fixture.h"

#include "media/image_buffer.h"
#include "script/buffer_functions.h"

#include <gtest/gtest.h>

namespace {

using namespace ScriptTest;

// The four pixel patterns vary with x and y, so a copy that is shifted, flipped or taken from the
// wrong image does not match. Their steps are binary fractions that a float holds exactly, and the
// constant channels differ between the patterns.
Rgba bufferObjectPixel(int x, int y) {
    return {0.25f * static_cast<float>(x), 0.5f, 0.125f * static_cast<float>(y), 1};
}
Rgba bufferFramePixel(int x, int y) {
    return {0.5f, 0.125f * static_cast<float>(x), 0.25f * static_cast<float>(y), 0.5f};
}
Rgba cachePixel(int x, int y) { return {0.0625f * static_cast<float>(x + y), 0.25f, 0.75f, 0.75f}; }
Rgba picturePixel(int x, int y) { return {0.75f, 0.25f * static_cast<float>(y), 0.0625f * static_cast<float>(x), 1}; }

// Gives each test a 4x3 frame and a 4x3 picture for the file lookups to answer with. Tests that
// need the cache fill it by name through storeCache and read it back through cached.
class BufferScripts : public PixelHost {
protected:
    void SetUp() override {
        setFrame(filled(4, 3, bufferFramePixel));
        pictures.picture = filled(4, 3, picturePixel).toImage();
    }
    // The last argument is the entry's charge against the cache limit, one per pixel: a 2x2 image
    // costs 4. The totals the tests expect rest on this.
    void storeCache(const std::string& name, const FloatImage& image) {
        cache->insert(name, std::shared_ptr<Media::ResourceBuffer>(image.upload()), image.width * image.height);
    }
    // A name the cache does not hold gives a 0x0 image instead of reading through a null handle.
    // Tests that need to know whether an entry exists ask the cache directly.
    FloatImage cached(const std::string& name) {
        auto image = cache->find(name);
        return image ? MediaTest::readImage(*image) : FloatImage(0, 0, nullptr);
    }
};
// The parameter is an engine's name, so every TEST_P of the fixture runs once for each entry of
// engines.
INSTANTIATE_TEST_SUITE_P(BothEngines, BufferScripts, ::testing::ValuesIn(engines));

// Which image a copy lands in, and what it holds afterwards.
enum class Lands { Object, Frame, Temp, CacheB, Nowhere };

// Walks a table of destination and source names. Each round rebuilds the frame and the cache, runs
// one copybuffer call in a script, and compares both the answer and the images left behind. A
// refused pair is expected to raise an error, while a missing source image only returns false.
TEST_P(BufferScripts, EverySourceAndDestinationPair) {
    struct Case {
        const char* destination;
        const char* source;
        const char* result; // "true", "false" or the error text
        Lands lands;
    };
    const std::string invalid = "invalid buffer type. ";
    // The error texts show how names are rewritten before they are judged. As a source "frm"
    // becomes "framebuffer", but as a destination it stays "frm" and is refused, so the frame can
    // be written only under its long name. Names are case-sensitive: "Object" is no destination.
    // The frame takes the object and cache images but not a picture.
    const Case cases[] = {
        {"obj", "frm", "true", Lands::Object},
        {"object", "framebuffer", "true", Lands::Object},
        {"tmp", "frm", "true", Lands::Temp},
        {"cache:b", "frm", "true", Lands::CacheB},
        {"framebuffer", "frm", "src=framebuffer dst=framebuffer", Lands::Nowhere},
        {"frm", "frm", "src=framebuffer dst=frm", Lands::Nowhere},
        {"image:x", "frm", "src=framebuffer dst=image:x", Lands::Nowhere},

        {"tmp", "obj", "true", Lands::Temp},
        {"cache:b", "object", "true", Lands::CacheB},
        {"framebuffer", "obj", "true", Lands::Frame},
        {"frm", "obj", "src=object dst=frm", Lands::Nowhere},
        {"obj", "obj", "src=object dst=object", Lands::Nowhere},
        {"Object", "obj", "src=object dst=Object", Lands::Nowhere},

        {"obj", "cache:a", "true", Lands::Object},
        {"tmp", "cache:a", "true", Lands::Temp},
        {"cache:b", "cache:a", "true", Lands::CacheB},
        {"framebuffer", "cache:a", "true", Lands::Frame},
        {"frm", "cache:a", "src=cache:a dst=frm", Lands::Nowhere},
        {"image:x", "cache:a", "src=cache:a dst=image:x", Lands::Nowhere},
        {"obj", "cache:never", "false", Lands::Nowhere},
        {"tmp", "tmp", "false", Lands::Nowhere}, // no temporary buffer yet

        {"obj", "image:pic.png", "true", Lands::Object},
        {"tmp", "image:pic.png", "true", Lands::Temp},
        {"cache:b", "image:/scripts/pic.png", "true", Lands::CacheB},
        {"framebuffer", "image:pic.png", "src=image:pic.png dst=framebuffer", Lands::Nowhere},
        {"obj", "image:missing.png", "false", Lands::Nowhere},

        {"obj", "Framebuffer", "src=Framebuffer dst=object", Lands::Nowhere},
        {"tmp", "", "src= dst=tempbuffer", Lands::Nowhere},
    };
    // All four images are 4x3, the size of the frame, because a copy into the frame is refused
    // when the sizes differ. That refusal has its own test.
    const FloatImage objectImage = filled(4, 3, bufferObjectPixel);
    const FloatImage frameImage = filled(4, 3, bufferFramePixel);
    const FloatImage cacheImage = filled(4, 3, cachePixel);
    const FloatImage pictureImage = filled(4, 3, picturePixel);
    for (const Case& c : cases) {
        // For the row tmp and frm this builds record(tostring(obj.copybuffer('tmp', 'frm'))), so a
        // returned boolean arrives as the text "true" or "false".
        const std::string code =
            "record(tostring(obj.copybuffer('" + std::string(c.destination) + "', '" + std::string(c.source) + "')))";
        SCOPED_TRACE(code);
        // An earlier row may have drawn into the frame or stored cache:b and the temporary buffer.
        // The row that copies tmp onto itself counts on the new cache holding no temporary buffer.
        setFrame(frameImage);
        freshCache();
        storeCache("cache:a", cacheImage);
        // A boolean stands as it is, and anything else is the tail of the error: "src=object
        // dst=frm" becomes "invalid buffer type. src=object dst=frm".
        const std::string expected =
            c.result == std::string("true") || c.result == std::string("false") ? c.result : invalid + c.result;
        Effect::ImageHandle object = objectImage.upload();
        std::string got;
        try {
            // The handle is moved into the run and comes back as the return value, which may be
            // another image than the one sent in. If the script raises, nothing comes back, so the
            // handler clears the handle and the checks below skip the object.
            object = runWith(std::move(object), code);
            got = recorded().at(0);
        } catch (const std::exception& failure) {
            got = failure.what();
            object = nullptr;
        }
        // Only the ending is compared, which lets through whatever stands before the message in an
        // error's text.
        EXPECT_TRUE(got.ends_with(expected)) << got;
        const std::string source = c.source;
        // Picks the expected pixels by the source's name. Names that fit none of the first three
        // tests fall through to the picture. For "tmp", "Framebuffer" and the empty name that
        // choice does not matter, since those rows land nowhere and copied is not read.
        const FloatImage& copied = source.ends_with("frm") || source == "framebuffer" ? frameImage
                                   : source.starts_with("obj")                        ? objectImage
                                   : source.starts_with("cache")                      ? cacheImage
                                                                                      : pictureImage;
        // Turns an image into the pixel function that matches() takes. The function refers to the
        // image without copying it, so the image must outlive the check, as the four images above
        // do.
        const auto same = [&](const FloatImage& image) { return [&](int x, int y) { return image.at(x, y); }; };
        switch (c.lands) {
        case Lands::Object:
            ASSERT_TRUE(object);
            EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*object), same(copied)));
            break;
        case Lands::Frame: EXPECT_TRUE(MediaTest::matches(readFrame(), same(copied))); break;
        case Lands::Temp: EXPECT_TRUE(MediaTest::matches(cached("tempbuffer"), same(copied))); break;
        case Lands::CacheB: EXPECT_TRUE(MediaTest::matches(cached("cache:b"), same(copied))); break;
        case Lands::Nowhere:
            // A call that copies nothing must leave the frame, the object and the source cache
            // image as they were. The object can be looked at only when the script returned,
            // because a raised error has taken the handle.
            EXPECT_TRUE(MediaTest::matches(readFrame(), same(frameImage)));
            if (object) {
                EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*object), same(objectImage)));
            }
            EXPECT_TRUE(MediaTest::matches(cached("cache:a"), same(cacheImage)));
            break;
        }
        // Whatever the destination, the frame may change only when it is the one written to.
        if (c.lands != Lands::Frame) {
            EXPECT_TRUE(MediaTest::matches(readFrame(), same(frameImage)));
        }
    }
    // The first picture row asks for plain "pic.png", so the first path requested shows the folder
    // put in front of it.
    EXPECT_EQ(pictures.asked.front(), "/scripts/pic.png") << "a relative path names a file of the script's folder";
}

// The frame is 4x3 from SetUp. A 3x3 object and a 2x2 cache image are both refused instead of
// scaled or cropped, and the message gives the long names although the script wrote 'obj'.
TEST_P(BufferScripts, CopyingTheObjectIntoTheFrameNeedsOneSize) {
    const std::string message = error("obj.copybuffer('framebuffer', 'obj')", filled(3, 3, bufferObjectPixel).upload());
    EXPECT_TRUE(message.ends_with("different buffer size. src=object dst=framebuffer")) << message;
    storeCache("cache:small", filled(2, 2, cachePixel));
    const std::string fromCache = error("obj.copybuffer('framebuffer', 'cache:small')");
    EXPECT_TRUE(fromCache.ends_with("different buffer size. src=cache:small dst=framebuffer")) << fromCache;
}

TEST_P(BufferScripts, TheFrameOntoTheObjectNeedsAnObjectImageOnlyToRefuse) {
    EXPECT_TRUE(error("obj.copybuffer('frm', 'obj')", solid(2, 2, {1, 1, 1, 1}).upload())
                    .ends_with("invalid buffer type. src=object dst=frm"));
    // With no object image the same call returns false instead of raising: the missing source is
    // noticed before the destination's name is refused.
    EXPECT_EQ(values("obj.copybuffer('frm', 'obj')"), "false");
}

TEST_P(BufferScripts, AFrameCopiedOntoTheObjectBringsItsSizeAndANewPixelCopy) {
    Effect::ImageHandle object = solid(2, 2, {1, 1, 1, 1}).upload();
    // The script reads a pixel before the copy as well as after it. The second read must come from
    // the 4x3 frame image, so pixels kept from the first read of the 2x2 white object would show
    // up as 255,255,255,255.
    object = runWith(std::move(object), R"(
record(obj.w .. 'x' .. obj.h .. ' ' .. table.concat({obj.getpixel(1, 1, 'rgb')}, ','))
record(tostring(obj.copybuffer('obj', 'frm')))
record(obj.w .. 'x' .. obj.h .. ' ' .. table.concat({obj.getpixel(1, 1, 'rgb')}, ',')))");
    const auto bytes = straightBytes(bufferFramePixel(1, 1));
    const std::string frameText = std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) + "," +
                                  std::to_string(bytes[2]) + "," + std::to_string(bytes[3]);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"2x2 255,255,255,255", "true", "4x3 " + frameText}));
    // The handle returned by the run is the new image, not the 2x2 one passed in, so the change of
    // size reaches the caller too.
    ASSERT_TRUE(object);
    EXPECT_EQ(object->width, 4u);
    EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*object), [](int x, int y) { return bufferFramePixel(x, y); }));
}

// The first copy charges 2 * 2 = 4 and the second 3 * 3 = 9. Storing under a name already in use
// must give back the old charge, leaving a total of 9 and not 13.
TEST_P(BufferScripts, TwoSizesUnderOneNameLeaveOneEntryChargedOnce) {
    runWith(filled(2, 2, bufferObjectPixel).upload(), "obj.copybuffer('cache:x', 'obj')");
    runWith(filled(3, 3, bufferObjectPixel).upload(), "obj.copybuffer('cache:x', 'obj')");
    EXPECT_EQ(cache->getCount(), 1u);
    EXPECT_EQ(cache->getTotal(), 9);
    ASSERT_TRUE(cache->find("cache:x"));
    EXPECT_EQ(cache->find("cache:x")->width, 3u);
    EXPECT_TRUE(MediaTest::matches(cached("cache:x"), [](int x, int y) { return bufferObjectPixel(x, y); }));
}

// The missing source has to be found out before the destination is made, or an empty temporary
// buffer would be left behind. The count of 1 and total of 4 are the untouched 2x2 entry alone.
TEST_P(BufferScripts, ANeverStoredCacheSourceCopiesNothing) {
    storeCache("cache:kept", filled(2, 2, cachePixel));
    EXPECT_EQ(values("obj.copybuffer('tmp', 'cache:never')"), "false");
    EXPECT_FALSE(cache->find("tempbuffer"));
    EXPECT_EQ(cache->getCount(), 1u);
    EXPECT_EQ(cache->getTotal(), 4);
}

TEST_P(BufferScripts, AnImageLargerThanTheWholeCacheIsUsedAndThenLeaves) {
    // The limit is 8, while a 3x3 image costs 9 and can never stay. The copy into it still reports
    // true. The copy back finds no temporary buffer and reports false, and nothing stays charged.
    freshCache(8);
    // The copy draws into the new image, which the same store's trim has already let go of.
    EXPECT_EQ(values("obj.copybuffer('tmp', 'obj')", nullptr, ""), "false") << "no object image";
    Effect::ImageHandle object = filled(3, 3, bufferObjectPixel).upload();
    EXPECT_EQ(values("obj.copybuffer('tmp', 'obj'), obj.copybuffer('obj', 'tmp')", &object), "true,false");
    EXPECT_EQ(cache->getCount(), 0u);
    EXPECT_EQ(cache->getTotal(), 0);
}

// holdtemp(): the instance draws into the temporary buffer from now on.
int holdTempFunction(lua_State*) {
    Plugin::ScriptPluginInstance* instance = Plugin::currentScriptInstance();
    // The instance takes the handle that the cache holds at this moment, which is null when there
    // is no temporary buffer. The cast to a reference throws if the context's cache is of another
    // type.
    instance->drawTarget = dynamic_cast<Render::ResourceCache&>(*instance->context->resourceCache).find("tempbuffer");
    return 0;
}
// drawsintotemp(): whether the draw target is the temporary buffer now in the cache->
int drawsIntoTempFunction(lua_State* state) {
    Plugin::ScriptPluginInstance* instance = Plugin::currentScriptInstance();
    auto now = dynamic_cast<Render::ResourceCache&>(*instance->context->resourceCache).find("tempbuffer");
    // The null check comes first, so that an instance without a draw target and a cache without a
    // temporary buffer do not count as a match.
    Plugin::currentApi().lua_pushboolean(state, instance->drawTarget && instance->drawTarget == now);
    return 1;
}

// The script first runs holdtemp() on a 2x2 temporary buffer, then copies a 3x3 object into it,
// which replaces the cache entry by a new image. The last drawsintotemp() is true only if the copy
// also moved the instance's draw target to that new image. A target left on the old one would
// compare unequal.
TEST_P(BufferScripts, ADrawTargetFollowsTheTemporaryBufferMadeAgain) {
    Plugin::ScopedScriptFunction hold{true, "holdtemp", &Plugin::guarded<&holdTempFunction>};
    Plugin::ScopedScriptFunction draws{true, "drawsintotemp", &Plugin::guarded<&drawsIntoTempFunction>};
    storeCache("tempbuffer", filled(2, 2, cachePixel));
    Effect::ImageHandle object = filled(3, 3, bufferObjectPixel).upload();
    EXPECT_EQ(values("drawsintotemp(), obj.copybuffer('tmp', 'obj'), drawsintotemp()", &object, "holdtemp()"),
              "true,true,true");
    EXPECT_EQ(cache->find("tempbuffer")->width, 3u) << "made again at the object's size";
}

TEST_P(BufferScripts, ClearBufferTakesExactNamesAndAnOpaqueColour) {
    const FloatImage frameImage = filled(4, 3, bufferFramePixel);
    struct Case {
        const char* code;
        Lands lands;
        Rgba colour;
    };
    // A given colour is written with full alpha: 0xff0000 becomes {1, 0, 0, 1}. Leaving the colour
    // out clears to transparent zeros. Clearing a cache name that is not stored is no error and
    // creates no entry.
    const Case cases[] = {
        {"obj.clearbuffer('framebuffer', 0xff0000)", Lands::Frame, {1, 0, 0, 1}},
        {"obj.clearbuffer('framebuffer')", Lands::Frame, {0, 0, 0, 0}},
        {"obj.clearbuffer('object', 0x0000ff)", Lands::Object, {0, 0, 1, 1}},
        {"obj.clearbuffer('object')", Lands::Object, {0, 0, 0, 0}},
        {"obj.clearbuffer('tempbuffer', 0x00ff00)", Lands::Temp, {0, 1, 0, 1}},
        {"obj.clearbuffer('cache:b')", Lands::CacheB, {0, 0, 0, 0}},
        {"obj.clearbuffer('cache:absent', 0xffffff)", Lands::Nowhere, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts from the same four images, and the checks below look at all of them, so
        // a clear that also touches a neighbour is caught.
        setFrame(frameImage);
        storeCache("tempbuffer", filled(2, 2, cachePixel));
        storeCache("cache:b", filled(2, 2, cachePixel));
        Effect::ImageHandle object = runWith(filled(3, 2, bufferObjectPixel).upload(), c.code);
        const auto colour = [&](int, int) { return c.colour; };
        // One branch is wrapped in std::function because two different lambdas, or a lambda and a
        // plain function, have no common type for the conditional operator. The other branch
        // converts to it.
        EXPECT_TRUE(MediaTest::matches(
            readFrame(), c.lands == Lands::Frame ? std::function<Rgba(int, int)>(colour)
                                                 : [&](int x, int y) { return frameImage.at(x, y); }));
        EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*object), c.lands == Lands::Object
                                                                          ? std::function<Rgba(int, int)>(colour)
                                                                          : bufferObjectPixel));
        EXPECT_TRUE(MediaTest::matches(cached("tempbuffer"),
                                       c.lands == Lands::Temp ? std::function<Rgba(int, int)>(colour) : cachePixel));
        EXPECT_TRUE(MediaTest::matches(cached("cache:b"),
                                       c.lands == Lands::CacheB ? std::function<Rgba(int, int)>(colour) : cachePixel));
        EXPECT_FALSE(cache->find("cache:absent"));
    }
    // The short forms that copybuffer takes are refused here, as are a bare "cache" without its
    // colon and a picture. The message repeats the name as the script wrote it.
    for (const char* name : {"obj", "frm", "tmp", "Object", "cache", "image:pic.png"}) {
        const std::string message = error("obj.clearbuffer('" + std::string(name) + "')");
        EXPECT_TRUE(message.ends_with("invalid buffer type. target=" + std::string(name))) << message;
    }
    EXPECT_EQ(values("'ran'", nullptr, "obj.clearbuffer('object', 0xffffff)"), "ran") << "no object image: nothing";
}

// Only "frm" is treated differently by the two arguments. Matching is on the whole name and its
// case, so "OBJ" and "cache:tmp" pass through unchanged.
TEST(BufferNames, ShortFormsPerArgument) {
    using Plugin::BufferNames::normaliseDestination;
    using Plugin::BufferNames::normaliseSource;
    EXPECT_EQ(normaliseSource("frm"), "framebuffer");
    EXPECT_EQ(normaliseSource("tmp"), "tempbuffer");
    EXPECT_EQ(normaliseSource("obj"), "object");
    EXPECT_EQ(normaliseDestination("frm"), "frm");
    EXPECT_EQ(normaliseDestination("tmp"), "tempbuffer");
    EXPECT_EQ(normaliseDestination("obj"), "object");
    EXPECT_EQ(normaliseSource("OBJ"), "OBJ");
    EXPECT_EQ(normaliseSource("cache:tmp"), "cache:tmp");
}

} // namespace
