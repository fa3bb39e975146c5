// The effect half of the registry: registration numbers, refused registrations, look-ups, the
// menu lists, the output table and the source chosen for a dropped file.
#include "effect/effect_base.h"
#include "effect/effect_config.h"
#include "effect/effect_file_services.h"
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "effects/builtin_movements.h"
#include "effects/standard_outputs.h"
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "tests/effect/registry_handle.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace {

using namespace Effect;

// A registry of test effects: one per (name, role, media, menu kind, label).
class TestEffect : public EffectBase {
public:
    // The four numbers are cast to the enums without a range check, so callers must pass values
    // the enums define. createInstance hands name and label on as const char*, so the strings have
    // to outlive the effect, as the literals used here do.
    TestEffect(const char* effectName, std::uint8_t effectRole, std::uint8_t effectMedia, std::uint8_t kind,
               const char* folder) {
        name = effectName;
        role = static_cast<EffectRole>(effectRole);
        media = static_cast<EffectMedia>(effectMedia);
        menuKind = static_cast<EffectMedia>(kind);
        label = folder;
    }
    // Rebuilds the effect from its own fields, so the new instance carries the same definition as
    // the prototype. A subclass that doesn't override this yields a plain TestEffect.
    std::shared_ptr<EffectBase> createInstance() override {
        return std::make_shared<TestEffect>(name, static_cast<std::uint8_t>(role), static_cast<std::uint8_t>(media),
                                            static_cast<std::uint8_t>(menuKind), label);
    }
};

// Constructs normally and throws only when its common resources are created, so registration fails
// after the object already exists. The exception's text is expected in the message box.
class FailingResource : public TestEffect {
public:
    FailingResource() : TestEffect("壊れた効果", 3, 1, 1, "") {}
    void createCommonResource() override { throw std::runtime_error("shader refused"); }
};

class EffectRegistry : public BuiltinTest::Registry {
protected:
    // The set drops order and duplicates, so comparisons through it prove membership only. Tests
    // that care about order look at the vector itself.
    std::set<std::string> namesOf(const std::vector<EffectMenuDefine*>& list) {
        std::set<std::string> names;
        for (auto* define : list) names.insert(define->getName());
        return names;
    }
    // Walks effectMap directly instead of calling getEffectList, which gives an expected value
    // that doesn't depend on the filtering under test. Aliases live in aliasList and are not seen
    // here. The names are the map's keys, so they must agree with getName() for a comparison with
    // namesOf to hold.
    std::set<std::string> namesWhere(const std::function<bool(EffectDefine&)>& test) {
        std::set<std::string> names;
        for (auto& [name, define] : service->effectMap)
            if (test(define)) names.insert(name);
        return names;
    }
};

TEST_F(EffectRegistry, ADuplicateIsRefusedAndUsesUpItsNumber) {
    // The count is the number the next registration takes. With a count of 40, the refused
    // duplicate uses up 40 and the effect registered after it gets 41, which is before + 1.
    int before = service->registrationCount;
    EXPECT_EQ(service->registerEffect<VideoOutput>(), nullptr);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text,
              "Failed to register effect. [標準描画]\n\nDuplicate effects with the same key exist.");
    EXPECT_EQ(box->requests[0].icon, System::MessageBox::Icon::Error);
    // The first registration keeps the key.
    EXPECT_EQ(service->findEffect("標準描画").order, 16);
    EXPECT_EQ(service->registrationCount, before + 1);
    auto next = service->registerEffect<TestEffect>("新しい効果", 3, 1, 1, "");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(service->findEffect("新しい効果").order, before + 1);
}

TEST_F(EffectRegistry, AClassWhoseResourcesFailIsNotRegistered) {
    EXPECT_EQ(service->registerEffect<FailingResource>(), nullptr);
    ASSERT_EQ(box->requests.size(), 1u);
    // The brackets hold the class name here, not the effect's own name as for a duplicate.
    // Whatever precedes "FailingResource" is left open, so the text is checked in two pieces
    // around it.
    EXPECT_NE(box->requests[0].text.find("Failed to register effect. ["), std::string::npos);
    EXPECT_NE(box->requests[0].text.find("FailingResource]\n\nshader refused"), std::string::npos);
    // The map is asked directly because findEffect throws for a name it doesn't hold.
    EXPECT_FALSE(service->effectMap.contains("壊れた効果"));
    EXPECT_EQ(service->createEffect("壊れた効果"), nullptr);
}

