#pragma once
// The settings the object model reads from the services around it: the "FrameRate" section of
// "system.conf" and the "Name" table of the active language. The setting and translation services
// implement this interface and install it with setCurrent; without one the table is empty and
// names stay untranslated.
#include <string>
#include <utility>
#include <vector>

namespace Edit {

class ModelSettings {
public:
    virtual ~ModelSettings() = default;

    // The lines of "system.conf" [FrameRate] in document order: key (frames per second as text)
    // and value ("rate/scale" or "rate").
    virtual std::vector<std::pair<std::string, std::string>> getFrameRateLines() const { return {}; }
    // A word through the "Name" table when a language file is active; the word itself otherwise.
    virtual std::string translateName(const std::string& word) const { return word; }

    // The installed settings, or defaults when none is installed.
    static const ModelSettings& current();
    static void setCurrent(const ModelSettings* settings);
};

} // namespace Edit
