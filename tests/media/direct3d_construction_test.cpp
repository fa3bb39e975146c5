// Building the service from its settings. Each case needs a service of its own, so it runs only
// when no other test of the process has made one (ctest runs every case in its own process).
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/direct3d_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

class FakeSettings : public Media::Direct3DSettingsSource {
public:
    std::map<std::string, std::string, std::less<>> values;
    Media::Direct3DConfig stored;
    bool saved = false;

    std::string systemConfigValue(std::string_view key) override {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
    std::string describePlace(std::string_view key) override {
        return "file=system.conf section=Config key=" + std::string(key);
    }
    void loadConfig(Media::Direct3DConfig& config) override { config = stored; }
    void saveConfig(const Media::Direct3DConfig& config) override {
        stored = config;
        saved = true;
    }
};

class Direct3DConstruction : public ::testing::Test {
protected:
    void SetUp() override {
        if (Media::Direct3DService::exists()) {
            GTEST_SKIP() << "a service already exists in this process";
        }
    }
};

TEST_F(Direct3DConstruction, ReadsFormatsAndTheConfigGroupAndSavesItBack) {
    auto settings = std::make_shared<FakeSettings>();
    settings->values["PixelFormat"] = "";
    settings->values["MaskFormat"] = "28";
    settings->stored.highDpiMode = 0;
    settings->stored.outputYUVColorSpace = "BT.709";
    auto& service = Media::Direct3DService::create(settings);
    EXPECT_EQ(service.pixelFormat, Media::DxgiFormat::R16G16B16A16Float);
    EXPECT_EQ(service.maskFormat, Media::DxgiFormat::R8G8B8A8Unorm);
    EXPECT_EQ(service.config.highDpiMode, 0);
    service.config.outputYUVColorRange = 1;
    Media::Direct3DService::release();
    EXPECT_FALSE(Media::Direct3DService::exists());
    EXPECT_TRUE(settings->saved);
    EXPECT_EQ(settings->stored.outputYUVColorRange, 1);
    EXPECT_EQ(settings->stored.outputYUVColorSpace, "BT.709");
}

TEST_F(Direct3DConstruction, LogsTheCapabilitiesUnderGlNames) {
    std::mutex mutex;
    std::vector<std::string> lines;
    System::Log::setSink([&](const System::Log::Type&, const std::string&, const std::string& text) {
        std::lock_guard guard(mutex);
        lines.push_back(text);
    });
    Media::Direct3DService::create();
    Media::Direct3DService::release();
    System::Log::setSink({});
    auto logged = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(logged("GL_ARB_gl_spirv : 1"));
    EXPECT_TRUE(logged("GL_ARB_fragment_shader_interlock : 0")); // llvmpipe has no ordered views
    EXPECT_TRUE(logged("GL GL_RGBA16F (DXGI_FORMAT_R16G16B16A16_FLOAT) Texture2D Supported : 1"));
    EXPECT_TRUE(logged("GL GL_RGBA16_SNORM (DXGI_FORMAT_R16G16B16A16_SNORM) Texture2D Supported : 1"));
}

TEST_F(Direct3DConstruction, FormatThatIsNotANumberFailsStartUp) {
    auto settings = std::make_shared<FakeSettings>();
    settings->values["PixelFormat"] = "abc";
    try {
        Media::Direct3DService::create(settings);
        FAIL() << "created";
    } catch (const System::Exception& error) {
        std::string text = error.what();
        EXPECT_NE(text.find("ini file parameter invalid format(int)."), std::string::npos) << text;
        EXPECT_NE(text.find("key=PixelFormat"), std::string::npos) << text;
    }
    EXPECT_FALSE(Media::Direct3DService::exists());
}

} // namespace
