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

// The number that the first listed other variant of the file defines for `name` (a "NAME VALUE"
// definition with a decimal value), so that code sizing work for a shader reads the value the
// shader is compiled with; 0 when no such variant defines it.
constexpr unsigned definedNumber(std::string_view file, std::string_view name) {
    for (const ShaderVariant& variant : otherVariants) {
        if (variant.file != file) continue;
        std::string_view rest = variant.definitions;
        while (!rest.empty()) {
            const std::size_t bar = rest.find('|');
            const std::string_view item = rest.substr(0, bar);
            if (item.size() > name.size() + 1 && item.substr(0, name.size()) == name && item[name.size()] == ' ') {
                unsigned value = 0;
                for (const char digit : item.substr(name.size() + 1)) {
                    if (digit < '0' || digit > '9') return 0;
                    value = value * 10 + static_cast<unsigned>(digit - '0');
                }
                return value;
            }
            rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
        }
    }
    return 0;
}

// The items of a "|"-separated list; none for an empty one.
std::vector<std::string_view> splitVariantList(std::string_view list);

// The listed variant of that file and definitions; raises "shader not found." for one the list
// does not hold, so that the program compiles no variant the build has not checked.
const ShaderVariant& findVariant(std::string_view file, std::string_view definitions);

} // namespace Shader
