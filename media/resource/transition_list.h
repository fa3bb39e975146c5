#pragma once
// The transition list of the shared draw resources: the built-in wipes and the PNG masks of the
// transition folder, in the order the transition parameters offer them, with their choice list
// (positions and names). The shared resources fill it once after the figure list.
#include "foundation/choice_list.h"
#include "media/resource/figure_list.h"

#include <memory>
#include <string>
#include <vector>

namespace Resource {

struct TransitionEntry {
    enum Mode { Shape = 0, Clock = 1, Horizontal = 2, Vertical = 3 };
    std::string name;
    std::shared_ptr<const PathData> path; // none for a PNG file
    float scale = 1;
    std::string file; // the PNG file
    Mode mode = Shape;
};

class TransitionList {
public:
    std::vector<TransitionEntry> entries;
    System::ChoiceList choices;
};

} // namespace Resource
