#include "effect/effect_environment.h"

#include "foundation/exception.h"
#include "foundation/translate_service.h"

#include <utility>

namespace Effect {
namespace {

// Set on the main thread at start-up before any render thread runs; read-only afterwards.
ColorSpaceNames colorSpaceProvider;

} // namespace

void setColorSpaceNames(ColorSpaceNames provider) { colorSpaceProvider = std::move(provider); }

bool hasColorSpaceNames() { return static_cast<bool>(colorSpaceProvider); }

const std::vector<std::string>& colorSpaceNames() {
    if (!colorSpaceProvider)
        throw System::buildMessageException("Effect::colorSpaceNames", "colour space names are not installed.");
    return colorSpaceProvider();
}

std::string translateName(std::string_view name) {
    return Translate::translate(Translate::Table::Effect, std::string(name));
}

} // namespace Effect
