/*
 * Writes ini text into a temporary folder, parses it and loads it into effects through the static
 * loaders of EffectBase, one for current sections and one for older ones, then checks values,
 * switches, exceptions and warnings. Saving is checked byte for byte as well as by loading back,
 * so key order, CRLF line ends and number formatting are all pinned. EffectSections supplies the
 * folder and the one ini document that its helper refills; DefaultSettings adds a registry and a
 * data folder, and follows a definition's prototype through load, save and reset of its default
 * file.
 */
#include "effect/effect_config.h"
#include "effect/effect_define.h"
#include "effect/effect_environment.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "foundation/string_util.h"
#include "tests/captured_log.h"
#include "tests/effect/registry_fixture.h"
#include "tests/test_support.h"

#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Effect;
using RegistryTest::BlurEffect;

// Every test finishes with one returned section before it asks for the next, because each call
// overwrites the same file and loads it into the same document.
class EffectSections : public RegistryTest::Fixture {
protected:
    // Loads an ini text and answers its section "s".
    System::IniFile::SectionRef section(const std::string& body) {
        // The header goes in front here, so a body may be empty: the "absent" case below still
        // gets a section "s", just one without keys.
        TestSupport::writeFile(folder.path() / "section.ini", "[s]\r\n" + body);
        document.loadFile((folder.path() / "section.ini").string());
        return document.getSection("s");
    }

    TestSupport::TempDir folder;
    System::IniFile document;
};

// Zero is off and every other integer tried, negative ones included, is on. An absent key also
// means off; it does not mean "leave as it was".
TEST_F(EffectSections, SwitchesReadAsIntegers) {
    struct Case {
        const char* value; // nullptr: the key is absent
        bool expected;
    } const cases[] = {{nullptr, false}, {"0", false}, {"2", true}, {"1", true}, {"-1", true}};
    for (const auto& entry : cases) {
        BlurEffect blur;
        // Starting from the opposite of the expected value proves that the loader assigned the
        // switch. For the absent key all three start as true and must come back false.
        blur.disable = blur.displayHide = blur.displayLock = !entry.expected;
        std::string body;
        if (entry.value) {
            for (const char* key : {"effect.disable", "display.hide", "display.lock"})
                body += std::string(key) + "=" + entry.value + "\r\n";
        }
        EffectBase::loadIniSectionParameter(blur, section(body));
        EXPECT_EQ(blur.disable, entry.expected) << (entry.value ? entry.value : "absent");
        EXPECT_EQ(blur.displayHide, entry.expected);
        EXPECT_EQ(blur.displayLock, entry.expected);
    }
}

// A bad switch is treated more strictly than a bad item: the exception leaves the loader, while an
// item that fails to convert is only logged. The section also holds a valid 範囲=40, so the range
// still being 5 shows that switches are read before any item.
TEST_F(EffectSections, AnUnreadableSwitchStopsTheSectionBeforeItsItems) {
    BlurEffect blur;
    try {
        EffectBase::loadIniSectionParameter(blur, section("effect.disable=x\r\n範囲=40\r\n"));
        FAIL() << "no exception";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("ini file parameter invalid format(int)."), std::string::npos);
    }
    EXPECT_EQ(blur.range.values, std::vector<int>{5});
    EXPECT_FALSE(blur.disable);
}

// Neither direction of version difference is an error. 強さ matches no item and is passed over, 縦横比
// has no key and stays 0, and the two items that do match are still read around them.
TEST_F(EffectSections, UnknownKeysAreIgnoredAndMissingItemsKeepTheirDefaults) {
    BlurEffect blur;
    // Written before the effect had its item "縦横比", and holding one it no longer has.
    EffectBase::loadIniSectionParameter(
        blur, section("effect.name=ぼかし\r\n強さ=3\r\nサイズ固定=1\r\n範囲=0,40,直線移動,0\r\n"));
    EXPECT_EQ(blur.range.toString(), "0,40,直線移動,0");
    EXPECT_EQ(blur.aspect.values, std::vector<int>{0});
    EXPECT_TRUE(blur.fixed.value);
}

// The range text has a movement name but no number before it, so it cannot be converted and the
// item keeps its 5. The loop over the items must carry on afterwards, which the 12.5 of the
// following key proves.
TEST_F(EffectSections, AnItemThatDoesNotConvertIsLoggedAndSkipped) {
    BlurEffect blur;
    TestSupport::CapturedLog log;
    EffectBase::loadIniSectionParameter(blur, section("範囲=直線移動,0\r\n縦横比=12.5\r\n"));
    EXPECT_EQ(blur.range.toString(), "5");
    EXPECT_EQ(blur.aspect.toString(), "12.5");
    bool warned = false;
    for (const auto& line : log.lines())
        if (line.type == "WARN" && line.source == "Effect::EffectBase::loadIniSectionParameter" &&
            line.text.find("範囲") != std::string::npos)
            warned = true;
    EXPECT_TRUE(warned);
}

