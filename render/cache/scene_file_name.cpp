/*
 * Turns scene numbers into source names and such names back into scenes, and converts a source
 * time into the scene's frame number.
 */
#include "render/cache/scene_file_name.h"

#include "foundation/config.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/project.h"
#include "model/scene.h"

#include <cmath>
#include <limits>

namespace Cache {

std::string makeSceneFileName(int number) { return "*" + std::to_string(number); }

std::shared_ptr<Edit::Scene> findSceneOfFileName(const Edit::Project& project, std::string_view name) {
    if (!isSceneFileName(name)) return nullptr;
    int number = 0;
    // "*12" looks up scene 12, while "*" alone and "*0" give none.
    if (!System::parseIntPrefix(name.substr(1), number) || number == 0) return nullptr;
    return project.findScene(number);
}

std::shared_ptr<Edit::Scene> findSceneOfFileName(std::string_view name) {
    using EditServiceInstance = System::Service<Edit::EditService>;
    if (!EditServiceInstance::exists()) return nullptr;
    return findSceneOfFileName(EditServiceInstance::get().project, name);
}

int sceneFrameAt(const Edit::Scene& scene, double time) {
    // With rate 30000 and scale 1001, 0.05 seconds comes to 1.4985 and gives frame 1; 1 second
    // comes to 29.97 and gives frame 30.
    const double frame = std::round(static_cast<double>(scene.getRate()) * time / scene.getScale());
    // NaN and values beyond the int range would be undefined in the conversion.
    if (std::isnan(frame)) return 0;
    // An infinite result ends at one of these limits too.
    if (frame < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (frame > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(frame);
}

} // namespace Cache
