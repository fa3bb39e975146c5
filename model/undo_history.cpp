/*
 * Gives each new history the next number of an atomic counter, starting at 1.
 */
#include "model/undo_history.h"

#include <atomic>

namespace Undo {

namespace {

std::uint64_t nextHistoryId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

UndoHistory::UndoHistory() : id(nextHistoryId()) {}

} // namespace Undo
