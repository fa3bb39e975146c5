#pragma once
// A project a user could have made with every built-in effect: one object per effect, each item
// moved off its default, written through the registry of the running services.
#include <filesystem>
#include <string>

namespace Edit {
class Object;
}

namespace TestSupport {

// Makes the object show the effect as a user would: a filter on the source it fits, an output
// that cannot stand alone behind such a source, anything else alone.
void giveEffect(Edit::Object& object, const std::string& name);

// Writes the project to `file` with `storedPath` as its own path and answers the bytes written.
// The effect service and the model's view of it must be running (the program's start-up does it).
std::string writeEveryEffectProject(const std::filesystem::path& file, const std::string& storedPath);

} // namespace TestSupport
