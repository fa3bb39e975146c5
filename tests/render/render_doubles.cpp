/*
 * Provides effects that log their calls instead of painting, and the scene, documents and GPU
 * set-up that render tests share. Each effect method adds a line with the effect's tag to a common
 * log, so a test can compare the order of calls across several objects. Public switches on an
 * effect make it throw, drop its image or change the context, after the line is logged. The small
 * factory functions pick name, role, media and kind, and the scene builder puts such chains on
 * layers.
 */
#include "tests/render/render_doubles.h"

#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "render/section_time.h"

#include <stdexcept>

namespace RenderTest {

// The static makes acquire run once per process, however many tests or images ask for the GPU,
// while start is called every time.
void useGpu() {
    static Media::Direct3DService& service = Media::Direct3DService::acquire();
    service.start(); // the driver's start-up lines come before any test's captured log
}

void useDrawResources() {
    useGpu();
    static Media::DrawResources& resources = Media::DrawResources::acquire();
    (void)resources;
}

// Starts the GPU itself, so an effect can make an image without set-up in the test. The pixels are
// not filled here.
Effect::ImageHandle makeImage(std::uint32_t width, std::uint32_t height) {
    useGpu();
    return std::make_unique<Media::ResourceBuffer>(width, height);
}

// Kind is left alone here; a derived constructor or factory sets it where it matters. A null log
// is allowed and turns recording off.
TestEffect::TestEffect(const char* effectName, RoleValue effectRole, MediaValue effectMedia, std::string tag,
                       CallLog* log)
    : tag(std::move(tag)), log(log) {
    name = effectName;
    role = effectRole;
    media = effectMedia;
}

// Gives lines such as "filter a@3" for tag a on layer 3, or "filter a@-" when the context has no
// object.
void TestEffect::record(const char* call, const Effect::EffectContextCommon& context) {
    if (log)
        log->add(std::string(call) + " " + tag + "@" + (context.object ? std::to_string(context.object->layer) : "-"));
}

// The anchors flag is set even when the image is dropped, so the two switches can be combined.
// Otherwise the same image is handed on unchanged.
Effect::ImageHandle TestEffect::filterVideo(Effect::EffectContext& context, Effect::ImageHandle image) {
    record("filter", context);
    if (setsAnchorsDone) context.anchorsDone = true;
    if (dropsImage) return nullptr;
    return image;
}

// Throwing comes before the rewrite, so a failing prefetch leaves the context as it was. A
// negative rewriteFrame means no rewrite, since 0 is a valid frame.
void TestEffect::prefetchVideo(Effect::EffectContext& context) {
    record("prefetch", context);
    if (throwsInPrefetch) throw std::runtime_error("prefetch failed: " + tag);
    if (rewriteFrame >= 0) {
        context.frame = rewriteFrame;
        // Time gets the frame number itself, not seconds, so a test can recognise it: 7 gives
        // frame 7 and time 7.
        context.time = rewriteFrame;
    }
}

Effect::ImageHandle TestEffect::inputVideo(Effect::EffectContext& context) {
    // Which frame, group control and camera control the object task sees.
    const auto layerOf = [](const std::shared_ptr<Edit::Object>& object) {
        return object ? std::to_string(object->layer) : std::string("-");
    };
    // Logs the frame in place of the object's layer, for example "input a#5 g2 c-" for frame 5
    // under a group control on layer 2 and no camera.
    if (log)
        log->add("input " + tag + "#" + std::to_string(context.frame) + " g" + layerOf(context.transform.groupControl) +
                 " c" + layerOf(context.transform.cameraControl));
    // Runs after the line is logged and before the image exists, and may change the context or
    // throw.
    if (onInput) onInput(context);
    return givesImage ? makeImage() : nullptr;
}

void TestEffect::controlVideo(Effect::EffectContext& context) { record("control", context); }

void TestEffect::publishAnchors(Effect::EffectContext& context, int, int) { record("anchors", context); }

void TestEffect::outputVideo(Effect::EffectContext& context, Media::RenderBuffer&, Media::ResourceBuffer&) {
    record("output", context);
}

// Returns either the view the renderer passed in or one fixed by the test.
Effect::ObjectTransformContext TestEffect::getOutputView(Effect::EffectContext& context) {
    record("view", context);
    return outputViewFromContext ? context.transform : outputView;
}

TestGroupControl::TestGroupControl(std::string tag, CallLog* log)
    : TestEffect("グループ制御", Effect::EffectRole::Control, Effect::EffectMedia::Video, std::move(tag), log) {
    kind = Effect::EffectKind::GroupControl;
}

TestCameraControl::TestCameraControl(std::string tag, CallLog* log)
    : TestEffect("カメラ制御", Effect::EffectRole::Control, Effect::EffectMedia::Video, std::move(tag), log) {
    kind = Effect::EffectKind::CameraControl;
}

std::shared_ptr<TestEffect> source(const std::string& tag, CallLog* log) {
    return std::make_shared<TestEffect>("図形", Effect::EffectRole::Input, Effect::EffectMedia::Video, tag, log);
}

std::shared_ptr<TestEffect> output(const std::string& tag, CallLog* log) {
    return std::make_shared<TestEffect>("標準描画", Effect::EffectRole::Output, Effect::EffectMedia::Video, tag, log);
}

std::shared_ptr<TestEffect> filter(const std::string& tag, CallLog* log) {
    return std::make_shared<TestEffect>("ぼかし", Effect::EffectRole::Filter, Effect::EffectMedia::Video, tag, log);
}

std::shared_ptr<TestEffect> audioFilter(const std::string& tag, CallLog* log) {
    return std::make_shared<TestEffect>("音量調整", Effect::EffectRole::Filter, Effect::EffectMedia::Audio, tag, log);
}

// A filter by role; only its media sets it apart from the video and audio filters.
std::shared_ptr<TestEffect> cameraEffect(const std::string& tag, CallLog* log) {
    return std::make_shared<TestEffect>("環境光(カメラ制御)", Effect::EffectRole::Filter, Effect::EffectMedia::Camera,
                                        tag, log);
}

std::shared_ptr<TestEffect> timeControl(const std::string& tag, CallLog* log) {
    auto effect = std::make_shared<TestEffect>("時間制御(オブジェクト)", Effect::EffectRole::Control,
                                               Effect::EffectMedia::VideoAudio, tag, log);
    effect->kind = Effect::EffectKind::TimeControl;
    return effect;
}

// Shares role and media with the plain output; the kind and the name tell them apart.
std::shared_ptr<TestEffect> basicOutput(const std::string& tag, CallLog* log) {
    auto effect =
        std::make_shared<TestEffect>("基本出力", Effect::EffectRole::Output, Effect::EffectMedia::Video, tag, log);
    effect->kind = Effect::EffectKind::BasicOutput;
    return effect;
}

// Returns the derived type so that a test can set the group's world and view matrices.
std::shared_ptr<TestGroupControl> groupControl(const std::string& tag, CallLog* log) {
    return std::make_shared<TestGroupControl>(tag, log);
}

SceneBuilder::SceneBuilder() = default;

// The chain must not be empty, because its first effect is read to decide the layer range.
std::shared_ptr<Edit::Object> SceneBuilder::add(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> chain,
                                                int start, int end) {
    auto object = scene.addObject(layer, start, end);
    object->effects = std::move(chain);
    // The model marks the controls that govern following layers when it sets them.
    const auto& head = object->effects.front();
    // The partial filter has the control role too but governs no following layers, hence the
    // exception by name. The std::string makes this a comparison of text, not of pointers.
    object->hasLayerRange = head->role == Effect::EffectRole::Control && std::string(head->name) != "部分フィルタ";
    scene.flushLayers();
    return object;
}

WorkerDocuments::WorkerDocuments() {
    // Values are stored as text; this one is 64 * 1024 * 1024 in decimal digits.
    systemDocument.getOrCreateValue("Config", "TemporaryImageCacheSize").text = "67108864";
    style.getOrCreateValue("Color", "ClippingObjectMask").text = "ff00ff80";
}

void RenderTestBase::SetUp() {}

void RenderTestBase::TearDown() {}

} // namespace RenderTest
