#include "io/output_plugin.h"

#include "foundation/exception.h"
#include "io/output_service.h"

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
    config_->addInt("order", order, index);
    config_->attach(ini);
    bindConfig(sectionName_);
}

bool OutputPlugin::showSaveDialog(OutputService& service, std::string& path) {
    if (!service.shell.saveFileDialog) return false;
    return service.shell.saveFileDialog(path, fileFilter, (flag & hasSetting) ? this : nullptr);
}

} // namespace Plugin
