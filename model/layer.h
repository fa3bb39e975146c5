#pragma once
// The settings of one timeline layer.
#include "foundation/ini_file.h"
#include "model/line_text.h"

#include <string>

namespace Edit {

class Layer {
public:
    // Sets the name; refuses line breaks.
    void setName(std::string text);

    // The "name", "lock" and "hide" keys of a [layer.K] section.
    void loadLayerSection(const System::IniFile::SectionRef& section);
    // Every key of the section after its header: "layer", then the rest where not default.
    void saveLayerSection(System::IniFile::Save& file, int sceneNumber, int layerIndex) const;

    bool hide = false; // the renderer skips the layer
    std::string name; // empty: the timeline shows its default layer name
    bool lock = false; // the layer's objects cannot be selected
    int number = -1; // the layer index; -1 once the record was replaced
};

} // namespace Edit
