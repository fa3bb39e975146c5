/*
 * Shared behaviour of the media readers: default reads that throw unless overridden, conversion of
 * a time to a frame number, and each reader's extension list and saved settings. An extension
 * override replaces the list taken from the file filter while it is not empty. initializeConfig
 * loads it from the ini, along with the priority.
 */
#include "io/input_plugin.h"

#include "foundation/exception.h"
#include "foundation/string_util.h"

#include <cmath>

namespace Plugin {

std::shared_ptr<Media::ImageBuffer> InputFile::readVideo(int) {
    throw System::buildMessageException("Plugin::InputFile::readVideo", "not implement.");
}

std::shared_ptr<Media::AudioBlockBuffer> InputFile::readAudio(int) {
    throw System::buildMessageException("Plugin::InputFile::readAudio", "not implement.");
}

int InputFile::timeToFrame(double time) {
    // At 30000 / 1001, a time of 1.0 gives 29.97 and rounds to frame 30; in a file of 30 frames
    // the next test cuts that to 29.
    double frame = std::round(static_cast<double>(rate) * time / static_cast<double>(scale));
    // The upper bound first: a file without frames answers -1.
    if (frame > static_cast<double>(frameNum) - 1.0) return frameNum - 1;
    if (!(frame >= 0.0)) return 0; // also a rate or scale of 0 that gives no number
    return static_cast<int>(frame);
}

InputPlugin::InputPlugin(std::string name, System::FileFilter fileFilter, std::string information, unsigned flag)
    : name(std::move(name)), fileFilter(std::move(fileFilter)), information(std::move(information)), flag(flag) {}

InputPlugin::~InputPlugin() = default;

void InputPlugin::showSetting(void*) {
    throw System::buildMessageException("Plugin::InputPlugin::showSetting", "not implement.");
}

std::vector<std::string> InputPlugin::getExtList() const {
    // Override entries are used as typed: "MP4" or " mp4" never match a looked-up extension.
    if (!ext.empty()) return System::split(ext, ',');
    return System::FileName::getFilterExtensionList(fileFilter);
}

void InputPlugin::setExtList(const std::string& text) {
    const auto defaults = System::FileName::getFilterExtensionList(fileFilter);
    // substr(1) drops the leading separator; on an empty string it would throw, hence the separate
    // case for an empty list.
    std::string joined = defaults.empty() ? std::string() : System::join(defaults, "", ',').substr(1);
    ext = text == joined ? std::string() : text;
}

void InputPlugin::initializeConfig(int index, System::IniFile& ini) {
    registrationIndex_ = index;
    sectionName_ = "Input." + name;
    config_ = std::make_unique<System::Config>(sectionName_);
    // The index is only the default, so a priority stored in the ini wins.
    config_->addInt("priority", priority, index);
    config_->addString("ext", ext, "");
    config_->attach(ini);
}

} // namespace Plugin
