/*
 * Checks the items that hold a choice between a listed figure, a scene or a file path. The fixture
 * installs a figure list and a scene source for the whole process, and each test then feeds texts
 * and paths to the items. A choice replaces the one before it: the fields of the unused kinds fall
 * back to -1 or to an empty path. Text that matches no kind leaves the item unchanged, while a
 * path with a line break raises.
 */
#include "effect/effect_environment.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"

#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Effect;

class FigureItems : public ::testing::Test {
protected:
    // The installed list is a pointer to the fixture's member, and the items look names up through
    // it, so both sources must be in place before a test builds its first item.
    void SetUp() override {
        for (auto [value, label] : {std::pair{0, "背景"}, {1, "円"}, {2, "四角形"}}) figures.add(value, label);
        setFigureChoiceList(&figures);
        // Three lookups: name to number, whether a number exists, and number to name. Scene 3 is
        // the one scene that exists, so "Scene 9" and number 7 serve as the missing ones.
        setMaskSceneSource({[](std::string_view name) -> std::optional<int> {
                                if (name == "Scene 3") return 3;
                                return std::nullopt;
                            },
                            [](int number) { return number == 3; },
                            [](int number) { return "Scene " + std::to_string(number); }});
    }
    void TearDown() override {
        // The list dies with the fixture, so the pointer to it must not stay installed for later
        // tests.
        setFigureChoiceList(nullptr);
        setMaskSceneSource({});
    }
    std::string figureFolder() const { return data.file("Figure"); }
    TestSupport::DataFolder data;
    EffectItemSelect::SharedList figures;
};

TEST_F(FigureItems, AFigureChoiceIsAFigureOrAFile) {
    EffectItemFigureSelect item(nullptr, "図形の種類", nullptr, ItemType::FigureSource);
    // Without a default name the item starts at 円, value 1, and not at the first entry of the
    // list.
    EXPECT_EQ(item.key, 1);
    EXPECT_EQ(item.toString(), "円");
    item.fromString("三日月"); // no figure and no ".": unchanged
    EXPECT_EQ(item.key, 1);
    // The "." is what marks an unlisted text as a path. The leading variable is expanded on
    // reading, so the item stores and writes the full path.
    item.fromString("%Figure%/a.svg");
    EXPECT_EQ(item.key, -1);
    EXPECT_EQ(item.toString(), figureFolder() + "/a.svg");
    EXPECT_EQ(item.getFilePath(), figureFolder() + "/a.svg");
    item.fromString("四角形");
    EXPECT_EQ(item.key, 2);
    EXPECT_TRUE(item.path.empty());
    item.fromOldString("0", "type", "図形", false);
    EXPECT_EQ(item.key, 0);
    item.fromOldString("9", "type", "図形", false); // not listed: the first figure
    EXPECT_EQ(item.key, 0);
    // An empty path does not count as a file choice, which would have set the key to -1.
    item.setFilePath("");
    EXPECT_EQ(item.key, 0);

    EffectItemFigureSelect named(nullptr, "図形", "四角形", ItemType::FigureScript);
    EXPECT_EQ(named.key, 2);
    // An unknown default name raises, whereas fromString() ignores an unknown name.
    EXPECT_THROW(EffectItemFigureSelect(nullptr, "図形", "無い図形", ItemType::FigureScript), std::out_of_range);
    auto clone = named.clone();
    // typeid compares the exact class, which dynamic_cast could not do: it would also accept a
    // derived class. The clone is the plain combo item and still equals its original.
    EXPECT_EQ(typeid(*clone), typeid(EffectItemComboFile));
    EXPECT_TRUE(clone->equals(named));
}