TEST_F(EffectRegistry, EffectsAreCreatedByName) {
    auto effect = service->createEffect("標準描画");
    ASSERT_NE(effect, nullptr);
    auto& prototype = *service->findEffect("標準描画").prototype;
    // createEffect must return a separate object: changes to a created effect would otherwise
    // reach the prototype.
    EXPECT_NE(effect.get(), &prototype);
    EXPECT_EQ(effect->name, prototype.name); // same definition
    // The count follows the output's item list and has to change along with it.
    EXPECT_EQ(effect->items.size(), 13u);
    EXPECT_EQ(service->createEffect("存在しない効果"), nullptr);
    // The two look-ups fail differently: createEffect returns null, findEffect throws. The try
    // block is used because the message is examined as well, and it must contain the name asked
    // for.
    try {
        service->findEffect("存在しない効果");
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("not found effect."), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("存在しない効果"), std::string::npos);
    }
}

TEST_F(EffectRegistry, OlderNamesAreConvertedThroughTheEffectConfiguration) {
    TestSupport::TempDir dir;
    auto path = (dir.path() / "effect.conf").string();
    // Each entry reads old name=current name. The second one leads to a name that isn't registered
    // either, so its conversion succeeds but the look-up after it fails.
    TestSupport::writeFile(path, "[OldScript]\n古い描画=標準描画\n消えた効果=もっと消えた効果\n");
    System::IniFile document;
    document.loadFile(path);
    setEffectConfig(&document);
    // Addresses are compared, so the old name must lead to the very same definition and not to an
    // equal one.
    EXPECT_EQ(&service->findEffectByOldName("古い描画"), &service->findEffect("標準描画"));
    EXPECT_EQ(&service->findEffectByOldName("標準描画"), &service->findEffect("標準描画"));
    // A name without an entry comes back unchanged, which is also why a current name can be passed
    // to findEffectByOldName.
    EXPECT_EQ(service->convertOldEffectName("知らない名前"), "知らない名前");
    EXPECT_THROW(service->findEffectByOldName("消えた効果"), System::Exception);
    EXPECT_THROW(service->findEffectByOldName("知らない名前"), System::Exception);
    // The configuration was given the address of a local document, so it has to be cleared before
    // that document is destroyed.
    setEffectConfig(nullptr);
}

TEST_F(EffectRegistry, TheObjectMenuListsSourcesControlsAndStandAloneOutputs) {
    auto objectMenu = namesOf(service->getEffectList(EffectRole::ObjectMenu, EffectMedia::Any, EffectMedia::Any));
    auto expected = namesWhere([](EffectDefine& define) {
        return define.getRole() == EffectRole::Input || define.getRole() == EffectRole::Control;
    });
    // Added by name because the role test above covers only inputs and controls. 標準描画 stays out of
    // the menu, so being an output is not enough to be listed.
    expected.insert("パーティクル出力");
    EXPECT_EQ(objectMenu, expected);
    EXPECT_TRUE(objectMenu.contains("動画ファイル"));
    EXPECT_TRUE(objectMenu.contains("カメラ制御"));
    EXPECT_FALSE(objectMenu.contains("標準描画"));
    EXPECT_FALSE(objectMenu.contains("座標"));

    auto filterMenu = namesOf(service->getEffectList(EffectRole::FilterMenu, EffectMedia::Any, EffectMedia::Any));
    EXPECT_EQ(filterMenu, namesWhere([](EffectDefine& define) { return define.getRole() == EffectRole::Filter; }));

    // Sorted by order.
    auto list = service->getEffectList(EffectRole::Any, EffectMedia::Any, EffectMedia::Any);
    // With all three filters at Any, each registered effect appears once. The sizes agree only
    // while aliasList adds nothing, since aliases join these lists too.
    EXPECT_EQ(list.size(), service->effectMap.size());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto* a, auto* b) { return a->order < b->order; }));
}

