/*
 * Gives effects the colour space names through an installed provider, and translated names through
 * the translation service.
 */
#include "effect/effect_environment.h"

#include "foundation/exception.h"
#include "foundation/hook.h"
#include "foundation/translate_service.h"

#include <utility>

namespace Effect {
namespace {

// Set on the main thread at start-up before any render thread runs; read-only afterwards.
System::Hook<ColorSpaceNames> colorSpaceProvider{{"Effect::setColorSpaceNames", "YUV colour settings", "raises"}};

} // namespace

void setColorSpaceNames(ColorSpaceNames provider) { colorSpaceProvider.set(std::move(provider)); }

bool hasColorSpaceNames() { return colorSpaceProvider.filled(); }

const std::vector<std::string>& colorSpaceNames() {
    const auto provider = colorSpaceProvider.get();
    if (!provider)
        throw System::buildMessageException("Effect::colorSpaceNames", "colour space names are not installed.");
    // The local provider copy is destroyed on return while the reference lives on, so the list
    // must be stored outside the function object.
    return provider();
}

std::string translateName(std::string_view name) {
    return Translate::translate(Translate::Table::Effect, std::string(name));
}

} // namespace Effect
