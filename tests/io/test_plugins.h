#pragma once
// The test input plug-ins that the test build makes (tests/io/plugins): copied into a test's plug-in
// folder under the names the test chooses, and their controls reached once the program loaded them.
#include "io/plugin/output_plugin_abi.h"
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

// An export of a plug-in library that is loaded already (by its path as it was loaded).
inline void* testPluginSymbol(const std::string& path, const char* name) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module) throw std::runtime_error("plug-in not loaded: " + path);
    void* symbol = dlsym(module, name);
    dlclose(module); // the program's own reference keeps it loaded
    if (!symbol) throw std::runtime_error(std::string("no ") + name + " in " + path);
    return symbol;
}

// The control of a test input plug-in that is loaded already.
inline TestPlugin::Control& testPluginControl(const std::string& path) {
    return *reinterpret_cast<TestPluginControlFunction>(testPluginSymbol(path, "test_plugin_control"))();
}

// Makes the test output plug-in loaded from `path` call `writer` (with `context`) from its
// func_output instead of reading the side file; a null writer undoes it.
using TestOutputWriter = bool (*)(OUTPUT_INFO* info, void* context);
inline void setTestOutputWriter(const std::string& path, TestOutputWriter writer, void* context) {
    reinterpret_cast<void (*)(TestOutputWriter, void*)>(testPluginSymbol(path, "test_output_plugin_set_writer"))(
        writer, context);
}

} // namespace TestSupport
