#pragma once
// Names and paths are stored one per line in project and history files, so a line break would add
// lines to the file (and the writer refuses it, failing the whole save): such texts are refused
// where they enter the model.
#include <string_view>

namespace Edit {

// True when the text holds a CR or an LF.
bool hasLineBreak(std::string_view text);
// Throw "name contains a line break." / "path contains a line break." with the text as note.
void checkNameText(std::string_view text, const char* place);
void checkPathText(std::string_view text, const char* place);

} // namespace Edit
