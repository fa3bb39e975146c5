#pragma once
// The scenes a mask may name. While a project file is read its masks look among the scenes being
// read, so that a mask naming a scene of that file is not resolved against the project still open;
// otherwise they look in the open project.
#include "effect/effect_item_figure.h"

#include <functional>

namespace Edit {

class Project;

// Marks the project whose objects are being read on this thread for as long as it lives.
class ReadingProjectScope {
public:
    explicit ReadingProjectScope(const Project& project);
    ~ReadingProjectScope();
    ReadingProjectScope(const ReadingProjectScope&) = delete;
    ReadingProjectScope& operator=(const ReadingProjectScope&) = delete;

private:
    const Project* previous_;
};

// Answers from the project being read, else from the one `openProject` gives (none: no scene).
Effect::MaskSceneSource makeMaskSceneSource(std::function<const Project*()> openProject);

} // namespace Edit