// Switches are written only when set: of the three, just display.lock appears in the text. This
// relies on the loader taking an absent switch as off, which the last two checks confirm. Items,
// in contrast, are written whatever their value, in the order of the items list.
TEST_F(EffectSections, WhatIsWrittenReadsBackTheSame) {
    BlurEffect blur;
    blur.range.fromString("0,40,80,直線移動,1");
    blur.aspect.fromString("-2.5");
    blur.fixed.value = true;
    blur.displayLock = true;
    auto path = (folder.path() / "saved.ini").string();
    {
        System::IniFile::Save file(path);
        file.writeSection("Object.0.0");
        EffectBase::saveIniSectionParameter(blur, file);
        file.close();
    }
    EXPECT_EQ(TestSupport::readFile(path), "[Object.0.0]\r\neffect.name=ぼかし\r\ndisplay.lock=1\r\n"
                                           "範囲=0,40,80,直線移動,1\r\n縦横比=-2.5\r\nサイズ固定=1\r\n");
    System::IniFile saved;
    saved.loadFile(path);
    BlurEffect copy;
    EffectBase::loadIniSectionParameter(copy, saved.getSection("Object.0.0"));
    // Items are paired by position, which works because both effects are of the same class and so
    // build their lists in the same order.
    for (std::size_t i = 0; i < copy.items.size(); ++i) EXPECT_TRUE(copy.items[i]->equals(*blur.items[i])) << i;
    EXPECT_TRUE(copy.displayLock);
    EXPECT_FALSE(copy.disable);
    EXPECT_FALSE(copy.displayHide);
}

// A source with a file, as the media sources have.
class FileSource : public BlurEffect {
public:
    // Handing over the address of items enters this member in the effect's list, after those of
    // BlurEffect, since base members are constructed first. That is how both loaders and the
    // writer reach it by its key.
    Effect::EffectItemFile file{&items, ItemType::File, "ファイル"};
};

// Both loaders have to keep the break out, since either kind of section can carry one.
TEST_F(EffectSections, AFilePathWithALineBreakLeavesTheEffectSavable) {
    // The reader keeps a CR inside a line; the writer refuses any line break, which would fail the
    // whole project's save.
    for (bool older : {false, true}) {
        FileSource source;
        source.file.setFilePath("/素材/clip.mp4");
        TestSupport::CapturedLog log;
        auto loaded = section(older ? "_name=ぼかし\r\nファイル=/素材/a\rb.mp4\r\n" : "ファイル=/素材/a\rb.mp4\r\n");
        if (older)
            EffectBase::loadPvoSectionParameter(source, loaded);
        else
            EffectBase::loadIniSectionParameter(source, loaded);
        // What remains in the path is left open here; required are only that no break is stored
        // and that a warning tells of it.
        EXPECT_EQ(source.file.path.find_first_of("\r\n"), std::string::npos) << older;
        EXPECT_FALSE(log.find("WARN").empty()) << older;

        auto path = (folder.path() / "saved.ini").string();
        System::IniFile::Save file(path);
        file.writeSection("Object.0.0");
        EXPECT_NO_THROW(EffectBase::saveIniSectionParameter(source, file)) << older;
        EXPECT_NO_THROW(file.close()) << older;
    }
}

// An older section has _name and _disable for the current effect.name and effect.disable. Item
// keys go through effect.conf, where the section OldScript plus the effect's name maps an older
// key to a current item name: size=30 ends up in 範囲. A key that is already the current name, such
// as 縦横比, is accepted too.
TEST_F(EffectSections, OlderSectionsUseNameDisableAndRenamedKeys) {
    TestSupport::writeFile(folder.path() / "effect.conf", "[OldScript.ぼかし]\r\nsize=範囲\r\nghost=無い項目\r\n");
    System::IniFile config;
    config.loadFile((folder.path() / "effect.conf").string());
    // The configuration is a local passed by address to a process-wide setting, so it is taken out
    // again at the end of the test, before the object dies.
    setEffectConfig(&config);

    BlurEffect blur;
    EffectBase::loadPvoSectionParameter(
        blur, section("_name=ぼかし\r\n_disable=1\r\nsize=30\r\n縦横比=12.5\r\nghost=1\r\nunknown=5\r\n"));
    EXPECT_TRUE(blur.disable);
    EXPECT_FALSE(blur.displayHide);
    EXPECT_EQ(blur.range.values, std::vector<int>{30});
    // This item holds tenths: 12.5 is stored as 125, and the plain 1 further down as 10.
    EXPECT_EQ(blur.aspect.values, std::vector<int>{125});

    EXPECT_EQ(EffectBase::findOldScriptItem(blur, "size"), &blur.range);
    EXPECT_EQ(EffectBase::findOldScriptItem(blur, "ghost"), nullptr); // names no item
    EXPECT_EQ(EffectBase::findOldScriptItem(blur, "範囲"), nullptr); // not an older name

    // A value that does not convert is logged with the effect and the key; the rest goes on.
    TestSupport::CapturedLog log;
    BlurEffect other;
    EffectBase::loadPvoSectionParameter(other, section("_disable=0\r\nsize=abc\r\n縦横比=1\r\n"));
    // The warning quotes the key as it stands in the file, size, not the item it maps to.
    // Comparing the whole list also proves that nothing else was warned about.
    EXPECT_EQ(log.texts("WARN"), std::vector<std::string>{"ini file effect parameter invalid. [ぼかし](size)"});
    EXPECT_EQ(other.aspect.values, std::vector<int>{10});
    EXPECT_FALSE(other.disable);
    setEffectConfig(nullptr);
}

