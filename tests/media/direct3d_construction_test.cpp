// Building the service from its settings. Each case needs a service of its own, so it runs only
// when no other test of the process has made one (ctest runs every case in its own process).
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "foundation/log.h"
#include "media/direct3d_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The colour tables that every system document must hold.
void addYuvTables(System::IniFile& system) {
    // After the name and one further number come nine coefficients, row by row: the first row, 1,
    // 0, 1.402, gives red as Y + 1.402 V.
    system.getOrCreateValue("YUV2RGB", "0").text = "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0";
    // The first row adds up to 1 and the other two to 0, so a grey input keeps its level and has
    // no colour difference.
    system.getOrCreateValue("RGB2YUV", "0").text =
        "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312";
}

class Direct3DConstruction : public ::testing::Test {
protected:
    // Settings given to acquire are tested on a service being built, so one left by an earlier
    // test would make the results meaningless. Skipping in SetUp keeps the test body from running.
    void SetUp() override {
        if (Media::Direct3DService::exists()) {
            GTEST_SKIP() << "a service already exists in this process";
        }
    }
};

TEST_F(Direct3DConstruction, ReadsFormatsAndTheConfigGroupAndSavesItBack) {
    System::IniFile system;
    System::IniFile mainIni;
    // A key that is present but empty must give the default, half float. The 28 below is the DXGI
    // number of R8G8B8A8Unorm.
    system.getOrCreateValue("Config", "PixelFormat").text = "";
    system.getOrCreateValue("Config", "MaskFormat").text = "28";
    mainIni.getOrCreateValue("Direct3D", "HighDpiMode").text = "0";
    mainIni.getOrCreateValue("Direct3D", "OutputYUVColorSpace").text = "BT.709";
    addYuvTables(system);
    auto& service = Media::Direct3DService::acquire({&system, &mainIni});
    EXPECT_EQ(service.pixelFormat, Media::DxgiFormat::R16G16B16A16Float);
    EXPECT_EQ(service.maskFormat, Media::DxgiFormat::R8G8B8A8Unorm);
    EXPECT_EQ(service.highDpiMode, 0);
    EXPECT_EQ(service.multiSampleCount, 8);
    EXPECT_EQ(service.outputYUVColorSpace, "BT.709");
    // Changed after start-up to show that release writes the current values and not the ones read.
    service.outputYUVColorRange = 1;
    Media::Direct3DService::release();
    EXPECT_FALSE(Media::Direct3DService::exists());
    // The ini object outlives the service, so it can be read after release. MaxAnisotropy was
    // never given, so a default must have been written back as well.
    EXPECT_EQ(mainIni.getOrCreateValue("Direct3D", "OutputYUVColorRange").text, "1");
    EXPECT_EQ(mainIni.getOrCreateValue("Direct3D", "MaxAnisotropy").text, "16");
    EXPECT_EQ(mainIni.getOrCreateValue("Direct3D", "OutputYUVColorSpace").text, "BT.709");
}

TEST_F(Direct3DConstruction, AbsentFormatKeysGiveTheDefaults) {
    System::IniFile system;
    addYuvTables(system);
    // Without a main document there is nowhere to save to, and release must cope with that.
    auto& service = Media::Direct3DService::acquire({&system, nullptr});
    EXPECT_EQ(service.pixelFormat, Media::DxgiFormat::R16G16B16A16Float);
    EXPECT_EQ(service.maskFormat, Media::DxgiFormat::A8Unorm);
    // Released without ever being used: nothing of the GPU to free.
    EXPECT_FALSE(service.gpuStarted());
    Media::Direct3DService::release();
}

TEST_F(Direct3DConstruction, MakesTheContextAtTheFirstLockAndLogsTheCapabilitiesUnderGlNames) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink refers to local variables, so it has to be removed before the test returns. The
    // mutex guards the list in case lines arrive from another thread.
    System::Log::setSink([&](const System::Log::Type&, const std::string&, const std::string& text) {
        std::lock_guard guard(mutex);
        lines.push_back(text);
    });
    // Compares whole lines, so an extra word or a different value counts as not logged.
    auto logged = [&](const std::string& text) {
        std::lock_guard guard(mutex);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    auto& service = Media::Direct3DService::acquire();
    // The settings are read, but no context is made until something takes the lock.
    EXPECT_FALSE(service.gpuStarted());
    EXPECT_FALSE(logged("GL_ARB_gl_spirv : 1"));
    {
        auto held = service.lock();
        EXPECT_TRUE(service.gpuStarted());
    }
    // Released while the sink is still in place, so lines written up to then are collected too.
    Media::Direct3DService::release();
    System::Log::setSink({});
    EXPECT_TRUE(logged("GL_ARB_gl_spirv : 1"));
    EXPECT_TRUE(logged("GL_ARB_fragment_shader_interlock : 0")); // llvmpipe has no ordered views
    EXPECT_TRUE(logged("GL GL_RGBA16F (DXGI_FORMAT_R16G16B16A16_FLOAT) Texture2D Supported : 1"));
    EXPECT_TRUE(logged("GL GL_RGBA16_SNORM (DXGI_FORMAT_R16G16B16A16_SNORM) Texture2D Supported : 1"));
}

TEST_F(Direct3DConstruction, FormatThatIsNotANumberFailsStartUp) {
    System::IniFile system;
    // The colour tables are left out here, so the format has to be what fails first for the
    // expected text to appear.
    system.getOrCreateValue("Config", "PixelFormat").text = "abc";
    try {
        Media::Direct3DService::acquire({&system, nullptr});
        FAIL() << "created";
    } catch (const System::Exception& error) {
        std::string text = error.what();
        EXPECT_NE(text.find("ini file parameter invalid format(int)."), std::string::npos) << text;
        EXPECT_NE(text.find("key=PixelFormat"), std::string::npos) << text;
    }
    // A failed start must leave no half-built service registered.
    EXPECT_FALSE(Media::Direct3DService::exists());
}

} // namespace
