#pragma once
// A scene used as a media source is named "*" and its number; the caches, the scene sources and
// the script functions share these names.
#include <memory>
#include <string>
#include <string_view>

namespace Edit {
class Project;
class Scene;
} // namespace Edit

namespace Cache {

// "*" and the decimal number.
std::string makeSceneFileName(int number);
// Whether the name stands for a scene rather than a file.
inline bool isSceneFileName(std::string_view name) { return !name.empty() && name.front() == '*'; }
// The scene of the project whose number follows the "*" (leading blanks, an optional sign, then
// digits up to the first other character); none for 0, a number without a scene, or no number.
std::shared_ptr<Edit::Scene> findSceneOfFileName(const Edit::Project& project, std::string_view name);
// The same in the project of the edit service; none while there is no edit service.
std::shared_ptr<Edit::Scene> findSceneOfFileName(std::string_view name);
// The scene's frame at a time in seconds: rate x time / scale rounded to the nearest integer,
// halves away from zero (kept within the int range).
int sceneFrameAt(const Edit::Scene& scene, double time);

} // namespace Cache
