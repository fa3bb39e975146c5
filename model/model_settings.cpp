/*
 * Copies the frame rate lines out of the setting service as plain strings and sends words through
 * the name table.
 */
#include "model/model_settings.h"

#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"

namespace Edit {

std::vector<std::pair<std::string, std::string>> getFrameRateLines() {
    std::vector<std::pair<std::string, std::string>> lines;
    // Tested first, so that the model also works without a setting service, with no lines.
    if (!System::Service<Setting::SettingService>::exists()) return lines;
    for (const auto& [key, value] : Setting::SettingService::get().system.frameRate.get())
        lines.emplace_back(std::string(key), value.text);
    return lines;
}

std::string translateName(const std::string& word) { return Translate::translate(Translate::Table::Name, word); }

} // namespace Edit
