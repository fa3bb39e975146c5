/*
 * Two savers write the frame under the scene's cursor to disk, one as PNG, the other as JPEG. Each
 * keeps one setting, which bindConfig ties to the main ini and showSetting lets the user change.
 * createOutputFile asks for a path and makes a job that refers back to its saver, so the saver
 * must outlive the job. The job's save reads the setting only when it runs, fetches the frame in a
 * matching pixel format and passes it to the image service.
 */
#include "io/image_file_save.h"

#include "foundation/main_ini.h"
#include "foundation/translate_service.h"
#include "io/saver_dialogs.h"
#include "media/image_service.h"

#include <algorithm>

namespace Plugin {
namespace {

// Both labels are menu entries and also the translation keys of the setting text.
constexpr const char* withAlpha = "PNGファイル(透過付き)";
constexpr const char* withoutAlpha = "PNGファイル(透過無し)";
constexpr const char* qualityLabel = "JPEG品質";

} // namespace

// ---- PNG

PngFileSave::PngFileSave() : OutputPlugin("PNGファイル出力", {{"PNG File (*.png)", "*.png"}}, "", builtinFlag) {}

PngFileSave::~PngFileSave() = default;

void PngFileSave::bindConfig(const std::string& sectionName) {
    config_ = std::make_unique<System::Config>(sectionName);
    // The variable is registered before attach, which connects the group to the ini; the default
    // of 1 keeps alpha.
    config_->addInt("transparent", transparent, 1);
    config_->attach(Setting::MainIni::get());
}

std::shared_ptr<OutputFile> PngFileSave::createOutputFile(OutputService& service) {
    std::string path;
    if (!showSaveDialog(service, path)) return {};
    return std::make_shared<PngFileSaveFile>(service, path, *this);
}

void PngFileSave::showSetting() {
    const auto& menu = saverDialogs().popupMenu;
    if (!menu) return;
    // The answer is a position in this list, so the order of the entries must match the tests
    // below: 0 keeps alpha, 1 drops it, and another value leaves the setting alone.
    const int chosen = menu({{withAlpha, transparent != 0}, {withoutAlpha, transparent == 0}});
    if (chosen == 0) transparent = 1;
    if (chosen == 1) transparent = 0;
}

std::string PngFileSave::getSettingText() {
    return Translate::translate(Translate::Table::Menu, transparent != 0 ? withAlpha : withoutAlpha);
}

PngFileSaveFile::PngFileSaveFile(OutputService& service, std::string path, const PngFileSave& saver)
    : OutputFile(service, std::move(path), false), saver_(saver) {}

bool PngFileSaveFile::save() {
    // Read once, so that the format requested from the job and the source format named to the
    // writer cannot disagree.
    const bool alpha = saver_.transparent != 0;
    const auto frame = getVideoFrame(scene.cursorFrame,
                                     alpha ? Media::DxgiFormat::B8G8R8A8Unorm : Media::DxgiFormat::B8G8R8X8Unorm, 0);
    if (!frame) return false;
    Media::ImageService::get().saveToFile(path, frame->data.data(), frame->width, frame->height, frame->pitch,
                                          alpha ? Media::ImageSourceFormat::PremultipliedBgra
                                                : Media::ImageSourceFormat::Bgrx,
                                          Media::ImageContainer::Png);
    return true;
}

// ---- JPEG

JpgFileSave::JpgFileSave()
    : OutputPlugin("JPEGファイル出力", {{"JPEG File (*.jpg;*.jpeg)", "*.jpg;*.jpeg"}}, "", builtinFlag) {}

JpgFileSave::~JpgFileSave() = default;

void JpgFileSave::bindConfig(const std::string& sectionName) {
    config_ = std::make_unique<System::Config>(sectionName);
    config_->addInt("quality", quality, 90);
    config_->attach(Setting::MainIni::get());
    // The encoder refuses a quality of 0.
    quality = std::clamp(quality, minimumQuality, maximumQuality);
}

std::shared_ptr<OutputFile> JpgFileSave::createOutputFile(OutputService& service) {
    std::string path;
    if (!showSaveDialog(service, path)) return {};
    return std::make_shared<JpgFileSaveFile>(service, path, *this);
}

void JpgFileSave::showSetting() {
    const auto& dialog = saverDialogs().inputInteger;
    if (!dialog) return;
    // The dialog edits a copy, so an answer of false leaves the setting as it was.
    int value = quality;
    if (dialog(name, qualityLabel, value, minimumQuality, maximumQuality))
        quality = std::clamp(value, minimumQuality, maximumQuality);
}

std::string JpgFileSave::getSettingText() {
    return Translate::translate(Translate::Table::Dialog, qualityLabel) + ":" + std::to_string(quality);
}

JpgFileSaveFile::JpgFileSaveFile(OutputService& service, std::string path, const JpgFileSave& saver)
    : OutputFile(service, std::move(path), false), saver_(saver) {}

bool JpgFileSaveFile::save() {
    const auto frame = getVideoFrame(scene.cursorFrame, Media::DxgiFormat::B8G8R8X8Unorm, 0);
    if (!frame) return false;
    // The member is public and may have changed since bindConfig, so it is clamped again; the
    // encoder option is a fraction, and 90 becomes 0.9.
    const int quality = std::clamp(saver_.quality, JpgFileSave::minimumQuality, JpgFileSave::maximumQuality);
    Media::ImageService::get().saveToFile(path, frame->data.data(), frame->width, frame->height, frame->pitch,
                                          Media::ImageSourceFormat::Bgrx, Media::ImageContainer::Jpeg,
                                          Media::ImageEncoderOption{"ImageQuality", float(quality) / 100.0f});
    return true;
}

} // namespace Plugin
