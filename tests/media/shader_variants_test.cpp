// The one list of shader parts and variants, as the program reads it.
#include "media/shader_variants.h"

#include "foundation/exception.h"
#include "media/shader_compile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty list has no items at all, not one empty item, whereas two bars in a row do enclose an
// empty item.
TEST(ShaderVariants, ListsSplitAtTheBar) {
    const struct {
        std::string_view list;
        std::vector<std::string_view> items;
    } cases[] = {
        {"", {}},
        {"builtin_vertex.glsl", {"builtin_vertex.glsl"}},
        {"TEXTURED|LAYER 1", {"TEXTURED", "LAYER 1"}},
        {"a||b", {"a", "", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Shader::splitVariantList(c.list), c.items) << c.list;
}

// A variant's position in the array is its slot number, so inserting or reordering entries would
// change which shader a slot gets; these samples pin several positions.
TEST(ShaderVariants, TheObjectShadersFollowTheirSlots) {
    EXPECT_EQ(Shader::objectPixelVariants[0].definitions, "TEXTURED|LAYER 1");
    EXPECT_EQ(Shader::objectPixelVariants[3].file, "object_03_lighting.frag");
    EXPECT_EQ(Shader::objectPixelVariants[7].definitions, "LAYER 3");
    EXPECT_EQ(Shader::objectVertexVariants[2].definitions, "TEXTURED|NORMALS");
    EXPECT_EQ(Shader::objectVertexVariants[6].file, "object_06_lighting.vert");
    EXPECT_EQ(Shader::objectPixelVariants[0].parts, Shader::objectImageParts);
}

// Every listed variant compiles the way the program assembles it (the build checked the same list).
TEST(ShaderVariants, EveryListedVariantCompiles) {
    // The three lists are joined so that one loop treats them alike.
    std::vector<Shader::ShaderVariant> all;
    for (const auto& variant : Shader::objectPixelVariants) all.push_back(variant);
    for (const auto& variant : Shader::objectVertexVariants) all.push_back(variant);
    for (const auto& variant : Shader::otherVariants) all.push_back(variant);
    // EXPECT rather than ASSERT lets the loop go on after a failure and name every variant that
    // does not compile.
    for (const auto& variant : all)
        EXPECT_NO_THROW(Media::ShaderCompile::compileVariant(variant))
            << std::string(variant.file) << " " << std::string(variant.definitions);
}

// File and definitions must both match: a known file with unlisted definitions throws just as an
// unknown file does.
TEST(ShaderVariants, AVariantTheListDoesNotHoldIsNotFound) {
    EXPECT_EQ(Shader::findVariant("image_00_yuv_to_rgb.frag", "PACKED_422").parts, Shader::imageParts);
    EXPECT_THROW(Shader::findVariant("image_00_yuv_to_rgb.frag", "UNLISTED"), System::Exception);
    EXPECT_THROW(Shader::findVariant("no_such.frag", ""), System::Exception);
}

} // namespace
