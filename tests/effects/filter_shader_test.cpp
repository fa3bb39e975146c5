// The filters' shaders of shaders/: compiled and loaded when first used, and a shader record's
// constant structure checked against the block its shaders read.
#include "effects/filter_gpu.h"
#include "media/shader.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Effect::filterShaderCompileCount;
using Effect::loadFilterPixelShader;
using Effect::makeShaderRecord;

class FilterShader : public FilterTest::GpuFilter {};

TEST_F(FilterShader, AShaderIsCompiledWhenFirstUsedAndOnlyOnce) {
    // Definitions no other test uses, so that no earlier compilation is kept for them.
    const char* definitions = "#define FIRST_USE_TEST 1\n";
    const int before = filterShaderCompileCount();
    auto first = loadFilterPixelShader("invert_color.frag", definitions);
    auto second = loadFilterPixelShader("invert_color.frag", definitions);
    EXPECT_EQ(filterShaderCompileCount(), before);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(filterShaderCompileCount(), before + 1);
    EXPECT_TRUE(second->isLoaded());
    EXPECT_EQ(filterShaderCompileCount(), before + 1);
}

TEST_F(FilterShader, ARecordWhoseStructureDoesNotFillTheBlockFailsToLoad) {
    const unsigned block = loadFilterPixelShader("glow_ray.frag")->reflection().constantBufferSize;
    ASSERT_GE(block, 16u);
    struct Case {
        std::size_t bytes;
        bool loads;
    };
    // Blocks are whole 16-byte rows: a structure shorter by its tail padding still fills one.
    const Case cases[] = {{block, true}, {block - 4, true}, {block - 16, false}, {block + 16, false}};
    for (const Case& c : cases) {
        auto record = makeShaderRecord<1>({{"glow_ray.frag", {}}}, c.bytes);
        if (c.loads) {
            EXPECT_TRUE(record->shaders[0]->isLoaded()) << c.bytes;
            continue;
        }
        try {
            record->shaders[0]->isLoaded();
            ADD_FAILURE() << c.bytes << " bytes loaded against a block of " << block;
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("constant block size mismatch."), std::string::npos)
                << error.what();
        }
        // The failed load leaves the shader empty, and it does not try again.
        EXPECT_FALSE(record->shaders[0]->isLoaded());
    }
}

TEST_F(FilterShader, AShaderThatReadsNoBlockLoadsWithAnyStructure) {
    ASSERT_EQ(loadFilterPixelShader("invert_alpha.frag")->reflection().constantBufferSize, 0u);
    auto record = makeShaderRecord<1>({{"invert_alpha.frag", {}}}, 48);
    EXPECT_TRUE(record->shaders[0]->isLoaded());
}

} // namespace
