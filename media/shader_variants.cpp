/*
 * Splits the "|"-separated lists of the shader variants and finds a variant by its exact texts.
 */
#include "media/shader_variants.h"

#include "foundation/exception.h"

#include <string>

namespace Shader {

// The items are views into the list's text, which must outlive them. "a||b" gives "a", "" and "b",
// but a bar at the end adds no item.
std::vector<std::string_view> splitVariantList(std::string_view list) {
    std::vector<std::string_view> items;
    while (!list.empty()) {
        const std::size_t end = list.find('|');
        items.push_back(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return items;
}

// Definitions must match as written, order included; the object shader lists are not searched.
const ShaderVariant& findVariant(std::string_view file, std::string_view definitions) {
    for (const auto& variant : otherVariants)
        if (variant.file == file && variant.definitions == definitions) return variant;
    throw System::buildFormattedException("Shader::findVariant", "shader not found.", "%s %s", std::string(file),
                                          std::string(definitions));
}

} // namespace Shader
