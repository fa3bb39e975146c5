// The shader blocks of a script: compiled with the real compiler on the test GPU.
#include "effect/script_shader_cache.h"
#include "effect/script_shaders.h"
#include "media/shader.h"
#include "tests/captured_log.h"
#include "tests/effect/gpu_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Effect;

// Joins an opener, a pixel shader that returns red, and the closing "]]" line. The opener runs up
// to its colon and is passed apart from the entry function's name, so a test can vary the header's
// form. With "--[[pixelshader@blur:" and "blur" the result is a block named blur whose function is
// also blur.
std::string pixelBlock(const std::string& opener, const std::string& entry) {
    return opener + "\nfloat4 " + entry + "(float4 p : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }\n]]\n";
}

// Has the same layout as pixelBlock, but the function is a compute shader that writes white to the
// texture at register u0. It needs the numthreads attribute in front of the function, which is why
// the two helpers don't share one body.
std::string computeBlock(const std::string& opener, const std::string& entry) {
    return opener + "\nRWTexture2D<float4> o : register(u0);\n[numthreads(8, 8, 1)] void " + entry +
           "(uint3 id : SV_DispatchThreadID) { o[id.xy] = float4(1, 1, 1, 1); }\n]]\n";
}

// A table builder that takes its time and remembers which text each table came from.
class SlowBuilder {
public:
    // Counts the call before the sleep, so a second build that starts during the first is already
    // counted. The lock is taken after the sleep: builds can overlap in time, and just the write
    // to the map is serialized.
    std::shared_ptr<const ScriptShaderTable> operator()(std::string_view, std::string_view, std::string_view text) {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto table = std::make_shared<ScriptShaderTable>();
        std::lock_guard lock(mutex);
        // The key is the table's address. When a freed table's address is handed out again, this
        // assignment replaces the old text, so the entry for a living table is the right one.
        texts[table.get()] = std::string(text);
        return table;
    }
    // Takes the shared pointer, not a bare address, so the caller keeps the table alive for the
    // whole look-up and its address can't pass to a newer table meanwhile. A table this builder
    // didn't make raises out_of_range from at().
    std::string textOf(const std::shared_ptr<const ScriptShaderTable>& table) {
        std::lock_guard lock(mutex);
        return texts.at(table.get());
    }

    // Atomic because it is incremented outside the mutex, possibly by several builds at once.
    std::atomic<int> calls = 0;
    std::mutex mutex;
    std::map<const ScriptShaderTable*, std::string> texts;
};

TEST(ScriptShaderCache, ThreadsAskingAtOnceBuildOnceAndARefreshIsSeenByTheNextLookUp) {
    SlowBuilder builder;
    // The lambda captures the builder by reference, since its atomic and mutex make it impossible
    // to copy. The builder is declared before the cache and so outlives it.
    ScriptShaderCache cache([&](auto name, auto folder, auto text) { return builder(name, folder, text); });
    cache.setSource("s", "/f", "first");
    {
        constexpr int threads = 6;
        // Holds the six threads until the last has arrived, so their look-ups fall inside the 5 ms
        // of one build. Without it the first could finish before the others start, and the test
        // would show nothing about sharing a build.
        std::barrier start(threads);
        std::vector<std::thread> workers;
        std::vector<std::shared_ptr<const ScriptShaderTable>> seen(threads);
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&, i] {
                start.arrive_and_wait();
                // The vector already has its full size and a thread writes to its own slot alone,
                // so no lock is needed.
                seen[static_cast<std::size_t>(i)] = cache.table();
            });
        for (auto& worker : workers) worker.join();
        // Checked after the joins, so no build can still be running. A count of 1 means the other
        // five look-ups got the table of the first build.
        EXPECT_EQ(builder.calls, 1);
        for (const auto& table : seen) EXPECT_EQ(table, seen[0]);
    }
    // Look-ups on several threads while the main thread refreshes and drops: each answer is a
    // table of one of the texts, and after the last refresh the next look-up has its text.
    std::atomic<bool> stop = false;
    std::atomic<int> strange = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            while (!stop) {
                // The temporary returned by table() lives until textOf has returned, which keeps
                // the table alive even if the main thread refreshes the cache in between.
                const std::string text = builder.textOf(cache.table());
                if (text != "first" && text != "second") ++strange;
            }
        });
    for (int round = 0; round < 40; ++round) {
        // Even rounds set "second" and odd ones "first". Round 39 is the last and leaves "first",
        // so the "second" set after the loop is a real change of text.
        cache.setSource("s", "/f", round % 2 ? "first" : "second");
        // Drops fall on rounds 0, 3, 6 and so on, alternately even and odd, so both texts get
        // dropped right after being set.
        if (round % 3 == 0) cache.drop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    // The workers use the cache, the builder and the counters by reference, so they must be joined
    // before the final checks and before those locals go away.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(strange, 0);
    cache.setSource("s", "/f", "second");
    EXPECT_EQ(builder.textOf(cache.table()), "second");
    // With no refresh between them, two look-ups must return the same table, not merely equal
    // ones.
    EXPECT_EQ(cache.table(), cache.table());
}

class ScriptShaders : public ::testing::Test {
protected:
    void SetUp() override { EffectTest::gpu(); }
};