TEST_F(EffectRegistry, MediaAndMenuKindFilters) {
    // Video filters: video and video-and-audio definitions, no audio and no camera ones.
    for (auto* define : service->getEffectList(EffectRole::Filter, EffectMedia::Video, EffectMedia::Any)) {
        EXPECT_EQ(define->getRole(), EffectRole::Filter);
        EXPECT_TRUE(define->getMediaKind() == EffectMedia::Video || define->getMediaKind() == EffectMedia::VideoAudio)
            << define->getName();
    }
    // The loop above also passes on an empty list, so a named filter shows that the list has
    // content.
    auto videoFilters = namesOf(service->getEffectList(EffectRole::Filter, EffectMedia::Video, EffectMedia::Any));
    EXPECT_TRUE(videoFilters.contains("座標"));
    EXPECT_FALSE(videoFilters.contains("並行光源(カメラ制御)"));
    // The video-and-audio filter takes video and audio definitions, but not camera ones.
    auto sources = namesOf(service->getEffectList(EffectRole::Input, EffectMedia::VideoAudio, EffectMedia::Any));
    EXPECT_TRUE(sources.contains("画像ファイル") && sources.contains("音声ファイル") && sources.contains("シーン"));
    auto allMedia = namesOf(service->getEffectList(EffectRole::Any, EffectMedia::VideoAudio, EffectMedia::Any));
    EXPECT_FALSE(allMedia.contains("並行光源(カメラ制御)"));
    // The camera filter takes camera definitions only.
    EXPECT_EQ(namesOf(service->getEffectList(EffectRole::Any, EffectMedia::Camera, EffectMedia::Any)),
              (std::set<std::string>{"並行光源(カメラ制御)", "環境光(カメラ制御)", "ライトブルーム(カメラ制御)"}));
    // Menu kind 4 adds the camera control, whose media is video; kind 5 the time control and the
    // scene change, with the video-and-audio kinds that pass every kind but the camera's.
    auto cameraMenu = namesOf(service->getEffectList(EffectRole::Any, EffectMedia::Any, EffectMedia::Camera));
    EXPECT_TRUE(cameraMenu.contains("カメラ制御"));
    // The three camera definitions listed above plus カメラ制御.
    EXPECT_EQ(cameraMenu.size(), 4u);
    auto controlMenu =
        namesOf(service->getEffectList(EffectRole::Any, EffectMedia::Any, EffectMedia::ReplaceableControl));
    EXPECT_EQ(controlMenu, namesWhere([](EffectDefine& define) {
                  return define.getMenuKind() == EffectMedia::ReplaceableControl ||
                         define.getMenuKind() == EffectMedia::VideoAudio;
              }));
    EXPECT_TRUE(controlMenu.contains("時間制御(オブジェクト)") && controlMenu.contains("シーンチェンジ"));
    EXPECT_FALSE(controlMenu.contains("カメラ制御"));
    EXPECT_FALSE(
        namesOf(service->getEffectList(EffectRole::Any, EffectMedia::Any, EffectMedia::Video)).contains("カメラ制御"));
}

