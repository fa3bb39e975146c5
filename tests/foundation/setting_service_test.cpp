/*
 * Tests how the setting service builds its values from installed files, the user's files in a data
 * folder and what the desktop reports. Each service test first creates its data folder and writes
 * the documents it needs, then acquires the service, which loads, scales and derives everything at
 * that moment; files written later would not be seen. The service and the main ini are
 * reference-counted and shared by the process, so a test must give back what it acquired or the
 * next one meets old values. The last tests cover registered initialisers and the service template
 * itself.
 */
#include "foundation/setting_service.h"

#include "foundation/exception.h"
#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

namespace {

using Setting::SettingService;

// Only the resolution is set; the other fields stay empty and lead to the service's fallback
// values.
Setting::SystemInfo displayAt(int dpi) {
    Setting::SystemInfo info;
    info.dpi = dpi;
    return info;
}

// A service built on a fake desktop, released at the end of the scope.
class ServiceScope {
public:
    // The query holds its own copy of the info, so it does not depend on the caller's object. It
    // counts only if no service exists yet, as a later acquire() returns the present one.
    explicit ServiceScope(Setting::SystemInfo info = {})
        : service_(SettingService::acquire(SettingService::SystemQuery([info] { return info; }))) {}
    // Giving back the last reference writes lumora2.ini. A scope must therefore be declared after
    // its DataFolder, so that it is destroyed first, while the folder still exists.
    ~ServiceScope() { SettingService::release(); }
    SettingService* operator->() const { return &service_; }
    SettingService& operator*() const { return service_; }

private:
    // The service belongs to the reference count, and this reference is good only until the
    // release in the destructor.
    SettingService& service_;
};

TEST(SettingService, UserValuesWinOverInstalledOnes) {
    TestSupport::DataFolder folder;
    // The installed system.conf (beside the test program) sets PixelFormat=10 and MaskFormat=65.
    folder.write("system.conf", "[Config]\r\nPixelFormat=28\r\nOwnKey=1\r\n");
    ServiceScope service;
    const auto config = service->system.config.get();
    EXPECT_EQ(config.findValue("PixelFormat").text, "28");
    // The user's file does not name this key, so the value shows that the two files are merged key
    // by key and the user's section does not replace the installed one.
    EXPECT_EQ(config.findValue("MaskFormat").text, "65");
    EXPECT_EQ(config.findValue("OwnKey").text, "1");
    // Errors name the document's own file, the user's one.
    EXPECT_EQ(service->system.document.savePath(), folder.file("system.conf"));
}

TEST(SettingService, InstalledFilesAloneCarryEveryRequiredKey) {
    TestSupport::DataFolder folder;
    ServiceScope service;
    // The Style values are static and are filled while the service is built, which is why the
    // scope above is needed although it is not used again here.
    EXPECT_EQ(Setting::Style::defaultFontFamily, "Noto Sans CJK JP");
    EXPECT_GT(Setting::Style::settingItemHeight, 0);
    EXPECT_EQ(Setting::Style::settingRowHeight, Setting::Style::settingItemHeight + 2);
    EXPECT_GT(Setting::Style::explorerHeaderHeight, 0);
    EXPECT_GT(Setting::Style::listItemHeight, 0);
    EXPECT_EQ(Setting::Style::windowSeparatorSize, 5);
    EXPECT_EQ(Setting::Style::footerHeight, 24);
    EXPECT_EQ(Setting::Style::scrollBarSize, 20);
    EXPECT_EQ(Setting::Style::titleHeaderHeight, 22);

    for (const char* key :
         {"TimeGaugeHeight", "LayerHeaderWidth", "LayerHeight", "ListItemHeight", "PlayerControlHeight",
          "LevelMeterWidth", "SettingHeaderHeight", "SettingItemHeight", "SettingItemHeaderWidth",
          "SettingItemMarginWidth", "ExplorerHeaderHeight", "ExplorerWindowNum"})
        EXPECT_NO_THROW(service->layout.getOrCreateValue(key).toInt()) << key;
    // A font entry is a comma-separated list whose first field is the size; only that field has to
    // be a number.
    for (const char* key : {"Control", "EditControl", "LayerObject", "PreviewTime", "TimeGauge", "LevelMeter", "Footer",
                            "TextEdit", "Log"})
        EXPECT_NO_THROW(service->font.getOrCreateValue(key).split(",").front().toFloat()) << key;
    EXPECT_FALSE(service->format.getOrCreateValue("FooterLeft").text.empty());
    EXPECT_FALSE(service->format.getOrCreateValue("FooterRight").text.empty());

    // Every brush colour of the window, each entry of a list a colour.
    int colours = 0;
    for (const auto& [key, value] : service->color.get()) {
        for (const auto& piece : value.split(",")) EXPECT_NO_THROW(piece.toRGBA()) << key;
        ++colours;
    }
    EXPECT_EQ(colours, 70); // the 77 brushes of the window use 70 keys
    for (const char* key :
         {"Background", "ClippingObjectMask", "AnchorIn", "AnchorOut", "OutsideDisplay", "LevelMeterRed"})
        EXPECT_TRUE(service->color.get().hasKey(key)) << key;

    for (const char* key : {"MainThreadPriority", "WorkerThreadPriority", "PixelFormat", "MaskFormat",
                            "TemporaryImageCacheSize", "ScriptMemoryLimit"})
        EXPECT_NO_THROW(service->system.config.getOrCreateValue(key).toInt()) << key;
    EXPECT_EQ(service->system.config.getOrCreateValue("PreviewZoom").split(",").front().toInt(), 0);
    // The rate is kept as an exact fraction, as 29.97 is only its rounded form.
    EXPECT_EQ(service->system.frameRate.getOrCreateValue("29.97").text, "30000/1001");
    EXPECT_EQ(service->system.keyCode.getOrCreateValue("187").text, "=");
    EXPECT_TRUE(service->effect.hasSection("OldScript.trackmode"));
}

TEST(SettingService, ColourTablesCarryTheStandardMatrices) {
    TestSupport::DataFolder folder;
    ServiceScope service;
    for (const char* section : {"YUV2RGB", "RGB2YUV"}) {
        const auto table = service->system.document.getSection(section);
        ASSERT_EQ(table.size(), 3u) << section;
        const char* names[] = {"BT.601", "BT.709", "BT.2020"};
        for (int i = 0; i < 3; ++i) {
            const auto fields = table.findValue(std::to_string(i)).split(",");
            // A name followed by ten numbers.
            ASSERT_EQ(fields.size(), 11u) << section << i;
            EXPECT_EQ(fields[0].text, names[i]);
            for (std::size_t f = 1; f < fields.size(); ++f) EXPECT_NO_THROW(fields[f].toDouble());
        }
    }
    // Grey stays grey: Cb = Cr = 0 gives R = G = B = Y, and white gives Y = 1 with no colour.
    const auto toRgb = service->system.document.getSection("YUV2RGB").findValue("1").split(",");
    // From field 2 on, the numbers form three rows of three. Fields 2, 5 and 8 are the first
    // column, the weight of Y in R, G and B.
    EXPECT_DOUBLE_EQ(toRgb[2].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(toRgb[5].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(toRgb[8].toDouble(), 1.0);
    const auto toYuv = service->system.document.getSection("RGB2YUV").findValue("1").split(",");
    // With R = G = B = 1 each row yields the sum of its three weights: 1 for Y, 0 for the two
    // colour differences. The tolerance allows for weights written with limited decimals.
    EXPECT_NEAR(toYuv[2].toDouble() + toYuv[3].toDouble() + toYuv[4].toDouble(), 1.0, 1e-6);
    EXPECT_NEAR(toYuv[5].toDouble() + toYuv[6].toDouble() + toYuv[7].toDouble(), 0.0, 1e-6);
    EXPECT_NEAR(toYuv[8].toDouble() + toYuv[9].toDouble() + toYuv[10].toDouble(), 0.0, 1e-6);
}

TEST(SettingService, HighDpiScalesLayoutAndFontSizes) {
    TestSupport::DataFolder folder;
    folder.write("lumora2.ini", "[Direct3D]\r\nHighDpiMode=1\r\n");
    // The keys cover an ordinary size, one that needs rounding, zero, a text that is no number,
    // and fonts with and without further fields.
    folder.write("style.conf",
                 "[Layout]\r\nA=24\r\nB=1\r\nC=0\r\nD=wide\r\nSettingItemHeight=20\r\nExplorerWindowNum=1\r\n"
                 "[Font]\r\nF=12,F,x\r\nG=9\r\nH=Sans,12\r\n");
    // 144 dpi against the base of 96 gives the scale 1.5.
    ServiceScope service(displayAt(144));
    auto layout = [&](const char* key) { return service->layout.getOrCreateValue(key).text; };
    auto font = [&](const char* key) { return service->font.getOrCreateValue(key).text; };
    EXPECT_EQ(layout("A"), "36");
    EXPECT_EQ(layout("B"), "2"); // 1.5 rounds away from zero
    // Zero does not stay zero: a scaled size is at least 1.
    EXPECT_EQ(layout("C"), "1");
    EXPECT_EQ(layout("D"), "wide");
    EXPECT_EQ(layout("ExplorerWindowNum"), "1"); // a count of panels, not a size
    // The size becomes 18 and the second field is kept, while the third one is dropped.
    EXPECT_EQ(font("F"), "18,F");
    // 9 x 1.5 = 13.5, rounded up to 14.
    EXPECT_EQ(font("G"), "14");
    // The first field is not a number, so the entry stays as it is; the 12 in second place is not
    // taken for a size.
    EXPECT_EQ(font("H"), "Sans,12");
    EXPECT_FLOAT_EQ(service->system.dpiScale, 1.5f);
    // The registered values are computed after the scaling.
    EXPECT_EQ(Setting::Style::settingItemHeight, 30);
    // The 2 is added after scaling: 20 x 1.5 + 2 = 32, whereas scaling the finished row of 22
    // would give 33.
    EXPECT_EQ(Setting::Style::settingRowHeight, 32);
}

TEST(SettingService, ScaledSizes) {
    struct Case {
        int value;
        double scale;
        int expected;
    };
    // Results are rounded to the nearest integer and then held between 1 and the largest int. So 3
    // x 1.25 = 3.75 gives 4, 5 x 1.25 = 6.25 gives 6, -4 x 1.5 = -6 is raised to 1, and 2000000000
    // x 2 would overflow and stops at 2147483647.
    const Case cases[] = {{24, 1.5, 36},
                          {1, 1.5, 2},
                          {0, 1.5, 1},
                          {-4, 1.5, 1},
                          {3, 1.25, 4},
                          {5, 1.25, 6},
                          {2000000000, 2.0, 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(Setting::scaleSize(c.value, c.scale), c.expected) << c.value << " x " << c.scale;
}

TEST(SettingService, NoScalingAt96DpiOrWithoutTheMode) {
    struct Case {
        const char* ini;
        int dpi;
    };
    // One case has the mode without a higher resolution, the other two a higher resolution without
    // the mode, once switched off and once not mentioned at all.
    const Case cases[] = {{"[Direct3D]\r\nHighDpiMode=1\r\n", 96}, {"[Direct3D]\r\nHighDpiMode=0\r\n", 192}, {"", 192}};
    for (const auto& c : cases) {
        TestSupport::DataFolder folder;
        folder.write("lumora2.ini", c.ini);
        folder.write("style.conf", "[Layout]\r\nA=24\r\n");
        {
            // The inner block ends the service before the ini is read below, as the file is
            // written only on release.
            ServiceScope service(displayAt(c.dpi));
            EXPECT_EQ(service->layout.getOrCreateValue("A").text, "24") << c.ini << c.dpi;
            EXPECT_FLOAT_EQ(service->system.dpiScale, 1.0f);
        }
        if (std::string(c.ini).empty()) {
            // Asking created the key, empty, and the main ini keeps it.
            EXPECT_NE(folder.read("lumora2.ini").find("[Direct3D]\r\nHighDpiMode=\r\n"), std::string::npos);
        }
    }
}

TEST(SettingService, MissingRequiredStyleKeyFailsWithTheConversionText) {
    TestSupport::DataFolder folder;
    // The user's empty value wins over the installed one.
    folder.write("style.conf", "[Layout]\r\nSettingItemHeight=\r\n");
    const std::string expected =
        "ini file parameter invalid format(int) or undefined.\n\n[Note]\nfile=" + folder.file("style.conf") +
        "(line 2) section=Layout key=SettingItemHeight\n\n[Place]\nSystem::IniFile::VALUE::toInt()";
    try {
        SettingService::acquire(SettingService::SystemQuery([] { return Setting::SystemInfo{}; }));
        // Reached only if acquire() wrongly succeeds; it keeps the service from living on into the
        // next test.
        SettingService::release();
        FAIL() << "start-up did not fail";
    } catch (const System::Exception& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
    // A constructor that throws must leave no half-built service behind.
    EXPECT_FALSE(System::Service<SettingService>::exists());
    EXPECT_FALSE(Setting::MainIni::exists()); // its reference was given back
}

TEST(SettingService, EmptyStyleSizesTakeTheirDefaultsAndTheRowIsTwoTallerThanTheItem) {
    TestSupport::DataFolder folder;
    // These empty values also win over the installed ones, so the sizes expected below come from
    // the defaults in the code. SettingItemHeight has no such default and needs a number.
    folder.write("style.conf", "[Layout]\r\nWindowSeparatorSize=\r\nFooterHeight=\r\nScrollBarSize=\r\n"
                               "SettingItemHeight=30\r\n");
    ServiceScope service;
    EXPECT_EQ(Setting::Style::windowSeparatorSize, 5);
    EXPECT_EQ(Setting::Style::footerHeight, 24);
    EXPECT_EQ(Setting::Style::scrollBarSize, 20);
    EXPECT_EQ(Setting::Style::settingItemHeight, 30);
    EXPECT_EQ(Setting::Style::settingRowHeight, 32);
}

// Key repeat delay and interval, caret blink, drag width and height, double-click time, screen
// width and height, memory.
using SystemValues = std::tuple<int, int, int, int, int, int, int, int, std::int64_t>;
// Packs the values into a tuple so that one comparison covers them all. The order must match the
// alias above; since nearly all members are int, a swap would still compile.
SystemValues systemValues(const SettingService::System& s) {
    return {s.keyRepeatDelay,  s.keyRepeatInterval, s.caretBlinkTime, s.dragWidth,     s.dragHeight,
            s.doubleClickTime, s.screenWidth,       s.screenHeight,   s.physicalMemory};
}

TEST(SettingService, SystemValuesFallBackWhenTheDesktopCannotTell) {
    TestSupport::DataFolder folder;
    {
        ServiceScope service;
        // The scope's info has no field set, so each value here is the fallback.
        EXPECT_EQ(systemValues(service->system), (SystemValues{500, 100, 500, 6, 6, 500, 1920, 1080, 16384}));
    }
    TestSupport::CapturedLog log;
    // Acquired directly because the query has to throw. The service catches the error, logs it and
    // carries on with the fallbacks, so start-up does not fail for want of a desktop.
    SettingService& service = SettingService::acquire(
        SettingService::SystemQuery([]() -> Setting::SystemInfo { throw std::runtime_error("no desktop"); }));
    EXPECT_EQ(service.system.caretBlinkTime, 500);
    SettingService::release();
    ASSERT_FALSE(log.texts("ERROR").empty());
    EXPECT_NE(log.texts("ERROR").front().find("no desktop"), std::string::npos);
}

TEST(SettingService, SystemValuesFromTheDesktop) {
    TestSupport::DataFolder folder;
    Setting::SystemInfo info;
    info.keyRepeatDelay = 250;
    info.keyRepeatInterval = 30;
    info.caretBlinkTime = 600;
    // The drag width 1 is kept as it is, unlike an unset one, which would become 6.
    info.dragWidth = 1;
    info.dragHeight = 8;
    info.doubleClickTime = 400;
    info.screenWidth = 3840;
    // A reported 0 is not the same as no report: an unset height would give 1080.
    info.screenHeight = 0;
    info.physicalMemory = 2048;
    ServiceScope service(info);
    // The screen height 0 becomes 1: sizes below 2 do.
    EXPECT_EQ(systemValues(service->system), (SystemValues{250, 30, 600, 1, 8, 400, 3840, 1, 2048}));
}

TEST(SettingService, HeadlessQueryKnowsTheMemoryOnly) {
    const Setting::SystemInfo info = Setting::queryHeadlessSystemInfo();
    // Checked with ASSERT because the next line reads the optional, which must hold a value.
    ASSERT_TRUE(info.physicalMemory.has_value());
    EXPECT_GT(*info.physicalMemory, 0);
    EXPECT_FALSE(info.dpi.has_value());
    EXPECT_FALSE(info.caretBlinkTime.has_value());
    EXPECT_FALSE(info.screenWidth.has_value());
}

TEST(SettingService, BuiltWithoutAQueryAsksTheInstalledOne) {
    TestSupport::DataFolder folder;
    // This query is set for the whole process and is used by an acquire() that gets none of its
    // own.
    Setting::setSystemQuery([] {
        Setting::SystemInfo info;
        info.caretBlinkTime = 700;
        return info;
    });
    {
        SettingService& service = SettingService::acquire();
        EXPECT_EQ(service.system.caretBlinkTime, 700);
        SettingService::release();
    }
    // An empty function removes the query again. The service then falls back to the headless one,
    // which supplies the memory but no blink time, hence 500 below.
    Setting::setSystemQuery({});
    SettingService& service = SettingService::acquire();
    EXPECT_EQ(service.system.caretBlinkTime, 500);
    EXPECT_EQ(service.system.physicalMemory, *Setting::queryHeadlessSystemInfo().physicalMemory);
    SettingService::release();
}

TEST(SettingService, ThreadPrioritiesComeFromTheSystemDocument) {
    TestSupport::DataFolder folder;
    folder.write("system.conf", "[Config]\r\nWorkerThreadPriority=-1\r\n");
    ServiceScope service;
    EXPECT_EQ(service->threadPriority("WorkerThreadPriority"), -1);
    // An unknown key yields 0, the same as a priority that was never changed.
    EXPECT_EQ(service->threadPriority("NoSuchPriority"), 0);
    // Worker threads read the document while others may: a missing key is not created.
    EXPECT_FALSE(service->system.config.get().hasKey("NoSuchPriority"));
}

TEST(SettingService, MainIniIsWrittenByTheLastHolder) {
    TestSupport::DataFolder folder;
    folder.write("lumora2.ini", "[Kept]\r\nk=v\r\n");
    // Held by pointer so that the service can be destroyed in the middle of the test, while the
    // main ini still has another holder.
    ServiceScope* outer = new ServiceScope;
    Setting::MainIni::acquire(); // another holder, as a config group's owner would be
    // Changes only the document in memory; the file is compared below to see when the change
    // arrives there.
    Setting::MainIni::get().getOrCreateValue("Edit", "UndoMax").text = "10";
    delete outer;
    EXPECT_EQ(folder.read("lumora2.ini"), "[Kept]\r\nk=v\r\n"); // still held: nothing written yet
    // The last reference goes here, and this release writes the file.
    Setting::MainIni::release();
    const std::string written = folder.read("lumora2.ini");
    EXPECT_NE(written.find("[Kept]\r\nk=v\r\n"), std::string::npos);
    EXPECT_NE(written.find("[Edit]\r\nUndoMax=10\r\n"), std::string::npos);
}

// One value that cannot be written never costs the user the other settings of the session.
TEST(SettingService, MainIniIsWrittenWhateverOneValueHolds) {
    TestSupport::DataFolder folder;
    // The lone carriage return inside the note is already in the file. It must come back
    // unchanged, and must not stop the changed UndoMax from being saved.
    folder.write("lumora2.ini", "[Memo]\r\nnote=first\rsecond\r\n[Edit]\r\nUndoMax=5\r\n");
    TestSupport::CapturedLog log;
    {
        ServiceScope service;
        Setting::MainIni::get().getOrCreateValue("Edit", "UndoMax").text = "10";
        // A line feed inside a value would split it over two lines of the file, so this key cannot
        // be stored.
        Setting::MainIni::get().getOrCreateValue("Edit", "LastText").text = "two\nlines";
    }
    const std::string written = folder.read("lumora2.ini");
    const std::string kept = "[Memo]\r\nnote=first\rsecond\r\n[Edit]\r\nUndoMax=10\r\n";
    EXPECT_EQ(written.substr(0, kept.size()), kept);
    // The whole entry is missing, not just cut at the line feed, and the warning below names its
    // section and key.
    EXPECT_EQ(written.find("LastText"), std::string::npos);
    EXPECT_EQ(log.texts("WARN"),
              (std::vector<std::string>{"ini file parameter cannot be written, left out. section=Edit key=LastText"}));
}

TEST(SettingService, InitializersRunInRegistrationOrderAfterLoading) {
    // The initialisers keep references to these variables and run again for every service built
    // later in the process, so locals that die with the test would leave them dangling.
    static std::vector<std::string> seen;
    static int value = -1;
    static std::string family = "unset";
    static bool registered = false;
    if (!registered) { // initialisers stay for the process; repeated runs register once
        registered = true;
        SettingService::registerIntValue(value, [](SettingService& s) {
            seen.push_back("int");
            // The 7 serves the services of other tests, whose style.conf has no Extra key; here
            // the file supplies 12.
            return s.layout.getOrCreateValue("Extra").toInt(7);
        });
        SettingService::registerStringValue(family, [](SettingService&) {
            seen.push_back("string");
            return std::string("F");
        });
        // Registration itself resets the variables, from -1 to 0 and from "unset" to an empty
        // string, before a service has run the initialisers.
        EXPECT_EQ(value, 0);
        EXPECT_EQ(family, "");
    }
    // Services built by other tests may have added entries, for instance when the tests are
    // repeated.
    seen.clear();
    TestSupport::DataFolder folder;
    folder.write("style.conf", "[Layout]\r\nExtra=12\r\n");
    {
        ServiceScope service;
        EXPECT_EQ(value, 12);
        EXPECT_EQ(family, "F");
        EXPECT_EQ(seen, (std::vector<std::string>{"int", "string"}));
    }
}

// Counts constructions and destructions, so the test can tell one shared object from several.
struct Counted {
    static inline int built = 0, destroyed = 0;
    explicit Counted(int v) : value(v) { ++built; }
    ~Counted() { ++destroyed; }
    int value;
};

// Stands for a service whose construction fails.
struct Failing {
    Failing() { throw std::runtime_error("no"); }
};

TEST(ServiceTemplate, ReferenceCountedSingleton) {
    using S = System::Service<Counted>;
    // The counters are static and would carry over into a repeated run.
    Counted::built = Counted::destroyed = 0;
    EXPECT_FALSE(S::exists());
    EXPECT_THROW(S::get(), System::Exception);
    EXPECT_EQ(S::acquire(3).value, 3);
    EXPECT_EQ(S::acquire(4).value, 3); // arguments count only for the first
    EXPECT_EQ(S::referenceCount(), 2);
    S::release();
    EXPECT_EQ(Counted::destroyed, 0);
    {
        // Takes a reference for the length of the block. The argument 9 is ignored, as the object
        // with value 3 already exists, and the closing brace brings the count back to 1.
        System::ServiceReference<Counted> held(9);
        EXPECT_EQ(held->value, 3);
    }
    // The second release that counts, matching the two calls of acquire(); only now is the object
    // destroyed.
    S::release();
    EXPECT_EQ(Counted::destroyed, 1);
    S::release(); // unbalanced: nothing happens
    EXPECT_EQ(Counted::built, 1);

    // The constructor's own exception reaches the caller unchanged, and the failed attempt leaves
    // neither an object nor a count.
    EXPECT_THROW(System::Service<Failing>::acquire(), std::runtime_error);
    EXPECT_FALSE(System::Service<Failing>::exists());
    EXPECT_EQ(System::Service<Failing>::referenceCount(), 0);
}

} // namespace
