#pragma once
// The figure list of the shared draw resources: the built-in shapes drawn from the icon paths and
// the SVG files of the figure folder, in the order the figure parameter offers them. Its choice
// list (positions and names) is what figure items show and what project files store. The shared
// resources fill it once after all their members are built, before the transition list.
#include "foundation/choice_list.h"

#include <memory>
#include <string>
#include <vector>

namespace Resource {

// A vector shape in a design box (the icon paths).
class PathData;

struct FigureEntry {
    enum Kind { Shape = 0, Background = 1, Square = 2, Circle = 3 };
    std::string name;
    std::shared_ptr<const PathData> path; // none for an SVG file
    std::string file; // the SVG file
    Kind kind = Shape;
};

class FigureList {
public:
    std::vector<FigureEntry> entries;
    System::ChoiceList choices;
};

} // namespace Resource
