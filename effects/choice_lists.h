#pragma once
// The figure and transition choices that figure, mask and wipe items offer. The shared draw
// resources own the figures and wipes themselves; these lists carry their positions and names,
// which is what project files store. They are installed before the registry builds its
// prototypes, whose items take the lists when they are made.
#include "effects/builtin_effect.h"

#include <string>
#include <vector>

namespace Effect {

struct ChoiceLists {
    OptionList figures;
    OptionList transitions;
};

// The built-in figures ("背景" to "ハート") and wipes ("ワイプ(円)" to "ワイプ(ハート)"), in order;
// figure and transition files of the data folder follow them.
const std::vector<std::string>& builtinFigureNames();
const std::vector<std::string>& builtinTransitionNames();

// Each name at its position in the list. A name listed twice keeps its first position, since a
// stored name must always lead back to one entry.
ChoiceLists makeChoiceLists(const std::vector<std::string>& figures, const std::vector<std::string>& transitions);

// Installs both lists for the items made from now on; nullptr removes them. The lists must
// outlive every item made while they are installed.
void installChoiceLists(const ChoiceLists* lists);

} // namespace Effect