TEST_F(EffectRegistry, AliasesJoinTheListsByTheirKind) {
    // Orders 500 and 501 lie behind the registered effects, so each alias must come last in its
    // menu. This holds only while registration numbers stay below 500.
    auto objectAlias = std::make_unique<AliasDefine>("人物", "object", AliasDefine::objectAlias, 500);
    objectAlias->media = EffectMedia::Video;
    objectAlias->menuKind = EffectMedia::Video;
    auto effectAlias = std::make_unique<AliasDefine>("光る縁", "effect", AliasDefine::effectAlias, 501);
    effectAlias->media = EffectMedia::Video;
    effectAlias->menuKind = EffectMedia::Video;
    // The local pointers are empty after the move, so media and menu kind have to be set before
    // it.
    service->aliasList.push_back(std::move(objectAlias));
    service->aliasList.push_back(std::move(effectAlias));
    auto objectMenu = service->getEffectList(EffectRole::ObjectMenu, EffectMedia::Any, EffectMedia::Any);
    EXPECT_EQ(objectMenu.back()->getName(), "人物");
    EXPECT_FALSE(namesOf(objectMenu).contains("光る縁"));
    auto filterMenu = service->getEffectList(EffectRole::FilterMenu, EffectMedia::Any, EffectMedia::Any);
    EXPECT_EQ(filterMenu.back()->getName(), "光る縁");
    EXPECT_FALSE(namesOf(filterMenu).contains("人物"));
    // The alias was given video as its media, so an audio filter drops it even though its kind
    // suits the filter menu.
    EXPECT_FALSE(namesOf(service->getEffectList(EffectRole::FilterMenu, EffectMedia::Audio, EffectMedia::Any))
                     .contains("光る縁"));
}

TEST_F(EffectRegistry, OutputEffectsBelongingToSources) {
    // Goes from the source's name to its definition and on to the output's definition. A misspelt
    // source name throws in findEffect.
    auto outputOf = [&](const char* source) { return service->getOutputEffect(service->findEffect(source)).getName(); };
    EXPECT_EQ(outputOf("動画ファイル"), "映像再生");
    EXPECT_EQ(outputOf("画像ファイル"), "標準描画");
    EXPECT_EQ(outputOf("音声ファイル"), "音声再生");
    EXPECT_EQ(outputOf("シーン"), "映像再生");
    EXPECT_EQ(outputOf("フレームバッファ"), "基本出力");
    // A sound source doesn't imply the sound output: the waveform is drawn, so it gets the same
    // output as an image.
    EXPECT_EQ(outputOf("音声波形表示"), "標準描画");
}

// Small registries built from test classes only, for the lists' rules.
class SmallRegistry : public ::testing::Test {
protected:
    // Every test must call this before it touches service. The movements take their numbers ahead
    // of the given effects, and an empty function leaves a registry without test effects.
    void build(const std::function<void(EffectService&)>& effects) {
        EffectService::Phases phases;
        phases.builtinMovements = &registerBuiltinMovements;
        phases.firstEffects = effects;
        service = RegistryTest::acquireRegistry(phases);
    }
    RegistryTest::RegistryHandle service;
};

// Registration gives a to d the orders 8 to 11, which would put "色" first. With a at 20 and d at
// 30 the sequence is c (10, "形"), the alias (15, "別名"), then a and d (both "色", listed once). The
// empty label of b produces no folder.
TEST_F(SmallRegistry, MenuFoldersAreListedOnceInMenuOrder) {
    build([](EffectService& registry) {
        registry.registerEffect<TestEffect>("a", 3, 1, 1, "色");
        registry.registerEffect<TestEffect>("b", 3, 1, 1, "");
        registry.registerEffect<TestEffect>("c", 3, 1, 1, "形");
        registry.registerEffect<TestEffect>("d", 3, 1, 1, "色");
    });
    // Stored menu orders move "色" behind the alias.
    service->findEffect("a").order = 20;
    service->findEffect("d").order = 30;
    auto alias = std::make_unique<AliasDefine>("e", "effect", AliasDefine::effectAlias, 15);
    alias->label = "別名";
    service->aliasList.push_back(std::move(alias));
    EXPECT_EQ(service->getAliasList(), (std::vector<std::string>{"形", "別名", "色"}));
}

TEST_F(SmallRegistry, TheRegistrationNumberIsSharedWithTheMovements) {
    build([](EffectService& registry) { registry.registerEffect<TestEffect>("a", 1, 1, 1, ""); });
    // Directly after the movement numbered 7, because effects and movements draw from one counter.
    // A further built-in movement would shift this number.
    EXPECT_EQ(service->findEffect("a").order, 8);
    EXPECT_EQ(service->findMovement("瞬間移動").order, 7);
    EXPECT_TRUE(service->initialized);
}

