#include "effect/effect_environment.h"

#include <utility>

namespace Effect {
namespace {

// Set on the main thread at start-up before any render thread runs; read-only afterwards.
PathExpander pathExpander;
NameTranslator nameTranslator;
ColorSpaceNames colorSpaceProvider;

} // namespace

void setPathExpander(PathExpander expander) { pathExpander = std::move(expander); }

std::string expandPathVariable(std::string_view path) {
    return pathExpander ? pathExpander(path) : std::string(path);
}

void setNameTranslator(NameTranslator translator) { nameTranslator = std::move(translator); }

std::string translateName(std::string_view name) {
    return nameTranslator ? nameTranslator(name) : std::string(name);
}

void setColorSpaceNames(ColorSpaceNames provider) { colorSpaceProvider = std::move(provider); }

const std::vector<std::string>& colorSpaceNames() {
    static const std::vector<std::string> none;
    return colorSpaceProvider ? colorSpaceProvider() : none;
}

} // namespace Effect
