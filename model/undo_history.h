#pragma once
// The undo history of one scene: committed steps, newest first, and how many of the newest are
// undone. The next undo restores steps[undone], the next redo re-applies steps[undone - 1].
#include "model/undo_item.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Undo {

struct UndoStep {
    std::vector<std::unique_ptr<UndoItem>> items; // in recording order
    std::uint64_t state = 0; // the scene's state once the step is applied
    std::uint64_t previousState = 0; // the state it was recorded from
};

class UndoHistory {
public:
    UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    std::deque<UndoStep> steps;
    std::size_t undone = 0;

    // Where the scene stands against the last save, kept by the undo service. Each committed step
    // makes a new state; undo and redo move between the states of the steps.
    std::uint64_t state = 0;
    std::uint64_t savedState = 0;
    std::uint64_t saveNumber = 0; // the save that savedState belongs to
    const std::uint64_t id; // never reused by another history
};

} // namespace Undo