// The drawing and input services as far as the registry asks them.
class FakeFileServices : public EffectFileServices {
public:
    // Goes by the ending alone, so broken.svg counts as a figure here and is turned down only by
    // loadsAsSvgDocument.
    bool isSvgFile(std::string_view path) override { return path.ends_with(".svg"); }
    bool loadsAsSvgDocument(std::string_view path) override { return !path.ends_with("broken.svg"); }
    // The match is exact, without the dot and in lower case, so "/m/a.MP4" below counts only if
    // the registry lowers the case first.
    bool isMediaExtension(std::string_view extension) override { return extension == "mp4" || extension == "wav"; }
    // Logs each request before answering, so refused ones show up in opened too. A path without an
    // entry is refused, and so is a video request for an entry without video. Other kinds get the
    // entry as it stands.
    std::optional<MediaFileFacts> openMediaFile(std::string_view path, EffectMedia mediaKind) override {
        opened.emplace_back(path, static_cast<int>(mediaKind));
        auto found = media.find(std::string(path));
        if (found == media.end() || (mediaKind == EffectMedia::Video && !found->second.hasVideo)) return std::nullopt;
        return found->second;
    }
    unsigned mediaChangeCounter() override { return 1; }
    std::map<std::string, MediaFileFacts> media;
    std::vector<std::pair<std::string, int>> opened;
};

TEST_F(SmallRegistry, TheSourceForADroppedFile) {
    build({});
    FakeFileServices files;
    files.media["/m/clip.mp4"] = {true, true, 300};
    files.media["/m/still.png"] = {true, false, 1};
    files.media["/m/voice.wav"] = {false, true, 0};
    files.media["/m/broken.svg"] = {true, false, 1};
    // The registry keeps using this local object until the pointer is cleared, which must happen
    // before the test ends.
    setEffectFileServices(&files);
    // The upper-case extension still matches, and the path has no entry in media, so the answer
    // comes from the extension alone.
    EXPECT_EQ(service->getEffectNameForFile("/m/NOTE.TXT"), "テキスト");
    EXPECT_EQ(service->getEffectNameForFile("/m/shape.svg"), "図形");
    EXPECT_EQ(service->getEffectNameForFile("/m/clip.mp4"), "動画ファイル");
    EXPECT_EQ(service->getEffectNameForFile("/m/still.png"), "画像ファイル");
    EXPECT_EQ(service->getEffectNameForFile("/m/voice.wav"), "音声ファイル");
    // A broken figure falls through to the input service.
    EXPECT_EQ(service->getEffectNameForFile("/m/broken.svg"), "画像ファイル");
    // With no entry in media, neither request can be met and no source is chosen.
    EXPECT_EQ(service->getEffectNameForFile("/m/unknown.xyz"), std::nullopt);
    // Video first, then audio.
    files.opened.clear();
    // The result was checked above; this call only fills the cleared log. The video request (1) is
    // refused because the entry has no video, so an audio request (2) follows.
    service->getEffectNameForFile("/m/voice.wav");
    EXPECT_EQ(files.opened, (std::vector<std::pair<std::string, int>>{{"/m/voice.wav", 1}, {"/m/voice.wav", 2}}));

    files.opened.clear();
    // Accepts more than plain text: figures and the media extensions count as well. The decision
    // rests on the path, so the log must still be empty afterwards.
    EXPECT_TRUE(service->isTextFile("/m/a.txt"));
    EXPECT_TRUE(service->isTextFile("/m/a.svg"));
    EXPECT_TRUE(service->isTextFile("/m/a.MP4"));
    EXPECT_FALSE(service->isTextFile("/m/a.png")); // the image table is not consulted
    EXPECT_TRUE(files.opened.empty());
    // Besides ending the use of the local object, this sets up the last two checks: without the
    // services a media file gets no source, while a text file still does.
    setEffectFileServices(nullptr);
    EXPECT_EQ(service->getEffectNameForFile("/m/clip.mp4"), std::nullopt);
    EXPECT_EQ(service->getEffectNameForFile("/m/a.txt"), "テキスト");
}

} // namespace
