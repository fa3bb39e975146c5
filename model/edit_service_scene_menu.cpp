/*
 * Swaps the displayOrder of two scenes, and nothing else of them, inside one update section.
 */
#include "model/edit_service.h"

#include <utility>

namespace Edit {

void EditService::swapSceneOrder(Scene& first, Scene& second) {
    UpdateSection section;
    beginUpdateSection(section);
    std::swap(first.displayOrder, second.displayOrder);
    markModified();
    endUpdateSection(section);
}

} // namespace Edit
