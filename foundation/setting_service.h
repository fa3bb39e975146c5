#pragma once
// The first service the program builds: the main ini document "%AppData%/lumora2.ini" that every
// config group loads from and saves into (written when the last holder releases it, at exit), the
// read-only configuration documents "system.conf", "style.conf" and "effect.conf" (each read from
// %AppData% and completed from %AppInstall%, keys read first winning), a few values of the
// operating system, the high-DPI scaling of the style sizes and the style values that other
// source files registered before start-up.
//
// Inside this class, "System" names the system part; the namespace is spelt ::System.
#include "foundation/ini_file.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"
#include "foundation/system_info.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Setting {

// A section of a document by name; values are looked up (and created empty when absent) on use,
// so the handle stays valid while the document changes.
class SectionHandle {
public:
    SectionHandle(std::string name, ::System::IniFile& document) : name_(std::move(name)), document_(&document) {}
    ::System::IniFile::VALUE& getOrCreateValue(std::string_view key) const {
        return document_->getOrCreateValue(name_, key);
    }
    ::System::IniFile::SectionRef get() const { return document_->getSection(name_); }
    const std::string& name() const { return name_; }
    ::System::IniFile& document() const { return *document_; }

private:
    std::string name_;
    ::System::IniFile* document_;
};

class SettingService {
public:
    using SystemQuery = Setting::SystemQuery;

    // The system document, the main ini reference and the values of the operating system.
    class System {
    public:
        explicit System(const SystemQuery& query);
        ~System();
        System(const System&) = delete;
        System& operator=(const System&) = delete;

        // Drops the reference to the main ini (the last one writes it).
        static void releaseIniFile();

        ::System::IniFile document; // never saved
        SectionHandle config{"Config", document};
        SectionHandle frameRate{"FrameRate", document};
        SectionHandle keyCode{"KeyCode", document};

        int keyRepeatDelay = 500; // ms
        int keyRepeatInterval = 100; // ms
        int caretBlinkTime = 500; // ms
        int dragWidth = 6;
        int dragHeight = 6;
        int doubleClickTime = 500; // ms
        int screenWidth = 1920;
        int screenHeight = 1080;
        std::int64_t physicalMemory = 16384; // MiB
        float dpiScale = 1.0f;
        int dpi = 96; // what the system reported; the scaling reads it

        ::System::IniFile& mainIni;
    };

    // Reads the documents and asks the operating system through the installed query
    // (setSystemQuery; without one only the memory is asked).
    SettingService();
    // The same with another source of system values (tests, headless tools).
    explicit SettingService(const SystemQuery& query);
    ~SettingService();
    SettingService(const SettingService&) = delete;
    SettingService& operator=(const SettingService&) = delete;

    System system;
    ::System::IniFile style; // never saved
    SectionHandle color{"Color", style};
    SectionHandle layout{"Layout", style};
    SectionHandle font{"Font", style};
    SectionHandle format{"Format", style};
    ::System::IniFile effect; // never saved

    // At static initialisation: the variable is 0 (or empty) until the service has loaded its
    // documents, then holds the getter's result. Initialisers run once, in registration order.
    static void registerIntValue(int& variable, std::function<int(SettingService&)> getter);
    static void registerStringValue(std::string& variable, std::function<std::string(SettingService&)> getter);
    static void addInitializer(std::function<void(SettingService&)> initializer);

    // The stored priority of a thread kind ("MainThreadPriority", "WorkerThreadPriority"...) from
    // the "Config" section of the system document, 0 when it is absent. Worker threads ask while the
    // main thread may read the same document, so a missing key is looked up, never created.
    int threadPriority(std::string_view settingName) const;

    // The process-wide service.
    template <typename... Args>
    static SettingService& acquire(Args&&... args) {
        return ::System::Service<SettingService>::acquire(std::forward<Args>(args)...);
    }
    static void release() { ::System::Service<SettingService>::release(); }
    static SettingService& get() { return ::System::Service<SettingService>::get(); }

private:
    void scaleForHighDpi();
};

// Scales a size for the display: value × scale rounded half away from zero, at least 1.
int scaleSize(int value, double scale);

// The style values registered with the service (empty until it has loaded its documents).
namespace Style {
extern std::string defaultFontFamily; // "Font", "DefaultFamily"
extern int windowSeparatorSize; // "Layout", "WindowSeparatorSize"
extern int footerHeight; // "Layout", "FooterHeight"
extern int scrollBarSize; // "Layout", "ScrollBarSize"
extern int settingItemHeight; // "Layout", "SettingItemHeight" (required)
extern int settingRowHeight; // the setting item height plus 2
extern int explorerHeaderHeight; // "Layout", "ExplorerHeaderHeight" (required)
extern int titleHeaderHeight; // "Layout", "TitleHeaderHeight"
extern int listItemHeight; // "Layout", "ListItemHeight" (required)
} // namespace Style

} // namespace Setting
