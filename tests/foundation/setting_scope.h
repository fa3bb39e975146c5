#pragma once
// The setting service on a fresh data folder, and optionally the translation service with one
// language file active, for one test: what the program's services answer, with the test's own
// documents.
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "tests/foundation/data_folder.h"

#include <string>

namespace TestSupport {

class SettingScope {
public:
    // `systemConf` is the data folder's system.conf (the program's own fills in what it lacks);
    // `languageFile`, when not empty, is the text of the active language file.
    explicit SettingScope(const std::string& systemConf, const std::string& languageFile = {})
        : translating_(!languageFile.empty()) {
        data_.write("system.conf", systemConf);
        if (translating_) {
            data_.write("Language/Test.lml2", languageFile);
            data_.write("lumora2.ini", "[Translate]\r\nLanguage=Test\r\n");
        }
        Setting::SettingService::acquire(Setting::SettingService::SystemQuery([] { return Setting::SystemInfo{}; }));
        if (translating_) Translate::TranslateService::acquire();
    }
    ~SettingScope() {
        if (translating_) Translate::TranslateService::release();
        Setting::SettingService::release();
    }
    SettingScope(const SettingScope&) = delete;
    SettingScope& operator=(const SettingScope&) = delete;

    const DataFolder& data() const { return data_; }

private:
    DataFolder data_;
    bool translating_;
};

} // namespace TestSupport
