#pragma once
// The translation service with a language file of the test's own active ("Test" in the data
// folder's Language folder), for one test: what the user who chose that file sees.
#include "foundation/translate_service.h"
#include "tests/foundation/data_folder.h"

#include <string>

namespace TestSupport {

class LanguageScope {
public:
    LanguageScope(const DataFolder& data, const std::string& languageFile)
        : LanguageScope(languageFile, data.file("Language/Test.lml2")) {}
    // In the data folder a fixture of its own has set up.
    explicit LanguageScope(const std::string& languageFile)
        : LanguageScope(languageFile, System::FileName::expandPath("%Language%/Test.lml2")) {}
    ~LanguageScope() { Translate::TranslateService::release(); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    LanguageScope(const std::string& languageFile, const std::string& path) {
        writeFile(path, languageFile);
        auto& service = Translate::TranslateService::acquire();
        service.setLanguage("Test");
        service.loadLanguageFile();
    }
};

} // namespace TestSupport
