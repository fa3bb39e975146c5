#pragma once
// What the effect framework asks of subsystems above it: the names of the YUV colour spaces, which
// the media layer reads from "system.conf", and the names through the "Effect" translation table.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {

// The names of the YUV colour spaces in their order (position k-1 is colour space k). Installed by
// the media layer at start-up; asking before that raises, since an empty list would silently turn
// every stored colour space into "automatic".
using ColorSpaceNames = std::function<const std::vector<std::string>&()>;
void setColorSpaceNames(ColorSpaceNames provider);
bool hasColorSpaceNames();
const std::vector<std::string>& colorSpaceNames();

// An effect or movement name through the "Effect" table while a language file is active.
std::string translateName(std::string_view name);

} // namespace Effect
