#pragma once
// The settings of one timeline layer.
#include <string>

namespace Edit {

class Layer {
public:
    bool hide = false;  // the renderer skips the layer
    std::string name;   // empty: the timeline shows its default layer name
    bool lock = false;  // the layer's objects cannot be selected
    int number = -1;    // the layer index; -1 once the record was replaced
};

} // namespace Edit
