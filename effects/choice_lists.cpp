/*
 * Turns lists of figure and transition names into option lists keyed by position, and hands the
 * addresses of those lists to the items' setters.
 */
#include "effects/choice_lists.h"

#include "effect/effect_item_figure.h"

namespace Effect {
namespace {

void fill(OptionList& list, const std::vector<std::string>& names) {
    for (std::size_t position = 0; position < names.size(); ++position) {
        // Skipping leaves a gap instead of renumbering: the names a, b, a, c become a = 0, b = 1
        // and c = 3, so an option's number is still its index in the names it was built from.
        if (list.contains(names[position])) continue;
        list.add(static_cast<int>(position), names[position]);
    }
}

} // namespace

const std::vector<std::string>& builtinFigureNames() {
    static const std::vector<std::string> names{"背景", "円", "四角形", "三角形", "五角形", "六角形", "星型", "ハート"};
    return names;
}

const std::vector<std::string>& builtinTransitionNames() {
    static const std::vector<std::string> names{"ワイプ(円)", "ワイプ(四角)", "ワイプ(時計)",  "ワイプ(横)",
                                                "ワイプ(縦)", "ワイプ(星型)", "ワイプ(ハート)"};
    return names;
}

ChoiceLists makeChoiceLists(const std::vector<std::string>& figures, const std::vector<std::string>& transitions) {
    ChoiceLists lists;
    fill(lists.figures, figures);
    fill(lists.transitions, transitions);
    return lists;
}

void installChoiceLists(const ChoiceLists* lists) {
    setFigureChoiceList(lists ? &lists->figures : nullptr);
    setTransitionChoiceList(lists ? &lists->transitions : nullptr);
}

} // namespace Effect
