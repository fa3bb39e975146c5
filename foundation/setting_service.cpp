/*
 * Builds the settings of the process in a fixed order: the system document, the desktop's values
 * and the main ini, then the style and effect documents, then the high-DPI scaling of the style
 * sizes, and last the registered initialisers. Registration fills one list, guarded by a mutex,
 * during static initialisation; the service's constructor copies that list and calls each entry
 * with itself. The getters therefore read sizes that are already scaled. An initialiser added
 * after the copy was taken does not run for that instance.
 */
#include "foundation/setting_service.h"

#include "foundation/config.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <vector>

namespace Setting {

namespace {

using Initializer = std::function<void(SettingService&)>;

// Filled at static initialisation from any source file, so it must exist before the first one.
std::vector<Initializer>& initializers() {
    // Built on the first call, whichever source file makes it. A vector at namespace scope might
    // not be constructed yet when another file registers.
    static std::vector<Initializer> list;
    return list;
}
// Guards the list only, not the running of its entries.
std::mutex& initializerMutex() {
    static std::mutex mutex;
    return mutex;
}

// A document read from the user's folder first, then completed from the program's folder.
// The program's own copy holds every key: without it the first value read would fail with a message
// about the user's file, which says nothing of what is wrong.
void loadConfiguration(::System::IniFile& document, std::string_view name) {
    const std::string installed = ::System::FileName::expandPath("%AppInstall%/" + std::string(name));
    std::error_code error;
    // With the error_code overload a path that cannot be examined gives false instead of throwing,
    // so it ends in the same message as a missing file.
    if (!std::filesystem::is_regular_file(installed, error))
        throw ::System::buildFormattedException("Setting::SettingService", "the program's setting file is missing.",
                                                "file=%s\nThe program's files must stay beside it.", installed);
    // The order decides who wins: a key present in both files keeps the user's value, and the
    // second load only adds what is still missing.
    document.loadFile("%AppData%/" + std::string(name));
    document.loadFile(installed, true);
}

// Each test asks whether a value was reported, not whether it is non-zero; a member without a
// reported value keeps its default from the class.
void applySystemInfo(SettingService::System& system, const SystemInfo& info) {
    // Sizes below 2 would make every press a drag, or a screen of nothing.
    auto atLeastOne = [](int value) { return value < 2 ? 1 : value; };
    if (info.keyRepeatDelay) system.keyRepeatDelay = *info.keyRepeatDelay;
    if (info.keyRepeatInterval) system.keyRepeatInterval = *info.keyRepeatInterval;
    if (info.caretBlinkTime) system.caretBlinkTime = *info.caretBlinkTime;
    if (info.dragWidth) system.dragWidth = atLeastOne(*info.dragWidth);
    if (info.dragHeight) system.dragHeight = atLeastOne(*info.dragHeight);
    if (info.doubleClickTime) system.doubleClickTime = *info.doubleClickTime;
    if (info.screenWidth) system.screenWidth = atLeastOne(*info.screenWidth);
    if (info.screenHeight) system.screenHeight = atLeastOne(*info.screenHeight);
    if (info.physicalMemory) system.physicalMemory = *info.physicalMemory;
    // A dpi of 0 would make the scale 0 and shrink the scaled sizes to 1, so only a positive value
    // replaces the default 96.
    if (info.dpi && *info.dpi > 0) system.dpi = *info.dpi;
}

} // namespace

// For example 5 × 1.5 = 7.5 gives 8, while 0 and negative sizes give 1.
int scaleSize(int value, double scale) {
    const double scaled = std::round(value * scale); // halves away from zero
    if (scaled < 1.0) return 1;
    // The limit is tested before the cast, because converting a double outside the range of int is
    // undefined.
    return scaled > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(scaled);
}

SettingService::System::System(const SystemQuery& query) : mainIni(MainIni::acquire()) {
    try {
        loadConfiguration(document, "system.conf");
        SystemInfo info;
        try {
            // When the query throws, the assignment does not happen and info stays as
            // default-built.
            info = query ? query() : SystemInfo{};
        } catch (const std::exception& error) {
            // The values have usable fallbacks; a desktop that cannot answer must not stop the program.
            ::System::Log::error("Setting::SettingService::System::System", "system query failed.\n%s", error.what());
        }
        applySystemInfo(*this, info);
        mainIni.loadFile("%AppData%/lumora2.ini");
        // Set only once the load has returned, so a load that throws does not get the document
        // marked for saving here.
        mainIni.setSaveOnDestroy(true);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the reference
        // taken in the initialiser list is given back here.
        MainIni::release();
        throw;
    }
}

SettingService::System::~System() { releaseIniFile(); }

// The destructor's call balances the constructor's acquire(); a further call for the same object
// would give back more than it took.
void SettingService::System::releaseIniFile() { MainIni::release(); }

SettingService::SettingService() : SettingService(querySystemInfo) {}

// From here on system is a finished member: if a later step throws, its destructor still releases
// the main ini.
SettingService::SettingService(const SystemQuery& query) : system(query) {
    loadConfiguration(style, "style.conf");
    loadConfiguration(effect, "effect.conf");
    scaleForHighDpi();
    std::vector<Initializer> list;
    {
        // The lock covers just the copy. Held during the calls, it would block an initialiser that
        // itself calls addInitializer(), as the mutex is not recursive.
        std::lock_guard lock(initializerMutex());
        list = initializers();
    }
    for (const auto& initializer : list) initializer(*this);
}

// Members are destroyed in reverse order, so system, declared first, lets go of the main ini last.
SettingService::~SettingService() = default;

int SettingService::threadPriority(std::string_view settingName) const {
    return system.document.getSection("Config").findValue(settingName).toInt(0);
}

// Works on the documents in memory. At 144 dpi the scale is 1.5: a "Layout" size of 24 becomes 36,
// and a "Font" value "12,Family,x" becomes "18,Family".
void SettingService::scaleForHighDpi() {
    if (system.mainIni.getOrCreateValue("Direct3D", "HighDpiMode").toInt(0) == 0) return;
    // Not just a shortcut: even at scale 1 the loops below would turn a size of 0 into 1 and cut
    // the extra parts off the fonts.
    if (system.dpi == 96) return;
    const double scale = system.dpi / 96.0;
    system.dpiScale = static_cast<float>(scale);

    // Keys are collected first: writing values while walking the section is not allowed.
    auto keysOf = [this](const char* section) {
        std::vector<std::string> keys;
        for (const auto& entry : style.getSection(section)) keys.push_back(entry.first);
        return keys;
    };
    for (const auto& key : keysOf("Layout")) {
        // The one count among the sizes: scaling it would open more explorer panels.
        if (key == "ExplorerWindowNum") continue;
        auto& value = style.getOrCreateValue("Layout", key);
        int size = 0;
        if (::System::parseIntPrefix(value.text, size)) value.text = std::to_string(scaleSize(size, scale));
    }
    // "size,family[,...]": the size is scaled, the family kept, anything behind it dropped.
    for (const auto& key : keysOf("Font")) {
        auto& value = style.getOrCreateValue("Font", key);
        // The split yields at least one piece, even for an empty value, so front() has an element.
        const std::vector<std::string> pieces = ::System::splitComma(value.text);
        int size = 0;
        // Leaves entries that do not start with a size alone, such as "DefaultFamily", which holds
        // a family name.
        if (!::System::parseIntPrefix(pieces.front(), size)) continue;
        std::string text = std::to_string(scaleSize(size, scale));
        if (pieces.size() >= 2) text += "," + pieces[1];
        value.text = std::move(text);
    }
}

// The stored lambda keeps a reference to the variable, which must therefore still exist whenever a
// service is built.
void SettingService::registerIntValue(int& variable, std::function<int(SettingService&)> getter) {
    variable = 0;
    addInitializer([&variable, getter = std::move(getter)](SettingService& service) { variable = getter(service); });
}

void SettingService::registerStringValue(std::string& variable, std::function<std::string(SettingService&)> getter) {
    variable.clear();
    addInitializer([&variable, getter = std::move(getter)](SettingService& service) { variable = getter(service); });
}

// Entries stay in the list after a run, so a service built later runs them all again and
// overwrites the same variables.
void SettingService::addInitializer(std::function<void(SettingService&)> initializer) {
    std::lock_guard lock(initializerMutex());
    initializers().push_back(std::move(initializer));
}

namespace Style {
// These definitions must stay above styleValuesRegistered: initialisation within a source file
// follows their order, and the registration clears this string.
std::string defaultFontFamily;
int windowSeparatorSize = 0;
int footerHeight = 0;
int scrollBarSize = 0;
int settingItemHeight = 0;
int settingRowHeight = 0;
int explorerHeaderHeight = 0;
int titleHeaderHeight = 0;
int listItemHeight = 0;
} // namespace Style

namespace {

// Fonts come from fontconfig; this family carries the Japanese texts of the interface.
constexpr const char* defaultFamily = "Noto Sans CJK JP";

// For keys without a fallback, which the style document has to supply.
int layoutValue(SettingService& service, const char* key) { return service.layout.getOrCreateValue(key).toInt(); }
int layoutValue(SettingService& service, const char* key, int defaultValue) {
    return service.layout.getOrCreateValue(key).toInt(defaultValue);
}

// Exists for its side effect: initialising the constant runs the registrations before the service
// is built.
[[maybe_unused]] const bool styleValuesRegistered = [] {
    SettingService::registerStringValue(Style::defaultFontFamily, [](SettingService& service) {
        return service.font.getOrCreateValue("DefaultFamily").toString(defaultFamily);
    });
    // Fallbacks come in after the scaling, so a missing key gives 5 at any dpi.
    SettingService::registerIntValue(Style::windowSeparatorSize,
                                     [](SettingService& s) { return layoutValue(s, "WindowSeparatorSize", 5); });
    SettingService::registerIntValue(Style::footerHeight,
                                     [](SettingService& s) { return layoutValue(s, "FooterHeight", 24); });
    SettingService::registerIntValue(Style::scrollBarSize,
                                     [](SettingService& s) { return layoutValue(s, "ScrollBarSize", 20); });
    SettingService::registerIntValue(Style::settingItemHeight,
                                     [](SettingService& s) { return layoutValue(s, "SettingItemHeight"); });
    // The 2 is added to the scaled height and is not scaled itself: 20 at 144 dpi gives 30 + 2 =
    // 32.
    SettingService::registerIntValue(Style::settingRowHeight,
                                     [](SettingService& s) { return layoutValue(s, "SettingItemHeight") + 2; });
    SettingService::registerIntValue(Style::explorerHeaderHeight,
                                     [](SettingService& s) { return layoutValue(s, "ExplorerHeaderHeight"); });
    SettingService::registerIntValue(Style::titleHeaderHeight,
                                     [](SettingService& s) { return layoutValue(s, "TitleHeaderHeight", 22); });
    SettingService::registerIntValue(Style::listItemHeight,
                                     [](SettingService& s) { return layoutValue(s, "ListItemHeight"); });
    return true;
}();

} // namespace

} // namespace Setting
