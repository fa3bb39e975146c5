#pragma once
// The selection operations of a scene.
#include <functional>
#include <memory>

namespace Edit {

class Object;
class Scene;

// Adds the object to the scene's selection; an object already selected becomes the last clicked
// one instead, and objects on locked layers are never selected.
void selectObject(const std::shared_ptr<Object>& object, Scene& scene);
// Selects the object, or every member of its group on a layer; false when it was already selected.
bool selectObjectWithGroup(const std::shared_ptr<Object>& object, Scene& scene);
// Whether the predicate holds for a selected object, or, with nothing selected, for the focus
// object when it stands on a layer.
bool anyTargetObject(const Scene& scene, const std::function<bool(const Object&)>& predicate);

} // namespace Edit