// Values are copied between effects with matching item lists. A different number of items throws
// instead of copying the part that would fit.
TEST_F(EffectSections, SetItemDataCopiesValuesOfTheSameShapeOnly) {
    BlurEffect from, to;
    from.range.fromString("0,40,直線移動,0");
    from.disable = true;
    to.setItemData(from);
    EXPECT_EQ(to.range.toString(), "0,40,直線移動,0");
    EXPECT_FALSE(to.disable); // switches stay
    RegistryTest::NamedEffect bare("素", 3, 1);
    try {
        to.setItemData(bare);
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("different number of items."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Effect::EffectBase::setItemData"), std::string::npos);
    }
}

// The data folder is a member, so it exists before SetUp builds the registry and is removed only
// after TearDown has run.
class DefaultSettings : public EffectSections {
protected:
    void SetUp() override {
        build([](EffectService& service) { service.registerEffect<BlurEffect>(); });
    }
    void TearDown() override { EffectSections::TearDown(); }
    std::filesystem::path defaults() const { return data.path() / "Default"; }
    TestSupport::DataFolder data;
};

// Follows the defaultLoaded flag. Loading sets it even though no file exists yet, saving writes
// the file and clears it, and the next load therefore reads the 25 into the prototype. Without the
// clearing, new effects would go on using the old default.
TEST_F(DefaultSettings, AnEffectsDefaultSettingIsItsOwnFile) {
    auto& define = service->findEffect("ぼかし");
    EXPECT_EQ(define.getDefaultSettingPath(), (defaults() / "ぼかし.effect").string());
    auto instance = define.createEffect();
    auto& blur = static_cast<BlurEffect&>(*instance);
    blur.range.fromString("25");
    blur.disable = true;

    define.loadDefaultSetting();
    EXPECT_TRUE(define.defaultLoaded);
    define.saveDefaultSetting(blur);
    EXPECT_FALSE(define.defaultLoaded);
    EXPECT_EQ(TestSupport::readFile(defaults() / "ぼかし.effect"),
              "[Effect.0]\r\neffect.name=ぼかし\r\neffect.disable=1\r\n範囲=25\r\n縦横比=0.0\r\nサイズ固定=0\r\n");

    auto prototype = define.loadDefaultSetting();
    // The same prototype object is refilled, not replaced, so a handle taken earlier sees later
    // loads and resets.
    EXPECT_EQ(prototype, define.prototype);
    EXPECT_EQ(static_cast<BlurEffect&>(*prototype).range.values, std::vector<int>{25});
    EXPECT_TRUE(prototype->disable);

    // Only read once: a changed file is not looked at again until the next save.
    TestSupport::writeFile(defaults() / "ぼかし.effect", "[Effect.0]\r\n範囲=99\r\n");
    define.loadDefaultSetting();
    EXPECT_EQ(static_cast<BlurEffect&>(*prototype).range.values, std::vector<int>{25});

    // Resetting deletes the file and restores the built-in 5 in the prototype at once, with no
    // further load.
    define.resetDefaultSetting(blur);
    EXPECT_FALSE(std::filesystem::exists(defaults() / "ぼかし.effect"));
    EXPECT_EQ(static_cast<BlurEffect&>(*prototype).range.values, std::vector<int>{5});
}

TEST_F(DefaultSettings, AnotherDefinitionsEffectIsNeitherSavedNorReset) {
    auto& define = service->findEffect("ぼかし");
    BlurEffect stranger; // every instance of the class carries the definition's name pointer
    RegistryTest::NamedEffect other("ぼかし2", 3, 1);
    // Saving an effect of another definition does nothing and throws nothing; its values would not
    // fit this definition's file.
    define.saveDefaultSetting(other);
    EXPECT_FALSE(std::filesystem::exists(defaults() / "ぼかし.effect"));
    EXPECT_TRUE(define.isDefineOf(stranger)); // same name pointer: an instance of the definition
    EXPECT_FALSE(define.isDefineOf(other));
}

TEST_F(DefaultSettings, AMissingFileLeavesThePrototypeAsBuilt) {
    auto& define = service->findEffect("ぼかし");
    auto prototype = define.loadDefaultSetting();
    EXPECT_EQ(static_cast<BlurEffect&>(*prototype).range.values, std::vector<int>{5});
    // A missing file counts as loaded, so the disk is not asked again for each new effect.
    EXPECT_TRUE(define.defaultLoaded);
}

} // namespace
