#pragma once
// The test input plug-ins that the test build makes (tests/io/plugins): copied into a test's plug-in
// folder under the names the test chooses, and their controls reached once the program loaded them.
#include "tests/io/plugins/test_plugin_control.h"

#include <dlfcn.h>
#include <stdexcept>

#include <filesystem>
#include <string>

namespace TestSupport {

// Copies the built plug-in `built` ("picture_tone", "concurrent", ...; an output plug-in with its
// extension ".lmo2") to folder/name; answers the new path. Each copy is a library of its own with
// its own control.
inline std::string installTestPlugin(const std::filesystem::path& folder, const std::string& built,
                                     const std::string& name, const std::string& extension = ".lmi2") {
    std::filesystem::create_directories(folder);
    const auto target = folder / name;
    std::filesystem::copy_file(std::filesystem::path(LUMORA2_TEST_PLUGIN_DIR) / (built + extension), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

// The control of a plug-in library that is loaded already (by its path as it was loaded).
inline TestPlugin::Control& testPluginControl(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module) throw std::runtime_error("plug-in not loaded: " + path);
    auto function = reinterpret_cast<TestPluginControlFunction>(dlsym(module, "test_plugin_control"));
    dlclose(module); // the program's own reference keeps it loaded
    if (!function) throw std::runtime_error("no control in " + path);
    return *function();
}

} // namespace TestSupport