TEST_F(ScriptShaders, BlocksByNameAndKind) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> pixels, computes, absent; // names found as each kind, names found as none
    } const cases[] = {
        {"the first of two same-named blocks wins",
         pixelBlock("--[[pixelshader@blur:", "blur") + computeBlock("--[[computeshader@blur:", "blur"),
         {"blur"},
         {},
         {}},
        {"a block named by its word", pixelBlock("--[[pixelshader:", "pixelshader"), {"pixelshader"}, {}, {"main"}},
        {"blanks around a name", "x = 1\n" + computeBlock("--[[computeshader@ grid :", "grid"), {}, {"grid"}, {}},
        {"an empty block ends the building",
         "--[[pixelshader@a:]]\n" + pixelBlock("--[[pixelshader@b:", "b"),
         {},
         {},
         {"a", "b"}},
        {"a block without its end", "--[[pixelshader@a:\nfloat4 a() : SV_Target { return 0; }\n", {}, {}, {"a"}},
        {"the source may start on the opening line",
         "--[[pixelshader@c: float4 c(float4 p : SV_Position) : SV_Target { return 0; } ]]\n",
         {"c"},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // A new log for each case, so a warning is charged to the case that caused it.
        TestSupport::CapturedLog log;
        auto table = ScriptShaderTable::build("s", "/tmp", c.text);
        for (const auto& name : c.pixels) {
            EXPECT_TRUE(table->getPixelShader(name)) << c.what << ": " << name;
            // The two kinds are looked up separately: a name found as a pixel shader must not turn
            // up as a compute shader, and the reverse holds below.
            EXPECT_FALSE(table->getComputeShader(name)) << c.what << ": " << name;
        }
        for (const auto& name : c.computes) {
            EXPECT_TRUE(table->getComputeShader(name)) << c.what << ": " << name;
            EXPECT_FALSE(table->getPixelShader(name)) << c.what << ": " << name;
        }
        for (const auto& name : c.absent) {
            EXPECT_FALSE(table->getPixelShader(name)) << c.what << ": " << name;
            EXPECT_FALSE(table->getComputeShader(name)) << c.what << ": " << name;
        }
        // Catches shaders the case doesn't name. In the first case the size must be 1, so the
        // second block called blur may not be stored under any name.
        EXPECT_EQ(table->size(), c.pixels.size() + c.computes.size()) << c.what;
        // An empty block and a block without its end stop the building quietly; neither counts as
        // a compile error.
        EXPECT_TRUE(log.find("WARN").empty()) << c.what;
    }
}

TEST_F(ScriptShaders, ACompileErrorKeepsTheShadersBeforeIt) {
    TestSupport::CapturedLog log;
    // The second block has a broken parameter list, while the first and third are valid. The third
    // must be absent all the same, which shows that building stops at the error and doesn't skip
    // over it.
    auto table = ScriptShaderTable::build("Glow", "/tmp/s",
                                          pixelBlock("--[[pixelshader@first:", "first") +
                                              "--[[pixelshader@second:\nfloat4 second( : SV_Target {\n]]\n" +
                                              pixelBlock("--[[pixelshader@third:", "third"));
    EXPECT_TRUE(table->getPixelShader("first"));
    EXPECT_FALSE(table->getPixelShader("second"));
    EXPECT_FALSE(table->getPixelShader("third"));
    auto warnings = log.find("WARN", "Effect::ScriptEffect::CommonResource::createShaderList");
    // ASSERT, because the lines below index warnings[0].
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].text.starts_with("script shader load faild [Glow]\n")) << warnings[0].text;
    // The compiler names the block by the script's folder, name and block.
    EXPECT_NE(warnings[0].text.find("/tmp/s/Glow.second"), std::string::npos) << warnings[0].text;
}

TEST_F(ScriptShaders, ThreadsAskingAtOnceCompileOnce) {
    // Built without a custom builder, so the blocks go through the real compiler and the cache's
    // own buildCount() takes the place of the counter in SlowBuilder.
    ScriptShaderCache cache;
    cache.setSource("s", "/tmp", pixelBlock("--[[pixelshader@p:", "p"));
    constexpr int threads = 4;
    std::barrier start(threads);
    std::vector<std::shared_ptr<const ScriptShaderTable>> seen(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[static_cast<std::size_t>(i)] = cache.table();
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(cache.buildCount(), 1);
    for (const auto& table : seen) EXPECT_EQ(table, seen[0]);
    EXPECT_TRUE(cache.getPixelShader("p"));
}

TEST_F(ScriptShaders, LookUpsRacingARefreshSeeOneTextOrTheOther) {
    ScriptShaderCache cache;
    const std::string first = pixelBlock("--[[pixelshader@a:", "a");
    const std::string second = pixelBlock("--[[pixelshader@b:", "b");
    cache.setSource("s", "/tmp", first);
    std::atomic<bool> stop = false;
    std::atomic<int> mixed = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            while (!stop) {
                // All three questions go to this one table. Asking the cache each time could
                // straddle a refresh and mix answers from two texts.
                auto table = cache.table();
                // A table holds the shaders of one text: exactly one of the two names.
                if (table->size() != 1 || bool(table->getPixelShader("a")) == bool(table->getPixelShader("b"))) ++mixed;
            }
        });
    for (int round = 0; round < 20; ++round) {
        // Even rounds set the second text and odd ones the first. Round 19 ends on the first text
        // and, as 19 % 3 is 1, without a drop, so the final setSource alone must bring in the new
        // shaders.
        cache.setSource("s", "/tmp", round % 2 ? first : second);
        if (round % 3 == 0) cache.drop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(mixed, 0);
    cache.setSource("s", "/tmp", second);
    EXPECT_TRUE(cache.getPixelShader("b"));
    EXPECT_FALSE(cache.getPixelShader("a"));
}

} // namespace
