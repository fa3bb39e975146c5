// Masks that name a scene keep it through a project file, also while another project is open.
#include "effect/effect_item_figure.h"
#include "model/mask_scene_source.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

// The scene source calls back into the fixture and reads `open` on each call, so a test switches
// projects by assigning that pointer.
class MaskScenes : public BuiltinTest::Registry {
protected:
    void SetUp() override {
        // The base comes first: the registry below is built on the `service` it provides.
        BuiltinTest::Registry::SetUp();
        registry = std::make_unique<Edit::ServiceEffectRegistry>(*service);
        Edit::EffectRegistry::setCurrent(registry.get());
        Effect::setMaskSceneSource(Edit::makeMaskSceneSource([this] { return open; }));
    }
    void TearDown() override {
        // The source captures this fixture and the current registry is a plain pointer, so both
        // are cleared before the registry goes away.
        Effect::setMaskSceneSource({});
        Edit::EffectRegistry::setCurrent(nullptr);
        registry.reset();
        BuiltinTest::Registry::TearDown();
    }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    const Edit::Project* open = nullptr; // the project the editor has open
    std::unique_ptr<Edit::ServiceEffectRegistry> registry;
    TestSupport::TempDir folder;
};

TEST_F(MaskScenes, AMaskKeepsTheSceneOfItsOwnFile) {
    Edit::Project project;
    open = &project;
    project.getScene(1)->name = "Sky";
    auto object = project.getScene(0)->addObject(0, 0, 9);
    object->setEffectByDefine(registry->findEffect("画像ファイル"));
    auto& mask = object->addEffectByName("マスク");
    Effect::EffectItemMaskSelect* item = nullptr;
    for (auto* candidate : mask->items)
        if (auto* found = dynamic_cast<Effect::EffectItemMaskSelect*>(candidate)) item = found;
    ASSERT_NE(item, nullptr);
    item->fromString("Sky");
    // The name is resolved in the open project, where scene 1 was renamed to Sky just above.
    EXPECT_EQ(item->scene, 1);
    project.getScene(0)->flushLayers();
    project.saveProjectFile(path("a.lmp2"));
    const std::string written = TestSupport::readFile(path("a.lmp2"));
    ASSERT_NE(written.find("\r\nマスクの種類=Sky\r\n"), std::string::npos) << written;

    // Read while another project, without a scene "Sky", is open; then it becomes the open one.
    Edit::Project other;
    open = &other;
    Edit::Project loaded;
    loaded.loadProjectFile(path("a.lmp2"));
    // From here on names are looked up in the loaded project, which does have a scene Sky. The
    // second file must equal the first byte for byte, so reading under the other project must not
    // have lost the name.
    open = &loaded;
    loaded.saveProjectFile(path("b.lmp2"));
    EXPECT_EQ(TestSupport::readFile(path("b.lmp2")), written);
}

} // namespace
