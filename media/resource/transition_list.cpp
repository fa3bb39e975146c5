/*
 * Fills the transition list with the built-in wipes first and then the PNG files of a folder. Both
 * go through addEntry, which keeps the entries and the choice list in step, so a choice's position
 * is also the index of its entry.
 */
#include "media/resource/transition_list.h"

#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/log.h"

namespace Resource {
namespace {

// Positions in the icon paths.
enum IconPath { CirclePath = 0, SquarePath = 1, StarPath = 5, HeartPath = 6, DiamondPath = 7 };

struct BuiltinTransition {
    const char* name;
    int path;
    float scale;
    TransitionEntry::Mode mode;
};

// The order of the rows fixes the positions of the wipes in the list.
constexpr BuiltinTransition builtinTransitions[] = {
    {"ワイプ(円)", CirclePath, 1.4142135f, TransitionEntry::Shape},
    {"ワイプ(四角)", DiamondPath, 2, TransitionEntry::Shape},
    {"ワイプ(時計)", SquarePath, 1, TransitionEntry::Clock},
    {"ワイプ(横)", SquarePath, 1, TransitionEntry::Horizontal},
    {"ワイプ(縦)", SquarePath, 1, TransitionEntry::Vertical},
    {"ワイプ(星型)", StarPath, 3, TransitionEntry::Shape},
    {"ワイプ(ハート)", HeartPath, 2.2f, TransitionEntry::Shape},
};

void addEntry(TransitionList& list, TransitionEntry entry) {
    // The choice must be added first: the size is still the index of the coming entry, and the
    // name has not been moved away yet.
    list.choices.add(static_cast<int>(list.entries.size()), entry.name);
    list.entries.push_back(std::move(entry));
}

} // namespace

void fillTransitionList(TransitionList& list, const std::vector<std::shared_ptr<const PathData>>& iconPaths,
                        const std::string& folder) {
    for (const auto& wipe : builtinTransitions) {
        // Paths are picked by position up to DiamondPath, so fewer than eight icon paths make at()
        // throw.
        addEntry(list, {wipe.name, iconPaths.at(static_cast<std::size_t>(wipe.path)), wipe.scale, {}, wipe.mode});
    }
    for (const auto& file : System::findFiles(System::FileName::expandPath(folder) + "/*.png")) {
        std::string name = System::FileName::getBaseName(file.path);
        // Every accepted name is already among the choices, so this catches a clash with a wipe as
        // well as with an earlier file.
        if (name.empty() || list.choices.contains(name)) {
            System::Log::warn("Resource::fillTransitionList", "transition file skipped, its name is empty or taken: %s",
                              file.path);
            continue;
        }
        addEntry(list, {std::move(name), nullptr, 1, file.path, TransitionEntry::Shape});
    }
}

} // namespace Resource
