// Compiled shaders kept on disk: an entry is found only by its own key and driver, and a damaged
// or foreign file counts as absent; linked programs come back from disk and draw the same.
#include "media/shader.h"
#include "media/shader_disk_cache.h"
#include "tests/media/gpu_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace MediaTest {
namespace {

using Media::ShaderDiskCache;
using TestSupport::readFile;
using TestSupport::writeFile;

// Varies the key, the driver and the kind one at a time against a single stored entry; a lookup
// succeeds only when all three match, even from a newly made cache object.
TEST(ShaderDiskCache, AnEntryComesBackOnlyForItsKeyAndDriver) {
    TestSupport::TempDir dir;
    // None of these nested folders exists yet. The first find has to cope with that, and store has
    // to create them.
    const std::string folder = dir.str() + "/made/on/store";
    const ShaderDiskCache cache(folder, "program", "driver 1.0");
    // The length is given because a plain C string would stop at the inner zero. It counts 5 + 1 +
    // 11 + 1 characters and the literal's closing zero, 19 in all, so content is treated as bytes
    // and not as text.
    const std::string content("words\0with a zero\xff", 19);
    EXPECT_FALSE(cache.find("key").has_value());
    cache.store("key", content);
    ASSERT_TRUE(std::filesystem::exists(cache.pathOf("key")));
    EXPECT_EQ(cache.find("key"), content);
    EXPECT_FALSE(cache.find("key ").has_value()); // a changed source
    EXPECT_FALSE(ShaderDiskCache(folder, "program", "driver 1.1").find("key").has_value()); // a changed driver
    EXPECT_EQ(ShaderDiskCache(folder, "program", "driver 1.0").find("key"), content); // the next run
    EXPECT_FALSE(ShaderDiskCache(folder, "spirv", "driver 1.0").find("key").has_value()); // another kind's file
    // Storing under a known key replaces the old content, and an empty entry is still an entry:
    // find returns an optional holding "", not an empty optional.
    cache.store("key", "");
    EXPECT_EQ(cache.find("key"), "");
    // Nothing is kept without a folder.
    const ShaderDiskCache none("", "program", "driver 1.0");
    none.store("key", content);
    EXPECT_FALSE(none.find("key").has_value());
}

// A file that is not exactly what the store wrote for this key is ignored; the next store mends it.
TEST(ShaderDiskCache, ADamagedOrForeignFileIsIgnored) {
    TestSupport::TempDir dir;
    const ShaderDiskCache cache(dir.str(), "program", "driver");
    const std::string content(300, 'x');
    struct Case {
        const char* name;
        // Receives the bytes of the intact file and returns those to put in its place.
        std::function<std::string(const std::string& file)> damage;
    };
    const Case cases[] = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut inside the header", [](const std::string& file) { return file.substr(0, 20); }},
        {"cut inside the content", [](const std::string& file) { return file.substr(0, file.size() - 1); }},
        {"a byte longer", [](const std::string& file) { return file + "x"; }},
        {"a content byte changed",
         [](const std::string& file) {
             std::string changed = file;
             changed[changed.size() - 10] = 'y';
             return changed;
         }},
        {"a header byte changed",
         [](const std::string& file) {
             std::string changed = file;
             changed[0] = 'X';
             return changed;
         }},
        {"another key's entry under this key's name",
         [&](const std::string&) {
             // The other entry is whole and even has the same content, so a check of length or
             // content alone would accept it; only the key tells the two apart.
             cache.store("other", content);
             return readFile(cache.pathOf("other"));
         }},
        {"text", [](const std::string&) { return std::string("not a cache file\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass starts from a fresh store, so no damage carries over from the case before.
        cache.store("key", content);
        const std::string path = cache.pathOf("key");
        const std::string damaged = c.damage(readFile(path));
        writeFile(path, damaged);
        EXPECT_FALSE(cache.find("key").has_value());
        cache.store("key", content);
        EXPECT_EQ(cache.find("key"), content);
    }
}

// Settings are tried in the order LUMORA2_CACHE, LUMORA2_DATA, XDG_CACHE_HOME, HOME, and the first
// usable one decides.
TEST(ShaderDiskCache, TheFolderFollowsTheEnvironment) {
    struct Case {
        // In these four fields a null pointer means that the variable is unset, while "" means set
        // but empty.
        const char* cache;
        const char* data;
        const char* xdg;
        const char* home;
        std::string folder;
    };
    // The value "off" yields an empty folder, with which a cache keeps nothing. Empty values are
    // passed over like unset ones, and a relative XDG_CACHE_HOME is passed over too, so that case
    // ends in the home folder.
    const Case cases[] = {
        {"/c", "/d", "/x", "/h", "/c/shaders"},
        {"off", "/d", "/x", "/h", ""},
        {nullptr, "/d", "/x", "/h", "/d/cache/shaders"},
        {nullptr, nullptr, "/x", "/h", "/x/lumora2/shaders"},
        {nullptr, nullptr, "relative", "/h", "/h/.cache/lumora2/shaders"},
        {"", "", "", "/h", "/h/.cache/lumora2/shaders"},
    };
    const char* names[] = {"LUMORA2_CACHE", "LUMORA2_DATA", "XDG_CACHE_HOME", "HOME"};
    std::string saved[4];
    // Kept apart from the saved text, because an unset variable and an empty one would otherwise
    // look the same when restored.
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        // Copied into a string at once: the pointer from getenv may stop being valid when the
        // variable is changed below.
        saved[i] = value ? value : "";
    }
    for (const Case& c : cases) {
        const char* values[] = {c.cache, c.data, c.xdg, c.home};
        // All four variables are set or removed for each case, so nothing from the real
        // environment or the previous case takes part.
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                ::setenv(names[i], values[i], 1);
            else
                ::unsetenv(names[i]);
        }
        EXPECT_EQ(ShaderDiskCache::defaultFolder(), c.folder)
            << (c.cache ? c.cache : "-") << " " << (c.data ? c.data : "-");
    }
    for (int i = 0; i < 4; ++i) {
        if (had[i])
            ::setenv(names[i], saved[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

// Remembers how the service loads shaders and puts that back afterwards, along with removing the
// program cache. The temporary folder is a member, so it outlives TearDown and is deleted only
// after the service has let go of the cache.
class ProgramDiskCache : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        spirv = service->loadsSpirv();
    }
    void TearDown() override {
        service->setProgramCache(nullptr);
        service->setLoadsSpirv(spirv);
        GpuTest::TearDown();
    }

    // A shader of its own text, drawn over a 2x2 image; the red channel of its first pixel.
    float draw(const char* text) {
        Media::PixelShader shader;
        shader.compile("cached.hlsl", text, "main");
        Media::ResourceBuffer output(2, 2);
        shader.drawNoSource(output, nullptr, nullptr);
        return pixel(*output.readImageBuffer(), 0, 0)[0];
    }

    TestSupport::TempDir dir;
    bool spirv = false;
};

// Counts links and disk hits around one draw at a time. The red value shows in addition that the
// program obtained is the right one for its source.
TEST_F(ProgramDiskCache, ALinkedProgramComesBackFromDiskUnlessItsFileOrDriverChanged) {
    if (!service->keepsProgramBinaries()) GTEST_SKIP() << "the driver keeps no program binaries";
    const char* text = "float4 main(float4 position : SV_Position) : SV_Target { return float4(0.25, 0, 0, 1); }";
    const char* changed = "float4 main(float4 position : SV_Position) : SV_Target { return float4(0.75, 0, 0, 1); }";
    // Replaces the service's cache with one over the same folder, so only the driver text
    // separates the old entries from the new.
    auto useDriver = [&](const char* driver) {
        service->setProgramCache(std::make_unique<ShaderDiskCache>(dir.str(), "program", driver));
    };
    // Programs made from SPIR-V are never written out (the software driver crashes doing it), so
    // the kept programs are those of the translated GLSL.
    service->setLoadsSpirv(false);
    // The quad's vertex shader is linked at the first draw of the process, before the cache.
    EXPECT_EQ(draw("float4 main(float4 position : SV_Position) : SV_Target { return float4(0.5, 0, 0, 1); }"), 0.5f);
    useDriver("driver A");
    struct Step {
        const char* name;
        std::function<void()> before;
        const char* text;
        int linked; // programs linked by the step
        int fromDisk; // programs taken from disk by the step
        float red;
    };
    // The steps depend on their order: each one finds the files left by those before it. In the
    // GLSL steps, a link that finds no usable file also writes one, which the following step then
    // takes from disk.
    const Step steps[] = {
        {"first use links and keeps", [] {}, text, 1, 0, 0.25f},
        {"second use takes it from disk", [] {}, text, 0, 1, 0.25f},
        {"a changed source links again", [] {}, changed, 1, 0, 0.75f},
        {"each source keeps its own", [] {}, text, 0, 1, 0.25f},
        {"a corrupt file links again",
         [&] {
             // Damages every file in the folder, whatever its name, so the test needs no knowledge
             // of how program keys are formed.
             for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                 std::string bytes = readFile(entry.path().string());
                 // XOR with a nonzero value is certain to change the byte, whatever it was.
                 bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
                 writeFile(entry.path().string(), bytes);
             }
         },
         text, 1, 0, 0.25f},
        {"and mends it", [] {}, text, 0, 1, 0.25f},
        {"a changed driver links again", [&] { useDriver("driver B"); }, text, 1, 0, 0.25f},
        {"and keeps its own entry", [] {}, text, 0, 1, 0.25f},
        {"a program made from SPIR-V links", [&] { service->setLoadsSpirv(spirv); }, text, 1, 0, 0.25f},
        {"and links again, kept nowhere", [] {}, text, 1, 0, 0.25f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Runs ahead of the counter readings, so they enclose the draw alone.
        step.before();
        // The counters are shared by all shaders and keep growing, so only their differences are
        // compared.
        const int linked = Media::ShaderBase::programsLinked();
        const int fromDisk = Media::ShaderBase::programsFromDisk();
        EXPECT_EQ(draw(step.text), step.red);
        EXPECT_EQ(Media::ShaderBase::programsLinked() - linked, step.linked);
        EXPECT_EQ(Media::ShaderBase::programsFromDisk() - fromDisk, step.fromDisk);
    }
}

} // namespace
} // namespace MediaTest
