#pragma once
// The shared parts of the built-in shaders and the variants compiled from one source with different
// definitions, read from shaders/shader_variants.def: the build compiles the same list to check
// every variant (shaders/check_shaders.cmake), so what the program compiles is what was checked.
#include <string_view>
#include <vector>

namespace Shader {

// One entry of the list. `parts` and `definitions` are "|"-separated, as the list writes them.
struct ShaderVariant {
    std::string_view file;
    std::string_view parts;
    std::string_view definitions;
};

// The named part lists: imageParts, vertexParts, computeParts, objectImageParts, ...
#define SHADER_PARTS(name, list) inline constexpr std::string_view name##Parts = list;
#define OBJECT_PIXEL_SHADER(file, parts, definitions)
#define OBJECT_VERTEX_SHADER(file, parts, definitions)
#define SHADER_VARIANT(file, parts, definitions)
#include "shaders/shader_variants.def"
#undef SHADER_PARTS
#undef OBJECT_PIXEL_SHADER
#undef OBJECT_VERTEX_SHADER
#undef SHADER_VARIANT

#define SHADER_PARTS(name, list)
#define SHADER_VARIANT(file, parts, definitions)

// The object pixel shaders, in the order of Shader::ObjectPixelShader.
#define OBJECT_PIXEL_SHADER(file, parts, definitions) ShaderVariant{file, parts##Parts, definitions},
#define OBJECT_VERTEX_SHADER(file, parts, definitions)
inline constexpr ShaderVariant objectPixelVariants[] = {
#include "shaders/shader_variants.def"
};
#undef OBJECT_PIXEL_SHADER
#undef OBJECT_VERTEX_SHADER

// The object vertex shaders, in the order of Shader::ObjectVertexShader.
#define OBJECT_PIXEL_SHADER(file, parts, definitions)
#define OBJECT_VERTEX_SHADER(file, parts, definitions) ShaderVariant{file, parts##Parts, definitions},
inline constexpr ShaderVariant objectVertexVariants[] = {
#include "shaders/shader_variants.def"
};
#undef OBJECT_PIXEL_SHADER
#undef OBJECT_VERTEX_SHADER
#undef SHADER_VARIANT

// The other variants.
#define OBJECT_PIXEL_SHADER(file, parts, definitions)
#define OBJECT_VERTEX_SHADER(file, parts, definitions)
#define SHADER_VARIANT(file, parts, definitions) ShaderVariant{file, parts##Parts, definitions},
inline constexpr ShaderVariant otherVariants[] = {
#include "shaders/shader_variants.def"
};
#undef SHADER_PARTS
#undef OBJECT_PIXEL_SHADER
#undef OBJECT_VERTEX_SHADER
#undef SHADER_VARIANT

// The items of a "|"-separated list; none for an empty one.
std::vector<std::string_view> splitVariantList(std::string_view list);

// The listed variant of that file and definitions; raises "shader not found." for one the list
// does not hold, so that the program compiles no variant the build has not checked.
const ShaderVariant& findVariant(std::string_view file, std::string_view definitions);

} // namespace Shader
