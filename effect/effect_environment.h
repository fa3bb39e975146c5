#pragma once
// The few services of other subsystems that the effect framework calls while they are not part of
// it: path variables, the translation of effect and movement names, and the colour space names of
// the YUV formats. Each is installed once at start-up, before any effect exists, by the subsystem
// that owns it; until then the framework works with neutral answers (texts unchanged, no colour
// spaces), which is also what the tests rely on.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {

// Expands a leading path variable ("%Alias%/a.object"); default: the path unchanged.
using PathExpander = std::function<std::string(std::string_view path)>;
void setPathExpander(PathExpander expander);
std::string expandPathVariable(std::string_view path);

// Translates an effect or movement name while a language file is active; default: unchanged.
using NameTranslator = std::function<std::string(std::string_view name)>;
void setNameTranslator(NameTranslator translator);
std::string translateName(std::string_view name);

// The names of the YUV colour spaces in their order (position k-1 is colour space k);
// default: no names.
using ColorSpaceNames = std::function<const std::vector<std::string>&()>;
void setColorSpaceNames(ColorSpaceNames provider);
const std::vector<std::string>& colorSpaceNames();

} // namespace Effect
