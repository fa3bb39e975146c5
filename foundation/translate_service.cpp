#include "foundation/translate_service.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace Translate {

namespace {

std::atomic<bool> translationActive{false};

constexpr const char* tableNames[tableCount] = {"Effect", "Message", "Menu", "Dialog", "Name"};

// The language files that come with the program, beside it; a user's file of the same name in
// %Language% takes their place.
constexpr const char* programLanguageFolder = "%AppInstall%/Language";

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The file that the language name stands for: the user's own, else the program's.
std::string languageFilePath(const std::string& language) {
    const std::string own = System::FileName::expandPath("%Language%/" + language + ".lml2");
    if (isRegularFile(own)) return own;
    const std::string shipped =
        System::FileName::expandPath(std::string(programLanguageFolder) + "/" + language + ".lml2");
    return isRegularFile(shipped) ? shipped : own;
}

std::string unescapeLineFeeds(std::string text) {
    System::replaceAll(text, "\\n", "\n");
    return text;
}

const System::HookProbe playbackStopperHook{
    {"Translate::TranslateService::setPlaybackStopper", "movie player", "nothing to stop"}, [] {
        using Instance = System::Service<TranslateService>;
        return Instance::exists() && Instance::get().hasPlaybackStopper();
    }};

} // namespace

const char* tableName(Table table) { return tableNames[static_cast<std::size_t>(table)]; }

TranslateService::TranslateService() {
    config_.addString("Language", language_, "*");
    config_.attach(*mainIni_);
    loadLanguageFile();
}

TranslateService::~TranslateService() { translationActive = false; }

void TranslateService::loadLanguageFile() {
    constexpr const char* place = "Translate::TranslateService::loadLanguageFile";
    try {
        if (language_ == "*") {
            // Chosen once: the result replaces "*" and is saved with the settings.
            language_.clear();
            const std::string user = userInterfaceLanguage();
            // C and POSIX name no language: the program's own texts stay, as every program shows
            // its untranslated texts there.
            if (!user.empty() && user != "ja") {
                const std::vector<std::string> list = getLanguageFileList();
                if (list.size() > 1) language_ = list[1];
            }
        }
        if (language_.empty()) {
            translationActive = false;
            return;
        }
        // The setting names a file inside the language folder, never a path elsewhere.
        if (language_.find('/') != std::string::npos)
            throw System::buildMessageException(place, "invalid language name.", language_);

        System::IniFile document;
        document.loadFile(languageFilePath(language_));
        for (std::size_t t = 0; t < tableCount; ++t) {
            auto& table = tables_[t];
            table.clear();
            for (const auto& [key, value] : document.getSection(tableNames[t])) {
                std::string source = unescapeLineFeeds(System::wideToUtf8(System::utf8ToWide(key)));
                std::string translation = unescapeLineFeeds(value.toString(source));
                // Texts are also used as printf formats: a translation must not take other
                // arguments than its source text, or a language file could read the stack, nor
                // ask for fields wider than any text the program shows.
                if (!System::isUsableTranslation(source, translation)) {
                    System::Log::warn(place, "translation ignored: its format differs from the source text. %s",
                                      value.describePlace());
                    translation = source;
                }
                table.insert_or_assign(std::move(source), std::move(translation));
            }
        }
        translationActive = true;
    } catch (const std::exception&) {
        // Already logged where it was built; the source texts are shown and the empty setting saved.
        language_.clear();
        translationActive = false;
    }
}

const std::string& TranslateService::lookup(Table table, const std::string& text) const {
    if (!translationActive) return text;
    const auto& entries = tables_[static_cast<std::size_t>(table)];
    auto found = entries.find(text);
    return found == entries.end() ? text : found->second;
}

std::vector<std::string> TranslateService::getLanguageFileList() {
    std::vector<System::File::Entry> entries;
    System::File::findFiles(entries, System::FileName::expandPath("%Language%/*.lml2"));
    System::File::findFiles(entries, System::FileName::expandPath(std::string(programLanguageFolder) + "/*.lml2"));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(System::FileName::getBaseName(entry.path));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::string> list{"Default"};
    list.insert(list.end(), names.begin(), names.end());
    return list;
}

void TranslateService::registerLanguageFile(const std::string& path) {
    constexpr const char* place = "Translate::TranslateService::registerLanguageFile";
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        throw System::buildMessageException(place, "invalid language file name.", path);
    const std::string destination = System::FileName::expandPath("%Language%/" + name);
    std::string bytes;
    // Read whole, then saved atomically: installing a file over itself is harmless.
    if (!System::File::readAll(path, bytes)) throw System::buildSystemErrorException("CopyFile", place, errno);
    System::File::writeAtomically(destination, bytes);

    language_ = System::FileName::getBaseName(destination);
    applyLanguage();

    if (playbackStopper_) playbackStopper_();
    System::MessageBox::Request request;
    request.text = lookup(Table::Message, "言語ファイルを設定しました");
    request.caption = std::string(System::programTitle);
    request.icon = System::MessageBox::Icon::Information;
    System::MessageBox::current().show(request);
}

void TranslateService::applyLanguage() {
    loadLanguageFile();
    for (const auto& listener : languageListeners_) listener();
}

void TranslateService::addLanguageListener(std::function<void()> listener) {
    languageListeners_.push_back(std::move(listener));
}

void TranslateService::setPlaybackStopper(std::function<void()> stopper) { playbackStopper_ = std::move(stopper); }

std::string userInterfaceLanguage() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = std::getenv(name);
        if (locale && *locale) break;
    }
    if (!locale) return {};
    const std::string_view text(locale);
    const std::string language(text.substr(0, text.find_first_of("_.@")));
    if (language == "C" || language == "POSIX") return {};
    return language;
}

bool isTranslationActive() { return translationActive; }

std::string translate(Table table, const std::string& text) {
    if (!translationActive || !System::Service<TranslateService>::exists()) return text;
    return System::Service<TranslateService>::get().lookup(table, text);
}

std::string translateString(const std::string& text) { return translate(Table::Menu, text); }

} // namespace Translate
