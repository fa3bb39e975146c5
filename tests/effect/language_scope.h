#pragma once
// A translation service with one language file active, on a fresh data folder, for one test.
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "tests/foundation/data_folder.h"

#include <string>

namespace TestSupport {

class LanguageScope {
public:
    // `effectTable` holds the lines of the file's "Effect" section ("ぼかし=Blur\r\n").
    explicit LanguageScope(const std::string& effectTable) {
        folder_.write("Language/Test.lml2", "[Effect]\r\n" + effectTable);
        folder_.write("lumora2.ini", "[Translate]\r\nLanguage=Test\r\n");
        Setting::MainIni::acquire().loadFile(folder_.file("lumora2.ini"));
        Translate::TranslateService::acquire();
    }
    ~LanguageScope() {
        Translate::TranslateService::release();
        Setting::MainIni::release();
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    DataFolder folder_;
};

} // namespace TestSupport
