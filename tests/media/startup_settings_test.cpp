// What the GPU service's start-up checks in "system.conf": the working pixel format and the YUV
// colour tables. Each case needs a service of its own, so it runs only when no other test of the
// process has made one (ctest runs every case in its own process).
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "media/direct3d_service.h"
#include "media/yuv_format.h"

#include <gtest/gtest.h>

namespace {

class StartUpSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (Media::Direct3DService::exists()) {
            GTEST_SKIP() << "a service already exists in this process";
        }
        system.getOrCreateValue("YUV2RGB", "0").text = "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0";
        system.getOrCreateValue("YUV2RGB", "1").text = "BT.709,720,1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0";
        system.getOrCreateValue("RGB2YUV", "0").text =
            "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312";
    }

    // The text of the error that stops start-up, or "" when the service was made.
    static std::string startUpError(System::IniFile& document) {
        try {
            Media::Direct3DService::acquire({&document, nullptr});
        } catch (const System::Exception& error) {
            EXPECT_FALSE(Media::Direct3DService::exists());
            return error.what();
        }
        Media::Direct3DService::release();
        return "";
    }
    std::string startUpError() { return startUpError(system); }

    System::IniFile system;
};

TEST_F(StartUpSettings, AnotherPixelFormatIsRefusedWithAClearError) {
    system.getOrCreateValue("Config", "PixelFormat").text = "28";
    std::string text = startUpError();
    EXPECT_NE(text.find("unsupported pixel format."), std::string::npos) << text;
    EXPECT_NE(text.find("PixelFormat = 28"), std::string::npos) << text;
    EXPECT_NE(text.find("section=Config key=PixelFormat"), std::string::npos) << text;
    EXPECT_NE(text.find("Media::Direct3DService::Direct3DService"), std::string::npos) << text;
}

TEST_F(StartUpSettings, TheColourTablesAreBuiltFromTheSystemDocument) {
    EXPECT_EQ(startUpError(), "");
    ASSERT_EQ(Media::YUVformat::inputTable().size(), 2u);
    EXPECT_EQ(Media::YUVformat::inputTable()[1].name, "BT.709");
    EXPECT_EQ(Media::YUVformat::outputTable().size(), 1u);
}

TEST_F(StartUpSettings, AColourSettingOfTenFieldsStopsStartUp) {
    system.getOrCreateValue("RGB2YUV", "1").text =
        "BT.709,720,0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153";
    std::string text = startUpError();
    EXPECT_NE(text.find("yuv color setting invalid"), std::string::npos) << text;
    EXPECT_NE(text.find("section=RGB2YUV key=1"), std::string::npos) << text;
}

TEST_F(StartUpSettings, AnEmptyColourTableStopsStartUp) {
    System::IniFile bare;
    bare.getOrCreateValue("YUV2RGB", "0").text = system.getOrCreateValue("YUV2RGB", "0").text;
    std::string text = startUpError(bare);
    EXPECT_NE(text.find("no yuv color setting"), std::string::npos) << text;
}

} // namespace
