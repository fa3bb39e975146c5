/*
 * Supplies what savers share: their texts, their settings group in the main ini, the way into the
 * save dialog, and the cut of long sample counts to 32 bits. initializeConfig() has to run before
 * sectionName() holds anything.
 */
#include "io/output_plugin.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "io/output_service.h"

#include <limits>

namespace Plugin {

OutputPlugin::OutputPlugin(std::string name, System::FileFilter fileFilter, std::string information, unsigned flag)
    : name(std::move(name)), fileFilter(std::move(fileFilter)), information(std::move(information)), flag(flag) {}

OutputPlugin::~OutputPlugin() = default;

void OutputPlugin::showSetting() {
    throw System::buildMessageException("Plugin::OutputPlugin::showSetting", "not implement.");
}

std::string OutputPlugin::getSettingText() { return name; }

void OutputPlugin::bindConfig(const std::string&) {}

void OutputPlugin::initializeConfig(int index, System::IniFile& ini) {
    sectionName_ = "Output." + name;
    config_ = std::make_unique<System::Config>(sectionName_);
    // The variable is added before the ini is attached, so that attaching finds it; the index
    // serves when the ini has no order for this saver.
    config_->addInt("order", order, index);
    config_->attach(ini);
    bindConfig(sectionName_);
}

bool OutputPlugin::showSaveDialog(OutputService& service, std::string& path) {
    if (!service.seams.saveFileDialog) return false;
    // The saver passes itself only when it has a setting dialog; null leaves the setting row out.
    return service.seams.saveFileDialog(path, fileFilter, (flag & hasSetting) ? this : nullptr);
}

std::int32_t pluginSampleCount(std::int64_t samples, const char* place) {
    if (samples < 0) return 0;
    if (samples <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(samples);
    // For example 2147483648, one above the limit, is logged and sent as 2147483647.
    System::Log::warn(place, "audio samples %lld exceed the plugin interface; clamped to 2147483647",
                      static_cast<long long>(samples));
    return std::numeric_limits<std::int32_t>::max();
}

} // namespace Plugin
