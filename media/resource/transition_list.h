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

// The seven built-in wipes ("ワイプ(円)" to "ワイプ(ハート)") from the icon paths, then one entry for
// every file "<folder>/*.png" (extension in any case) in name order, named by its file name
// without folder and extension. Projects store wipes by name, so a file whose name is empty or
// already taken is left out with a WARN line naming it.
void fillTransitionList(TransitionList& list, const std::vector<std::shared_ptr<const PathData>>& iconPaths,
                        const std::string& folder = "%Transition%");

} // namespace Resource
