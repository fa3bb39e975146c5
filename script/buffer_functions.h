#pragma once
// The work of the "obj" functions copybuffer and clearbuffer (declared with the function table):
// copying and clearing whole images named by scripts, the object image, the frame, the temporary
// buffer, "cache:" images of the render request and (as a source) "image:" files.
#include "script/script_function_table.h"

#include <string>
#include <string_view>

namespace Plugin {

class ScriptPluginInstance;

namespace BufferNames {
// The short forms each argument of copybuffer takes: "frm" only as the source.
std::string normaliseSource(std::string_view name);
std::string normaliseDestination(std::string_view name);
} // namespace BufferNames

// Copies the image named `source` into the one named `destination` (both normalised); false when
// the source does not exist. Script errors raise std::runtime_error with their text.
bool copyBuffer(ScriptPluginInstance& instance, const std::string& destination, const std::string& source);
// Clears the image of that exact name to the colour; nothing when it does not exist.
void clearBuffer(ScriptPluginInstance& instance, std::string_view target, const float rgba[4]);

} // namespace Plugin
