// The video worker's settings: its main ini group and the values read from the conf documents.
#include "render/video_worker_settings.h"

#include "foundation/ini_file.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Holds the three documents the settings are built from. The constructor writes the two conf
// values under test as raw text, so a case can pass text that does not parse, and leaves mainIni
// empty for the test to fill.
struct Documents {
    System::IniFile mainIni, system, style;
    Documents(const char* cacheSize, const char* mask) {
        system.getOrCreateValue("Config", "TemporaryImageCacheSize").text = cacheSize;
        style.getOrCreateValue("Color", "ClippingObjectMask").text = mask;
    }
};

TEST(VideoWorkerSettings, ReadsTheLimitAndThePremultipliedMaskColour) {
    Documents documents("67108864", "ff00ff80");
    Render::VideoWorkerSettings settings(documents.mainIni, documents.system, documents.style);
    EXPECT_EQ(settings.temporaryImageCacheSize, 67108864);
    // The mask text ends with its alpha, 0x80 = 128 of 255, about 0.502. Red and blue are ff, so
    // multiplied by alpha they equal alpha, and green stays 0.
    const float alpha = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(settings.clippingMask[0], alpha);
    EXPECT_FLOAT_EQ(settings.clippingMask[1], 0.0f);
    EXPECT_FLOAT_EQ(settings.clippingMask[2], alpha);
    EXPECT_FLOAT_EQ(settings.clippingMask[3], alpha);
}

TEST(VideoWorkerSettings, TheGroupLoadsAndIsWrittenBack) {
    Documents documents("1000", "ffffff");
    documents.mainIni.getOrCreateValue("Render.video", "VisibleClippingObject").text = "0";
    documents.mainIni.getOrCreateValue("Render.video", "GridStep").text = "50";
    {
        Render::VideoWorkerSettings settings(documents.mainIni, documents.system, documents.style);
        EXPECT_EQ(settings.visibleClippingObject, 0);
        EXPECT_FLOAT_EQ(settings.gridStep, 50.0f);
        // These keys were not put in the ini, so the values are the settings' own defaults.
        EXPECT_EQ(settings.cameraGrid, 1);
        EXPECT_FLOAT_EQ(settings.cameraGridRange, 10000.0f);
        EXPECT_EQ(settings.cameraFreeView, 0);
        settings.cameraFreeView = 1;
    }
    // Read only after the block has ended the settings' life. CameraGridStep was never given, yet
    // stands there as its default of 200 with six decimals, so untouched values are written too.
    const auto section = documents.mainIni.getSection("Render.video");
    EXPECT_EQ(section.findValue("CameraFreeView").text, "1");
    EXPECT_EQ(section.findValue("CameraGridStep").text, "200.000000");
}

TEST(VideoWorkerSettings, AValueThatDoesNotReadStopsTheWorker) {
    const struct {
        const char* name;
        const char* cacheSize;
        const char* mask;
    } cases[] = {
        {"no cache size", "", "ff00ff80"},
        {"cache size not a number", "many", "ff00ff80"},
        {"no mask colour", "1000", ""},
        {"mask colour not a colour", "1000", "purple"},
    };
    // Each case spoils one value and keeps the other readable, so the throw can only come from the
    // spoilt one. The optional lets the construction itself run inside the expectation.
    for (const auto& c : cases) {
        Documents documents(c.cacheSize, c.mask);
        std::optional<Render::VideoWorkerSettings> settings;
        EXPECT_ANY_THROW(settings.emplace(documents.mainIni, documents.system, documents.style)) << c.name;
    }
}

} // namespace
