#pragma once
// Test doubles of effects with the real names, roles and media, recording the calls the render
// operations make; one GPU service for the images they pass; small scenes built layer by layer.
#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "foundation/ini_file.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/control_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RenderTest {

// Creates the GPU service on first use; it lives until the program ends.
void useGpu();
// The same for the shared shaders and draw states, which painting effects and clip groups use.
void useDrawResources();
Effect::ImageHandle makeImage(std::uint32_t width = 4, std::uint32_t height = 4);

// The section's thread and the object thread both record: adds are serialised. Read calls once
// the render has been waited for.
struct CallLog {
    std::vector<std::string> calls;
    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::mutex mutex;
};

class TestEffect : public Effect::EffectBase {
public:
    // The header's own types, whatever form the role and media constants take.
    using RoleValue = decltype(Effect::EffectBase::role);
    using MediaValue = decltype(Effect::EffectBase::media);

    TestEffect(const char* effectName, RoleValue effectRole, MediaValue effectMedia, std::string tag, CallLog* log);

    Effect::ImageHandle inputVideo(Effect::EffectContext& context) override;
    Effect::EffectItemInteger& getLayerRange() override { return layerRange; }
    Effect::ImageHandle filterVideo(Effect::EffectContext& context, Effect::ImageHandle image) override;
    void prefetchVideo(Effect::EffectContext& context) override;
    void controlVideo(Effect::EffectContext& context) override;
    void publishAnchors(Effect::EffectContext& context, int width, int height) override;
    void outputVideo(Effect::EffectContext& context, Media::RenderBuffer& target,
                     Media::ResourceBuffer& image) override;
    Effect::ObjectTransformContext getOutputView(Effect::EffectContext& context) override;

    std::string tag;
    CallLog* log;
    bool dropsImage = false; // filterVideo returns no image
    bool setsAnchorsDone = false; // filterVideo sets the context's anchors-added flag
    Effect::ObjectTransformContext outputView; // what getOutputView answers
    bool outputViewFromContext = false; // getOutputView answers the context's placement
    bool givesImage = true; // inputVideo gives an image
    bool throwsInPrefetch = false; // prefetchVideo raises
    int rewriteFrame = -1; // prefetchVideo sets the context's frame and time
    std::function<void(Effect::EffectContext&)> onInput; // runs in inputVideo
    Effect::EffectItemLayerRange layerRange{&items, Effect::ItemType::LayerRange, "対象レイヤー数"};

private:
    // The call with the layer of the context's current object, so tests see the context switch.
    void record(const char* call, const Effect::EffectContextCommon& context);
};

class TestGroupControl : public TestEffect, public Render::GroupControlState {
public:
    TestGroupControl(std::string tag, CallLog* log);
};

class TestCameraControl : public TestEffect, public Render::CameraControlState {
public:
    TestCameraControl(std::string tag, CallLog* log);
};

// Effect makers with the names, roles and media of the built-in effects they stand for.
std::shared_ptr<TestEffect> source(const std::string& tag,
                                   CallLog* log); // "図形"
std::shared_ptr<TestEffect> output(const std::string& tag,
                                   CallLog* log); // "標準描画"
std::shared_ptr<TestEffect> filter(const std::string& tag,
                                   CallLog* log); // "ぼかし"
std::shared_ptr<TestEffect> audioFilter(const std::string& tag,
                                        CallLog* log); // "音量調整"
std::shared_ptr<TestEffect> cameraEffect(const std::string& tag,
                                         CallLog* log); // "環境光(カメラ制御)"
std::shared_ptr<TestGroupControl> groupControl(const std::string& tag, CallLog* log);
std::shared_ptr<TestEffect> timeControl(const std::string& tag, CallLog* log); // "時間制御(オブジェクト)"
std::shared_ptr<TestEffect> basicOutput(const std::string& tag, CallLog* log); // "基本出力"

// A scene whose objects are placed by layer and chain; flushLayers runs after each placement.
class SceneBuilder {
public:
    SceneBuilder();
    std::shared_ptr<Edit::Object> add(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> chain, int start = 0,
                                      int end = 99);
    Edit::Scene scene{0, 0};
};

// The owner of the project lock, answering the test's scene as the current one.
class TestSections : public Edit::SectionOwner {
public:
    explicit TestSections(Edit::Scene& scene) : SectionOwner(nullptr, nullptr), scene_(scene) {}
    std::shared_ptr<Edit::Scene> getCurrentScene() const override {
        return std::shared_ptr<Edit::Scene>(std::shared_ptr<void>(), &scene_);
    }

private:
    Edit::Scene& scene_;
};

// The configuration documents that a video worker reads once: a temporary image cache limit and
// the clipping objects' preview colour ff00ff80.
struct WorkerDocuments {
    WorkerDocuments();
    System::IniFile systemDocument, style;
};

// Installs the section look-up that the context's object switches use, for one test.
class RenderTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CallLog log;
    SceneBuilder built;
};

} // namespace RenderTest
