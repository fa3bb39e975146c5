#include "foundation/translate_service.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"

#include <glib.h>

#include <atomic>
#include <cerrno>

namespace Translate {

namespace {

std::atomic<bool> translationActive{false};

constexpr const char* tableNames[tableCount] = {"Effect", "Message", "Menu", "Dialog", "Name"};

// The user's interface language as GLib sees it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
bool userLanguageIsJapanese() {
    const gchar* const* names = g_get_language_names();
    return names && names[0] && g_str_has_prefix(names[0], "ja");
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
            if (!userLanguageIsJapanese()) {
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
        document.loadFile("%Language%/" + language_ + ".lml2");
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
    std::vector<std::string> list{"Default"};
    std::vector<System::File::Entry> entries;
    System::File::findFiles(entries, System::FileName::expandPath("%Language%/*.lml2"));
    for (const auto& entry : System::File::sortFileList(entries))
        list.push_back(System::FileName::getBaseName(entry.get().path));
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

bool isTranslationActive() { return translationActive; }

std::string translate(Table table, const std::string& text) {
    if (!translationActive || !System::Service<TranslateService>::exists()) return text;
    return System::Service<TranslateService>::get().lookup(table, text);
}

std::string translateString(const std::string& text) { return translate(Table::Menu, text); }

} // namespace Translate
