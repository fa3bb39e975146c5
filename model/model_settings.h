#pragma once
// What the object model reads from the settings around it: the "FrameRate" section of
// "system.conf" and the "Name" table of the active language.
#include <string>
#include <utility>
#include <vector>

namespace Edit {

// The lines of "system.conf" [FrameRate] in document order: key (frames per second as text) and
// value ("rate/scale" or "rate"); empty while the setting service does not run.
std::vector<std::pair<std::string, std::string>> getFrameRateLines();
// A word through the "Name" table while a language file is active; the word itself otherwise.
std::string translateName(const std::string& word);

} // namespace Edit