TEST_F(FigureItems, AMaskIsAFigureASceneOrAFile) {
    EffectItemMaskSelect mask(nullptr, "マスクの種類");
    EXPECT_EQ(mask.typeCode, ItemType::MaskSelect);
    EXPECT_EQ(mask.toString(), "円");
    mask.fromString("Scene 3");
    EXPECT_EQ(mask.scene, 3);
    EXPECT_EQ(mask.figure, -1);
    EXPECT_EQ(mask.toString(), "Scene 3");
    mask.fromString("Scene 9"); // no such scene, no "." and no "*": unchanged
    EXPECT_EQ(mask.scene, 3);
    // The "*" lets a text without "." through as a path, and it is kept as it stands.
    mask.fromString("*temporary");
    EXPECT_EQ(mask.path, "*temporary");
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.toString(), "*temporary");
    mask.fromString("背景");
    EXPECT_EQ(mask.figure, 0);
    EXPECT_TRUE(mask.path.empty());
    mask.selectScene(7); // not in the project: the first figure
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.figure, 0);
    mask.setFilePath("%Figure%/m.png");
    EXPECT_EQ(mask.toString(), figureFolder() + "/m.png");

    EffectItemCheck fit(nullptr, ItemType::Check, "シーンの長さを合わせる");
    mask.fitScene = &fit;
    auto clone = mask.clone();
    auto* copy = dynamic_cast<EffectItemMaskSelect*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone copies the pointer, not the check item behind it, so the check must outlive both
    // masks.
    EXPECT_EQ(copy->fitScene, &fit);
    EXPECT_TRUE(copy->equals(mask));
    EffectItemMaskSelect other(nullptr, "マスクの種類");
    EXPECT_FALSE(other.equals(mask));
    other.copyValue(mask);
    EXPECT_TRUE(other.equals(mask));
}

TEST_F(FigureItems, APathWithALineBreakIsRefusedByEveryItemThatHoldsAFile) {
    // No project file could store such a path, and one such item would make every save fail.
    EffectItemFile file(nullptr, ItemType::File, "ファイル");
    EffectItemFigureSelect figure(nullptr, "図形の種類", nullptr, ItemType::FigureSource);
    EffectItemMaskSelect mask(nullptr, "マスクの種類");
    struct Kind {
        EffectItem* item;
        const char* place; // of the text form; the setter's place ends in "setFilePath"
    } const kinds[] = {
        {&file, "Effect::EffectItemFile::setFilePath"},
        {&figure, "Effect::EffectItemComboFile::fromString"},
        {&mask, "Effect::EffectItemMaskSelect::fromString"},
    };
    // A break in the middle as LF and as CR, a CR LF at the end, and one at the very start.
    const char* paths[] = {"/tmp/a\nb.png", "/tmp/a\rb.png", "/tmp/a.png\r\n", "\n.png"};
    enum class Way { Text, Setter, OlderText };
    for (const auto& kind : kinds) {
        // A valid path goes in first, so the check after each refusal can tell "unchanged" from
        // "emptied".
        kind.item->fromString("/tmp/good.png");
        for (const char* path : paths) {
            for (Way way : {Way::Text, Way::Setter, Way::OlderText}) {
                std::string label = kind.item->name + " " + path + " way " + std::to_string(static_cast<int>(way));
                try {
                    // One of the three calls runs per pass. If it returns instead of raising,
                    // control reaches ADD_FAILURE.
                    if (way == Way::Text) kind.item->fromString(path);
                    if (way == Way::Setter) kind.item->setFilePath(path);
                    if (way == Way::OlderText) kind.item->fromOldString(path, "file", "図形", false);
                    ADD_FAILURE() << "no exception: " << label;
                } catch (const System::Exception& error) {
                    std::string text = error.what();
                    EXPECT_NE(text.find("file path contains a line break."), std::string::npos) << label;
                    // Only the setter reports its own place; an older text is expected to fail at
                    // the same place as a current one.
                    const char* place = way == Way::Setter ? "::setFilePath()" : kind.place;
                    EXPECT_NE(text.find(place), std::string::npos) << label;
                }
                EXPECT_EQ(kind.item->toString(), "/tmp/good.png") << label;
            }
        }
        // A line break elsewhere than in the path itself is no obstacle.
        kind.item->setFilePath("%Figure%/b.svg");
        // After all the refusals the item still takes a good path, and the setter expands the
        // variable as fromString() does.
        EXPECT_EQ(kind.item->toString(), figureFolder() + "/b.svg");
    }
}

} // namespace
