// The camera control through the editor's own start-up: the objects after it are drawn through its
// view, and a preview frame carries its view button and camera anchor.
#include "effect/anchor_list.h"
#include "effects/camera_control.h"
#include "effects/camera_effects.h"
#include "effects/standard_outputs.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

namespace X = TestSupport::X;

// Adds nothing to the display fixture. Every test below declares its InProcessProgram as its first
// local, so the program is up before the edit service is fetched and is destroyed after the
// RenderInstance and everything else the test holds.
class ProgramCamera : public X::DisplayTest {};

// What one render left behind, copied to plain values so that a test can compare it after the
// frame is done.
struct Preview {
    std::shared_ptr<Media::ImageBuffer> image;
    std::vector<std::pair<int, int>> anchors; // kind, index
    // Runs parallel to cameraRelative: one entry in both for each CameraView anchor, in the order
    // of the list. Comparing the whole vector therefore also checks how many camera anchors there
    // were.
    std::vector<std::uint32_t> cameraFlags;
    std::vector<float> cameraRelative; // the relative flag each camera anchor carries
};

// The callback writes into the local preview by reference, so it has to run before
// PaintTest::renderFrame returns; the image is assigned from the result afterwards.
Preview renderFrame(Render::RenderVideoWorker& worker, Render::RenderTaskType type) {
    Preview preview;
    preview.image = PaintTest::renderFrame(worker, type, 0, [&](Anchor::AnchorList& anchors) {
                        for (const auto& item : anchors) {
                            preview.anchors.emplace_back(item.kind, item.index);
                            if (item.kind == Anchor::Kind::CameraView) {
                                preview.cameraFlags.push_back(item.flags);
                                // The tests below read 0 here while the camera tracks another
                                // layer and 1 while it looks along its own offset.
                                preview.cameraRelative.push_back(item.dragVectors[2][3]);
                            }
                        }
                    }).image;
    return preview;
}

// A preview frame without the ground grid, so that only the objects show.
Preview renderPreview(Render::RenderVideoWorker& worker) {
    // The setting is a plain int, so each concurrent access has to go through atomic_ref as well.
    // It is stored on every call and stays 0 afterwards, which is why the grid test calls
    // renderFrame directly.
    std::atomic_ref<int>(Render::RenderService::get().video.settings.cameraGrid).store(0);
    return renderFrame(worker, Render::RenderTaskType::Preview);
}

// Checks the projection by size and place: a block's scale is the viewing distance over its
// distance from the eye, 1024 / 1024 = 1 at first and 1024 / 2048 = 0.5 after the camera moves
// back.
TEST_F(ProgramCamera, ObjectsUnderTheDefaultCameraKeepTheirPlaceAndAWiderViewShrinksThem) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    std::shared_ptr<Effect::CameraControl> camera;
    {
        // The block scope ends the section object before rendering starts; the edits lie between
        // begin and end.
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        auto control = scene->createObject("カメラ制御", 0, 0, 59);
        ASSERT_TRUE(control);
        // A failed cast gives null, which the next assertion catches. The pointer is kept so that
        // the camera can be moved later without looking it up again.
        camera = std::dynamic_pointer_cast<Effect::CameraControl>(control->effects.front());
        ASSERT_TRUE(camera);
        auto output = std::make_shared<Effect::VideoOutput>();
        auto object = scene->addObject(1, 0, 59);
        object->effects = {std::make_shared<PaintTest::ColourSource>(8, 8, PaintTest::Rgba{1, 0, 0, 1}), output};
        output->x.setPointValue(10, 0);
        scene->flushLayers();
        // A focused camera, or a focused object under it, would draw the axis guides over the picture.
        scene->focusObject = nullptr;
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    // The centre of the frame is (32, 24), so the block covers x from 32 + 10 - 4 = 38 to 45 and y
    // from 20 to 27. The probes take two opposite corners and the pixels just past the left, right
    // and top edges.
    auto preview = renderPreview(render.renderService.video);
    // Eye 1024 in front, viewing distance 1024: an 8 x 8 block 10 pixels right of the centre.
    PaintTest::expectPixels({preview.image, 0},
                            {{38, 20, {1, 0, 0, 1}},
                             {45, 27, {1, 0, 0, 1}},
                             {37, 20, {0, 0, 0, 0}},
                             {46, 27, {0, 0, 0, 0}},
                             {41, 19, {0, 0, 0, 0}}},
                            "default camera");
    // Looks for the exact pair of kind and index, wherever it stands in the list; the order of the
    // anchors is not tested.
    const auto has = [&](int kind, int index) {
        return std::find(preview.anchors.begin(), preview.anchors.end(), std::make_pair(kind, index)) !=
               preview.anchors.end();
    };
    // The view button is a Handler anchor told apart from other handlers by its index.
    EXPECT_TRUE(has(Anchor::Kind::Handler, Anchor::cameraViewIndex));
    // The preview shows the object's first frame: the anchor stands for its first point.
    EXPECT_TRUE(has(Anchor::Kind::CameraView, 0));
    EXPECT_EQ(preview.cameraFlags, (std::vector<std::uint32_t>{0x40000000u}));

    // Twice as far back: half the size, half as far from the centre.
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        // Only z changes, so the difference between the two frames comes from the distance alone.
        camera->z.setPointValue(-2048, 0);
        edit.endUpdateSection(section);
    }
    preview = renderPreview(render.renderService.video);
    // At scale 0.5 the centre of the block moves from 42 to 32 + 5 = 37 and its side shrinks to 4,
    // giving x from 35 to 38 and y from 22 to 25.
    PaintTest::expectPixels({preview.image, 0},
                            {{35, 22, {1, 0, 0, 1}},
                             {38, 25, {1, 0, 0, 1}},
                             {34, 22, {0, 0, 0, 0}},
                             {39, 25, {0, 0, 0, 0}},
                             {36, 21, {0, 0, 0, 0}}},
                            "camera twice as far");
}

// A frame as floats, premultiplied RGBA per pixel.
struct FloatFrame {
    int width = 0, height = 0;
    std::vector<std::array<float, 4>> pixels;
    // Pixels are stored row by row. The index is not checked against the frame, so callers keep x
    // and y in range themselves.
    std::array<float, 4>& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

FloatFrame toFloats(const Media::ImageBuffer& image) {
    FloatFrame frame{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    frame.pixels.resize(static_cast<std::size_t>(frame.width * frame.height));
    for (int y = 0; y < frame.height; ++y) {
        // Each row is fetched through the image, so padding between rows would do no harm. The
        // cast requires four 16-bit half floats per pixel, a format that also carries values above
        // 1, which the bloom test depends on.
        const auto* row = reinterpret_cast<const std::uint16_t*>(image.row(static_cast<std::uint32_t>(y)));
        for (int x = 0; x < frame.width; ++x)
            for (int c = 0; c < 4; ++c)
                frame.at(x, y)[static_cast<std::size_t>(c)] = PaintTest::halfToFloat(row[x * 4 + c]);
    }
    return frame;
}

// The box sum of 2q + 1 texels along one axis, texels outside counting as 0.
FloatFrame boxSum(FloatFrame& in, int q, bool horizontal) {
    // The copy supplies the size only. Sums are read from the input and written to the copy, so no
    // pixel sees a neighbour that is already blurred.
    FloatFrame out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            std::array<float, 4> sum{};
            for (int i = -q; i <= q; ++i) {
                const int sx = horizontal ? x + i : x, sy = horizontal ? y : y + i;
                if (sx < 0 || sy < 0 || sx >= in.width || sy >= in.height) continue;
                for (std::size_t c = 0; c < 4; ++c) sum[c] += in.at(sx, sy)[c];
            }
            // The divisor stays 2q + 1 even where texels were skipped, so the result darkens
            // towards the border: with q = 1, the first pixel of a row of ones becomes 2/3.
            for (std::size_t c = 0; c < 4; ++c) out.at(x, y)[c] = sum[c] / static_cast<float>(2 * q + 1);
        }
    return out;
}

// The light bloom worked out on the CPU from the frame without it.
FloatFrame bloomReference(FloatFrame frame, int spread, float strength) {
    // Two images from here on: bright holds the extracted light and is blurred further and
    // further, while frame collects the additions.
    FloatFrame bright = frame;
    for (auto& p : bright.pixels) {
        // The weight is the luminance above 1, never negative. A grey of 2 gives 2 - 1 = 1, so its
        // colour becomes min(2 * 1, 1) = 1; plain white gives about 0 and adds nothing.
        const float w = std::max(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2] - 1, 0.0f);
        p = {std::min(p[0] * w, 1.0f), std::min(p[1] * w, 1.0f), std::min(p[2] * w, 1.0f), std::min(w, 1.0f)};
    }
    // One square blur, done as a pass across and a pass down. It replaces bright, so successive
    // calls accumulate; radius 0 leaves the image alone.
    const auto blur = [&](int q) {
        if (q == 0) return;
        auto across = boxSum(bright, q, true);
        bright = boxSum(across, q, false);
    };
    // With spread 32 and strength 1 each addition is scaled by 32 * 1 / 800 = 0.04.
    const float k = static_cast<float>(spread) * strength / 800;
    // The radii come from the effect itself, so the reference follows them if they change and
    // tests what is done with them.
    const auto radii = Effect::CameraLightBloom::additionRadii(spread);
    // The first radius is applied here and again in the loop, so the light is blurred twice before
    // its first addition.
    blur(radii[0]);
    for (int q : radii) {
        blur(q);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            auto& f = frame.pixels[i];
            const auto& a = bright.pixels[i];
            for (std::size_t c = 0; c < 3; ++c) f[c] += k * a[c];
            // Alpha is not simply added: the unscaled alpha of the light first reduces what is
            // there, then the scaled one is added. With k = 0.04, light alpha 0.5 and frame alpha
            // 1, the result is 0.02 + 0.5 = 0.52.
            f[3] = k * a[3] + (1 - a[3]) * f[3];
        }
    }
    return frame;
}

TEST_F(ProgramCamera, TheLightBloomSpreadsWhatIsBrighterThanWhite) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    std::shared_ptr<Effect::CameraLightBloom> bloom;
    std::shared_ptr<PaintTest::ColourSource> source;
    std::shared_ptr<Edit::Object> object;
    // Swaps the colour source at the front of the object's effects and leaves the output behind it
    // in place. It captures the object by reference, so it may be called only once the scene below
    // is built.
    const auto build = [&](PaintTest::Rgba colour) {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        object->effects.front() = std::make_shared<PaintTest::ColourSource>(4, 4, colour);
        edit.endUpdateSection(section);
    };
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 48;
        scene->height = 40;
        ASSERT_TRUE(scene->createObject("カメラ制御", 0, 0, 59));
        object = scene->addObject(1, 0, 59);
        object->effects = {std::make_shared<PaintTest::ColourSource>(4, 4, PaintTest::Rgba{2, 2, 2, 1}),
                           std::make_shared<Effect::VideoOutput>()};
        auto light = scene->createObject("ライトブルーム(カメラ制御)", 2, 0, 59);
        ASSERT_TRUE(light);
        bloom = std::dynamic_pointer_cast<Effect::CameraLightBloom>(light->effects.front());
        ASSERT_TRUE(bloom);
        bloom->spread.setPointValue(32, 0);
        // Strength 0 for the first render, which supplies the frame that the reference calculation
        // starts from.
        bloom->strength.setPointValue(0, 0);
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    Render::RenderInstance render;
    auto plain = toFloats(*renderPreview(render.renderService.video).image);
    // The index is the pixel (24, 20) in a frame 48 wide, inside the 4 x 4 block at the centre.
    // Were values clipped at 1, there would be nothing for the bloom to extract.
    EXPECT_NEAR(plain.pixels[static_cast<std::size_t>(20 * 48 + 24)][0], 2, 1e-3) << "the frame keeps values above 1";
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        bloom->strength.setPointValue(100, 0);
        edit.endUpdateSection(section);
    }
    auto bloomed = toFloats(*renderPreview(render.renderService.video).image);
    // The item's strength of 100 corresponds to the factor 1.0 here.
    auto expected = bloomReference(plain, 32, 1.0f);
    // The block covers rows 18 to 21, so row 10 is empty unless light has spread there. Without
    // this check, the comparison below could pass on two frames that both lack a glow.
    EXPECT_GT(bloomed.at(24, 10)[0], 0.001f) << "the glow reaches past the object";
    for (int y = 0; y < bloomed.height; ++y)
        for (int x = 0; x < bloomed.width; ++x)
            for (std::size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(bloomed.at(x, y)[c], expected.at(x, y)[c], 0.01) << x << "," << y << " channel " << c;

    // Nothing brighter than white: the frame stays as it was.
    build({1, 1, 1, 1});
    // The bloom is still at strength 100; only the colour of the source has changed.
    auto white = toFloats(*renderPreview(render.renderService.video).image);
    EXPECT_EQ(white.at(24, 10)[0], 0.0f);
    EXPECT_EQ(white.at(24, 20)[0], 1.0f);
}

TEST_F(ProgramCamera, TheGroundGridShowsInPreviewsOnlyAndAZeroStepDrawsNone) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 48;
        scene->height = 40;
        ASSERT_TRUE(scene->createObject("カメラ制御", 0, 0, 59));
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    Render::RenderInstance render;
    auto& settings = Render::RenderService::get().video.settings;
    // Set once and left on for all three renders, so the differences come from the task type and
    // the step.
    std::atomic_ref<int>(settings.cameraGrid).store(1);
    // The plane y = 0 seen edge on from the default eye: the rows either side of the centre.
    const auto gridAt = [&](Render::RenderTaskType type) {
        const auto frame = renderFrame(render.renderService.video, type);
        const auto* row = reinterpret_cast<const std::uint16_t*>(frame.image->row(19));
        // The alpha of pixel 5 in row 19, the row just above the middle of the 40. The scene has
        // no other drawn object, so any alpha there belongs to the grid.
        return PaintTest::halfToFloat(row[5 * 4 + 3]);
    };
    EXPECT_GT(gridAt(Render::RenderTaskType::Preview), 0.1f);
    EXPECT_EQ(gridAt(Render::RenderTaskType::Output), 0.0f);
    // The grid itself remains switched on; the step of 0 alone has to suppress it.
    std::atomic_ref<float>(settings.cameraGridStep).store(0);
    EXPECT_EQ(gridAt(Render::RenderTaskType::Preview), 0.0f);
}

// A scene of 64 x 48 whose layer 0 holds a camera control; objects are added by the test.
class CameraScene {
public:
    // Needs a running program, since it fetches the edit service and edits the current scene at
    // once.
    CameraScene() : edit(System::Service<Edit::EditService>::get()) {
        change([&](Edit::Scene& scene) {
            scene.width = 64;
            scene.height = 48;
            auto control = scene.createObject("カメラ制御", 0, 0, 59);
            camera = std::dynamic_pointer_cast<Effect::CameraControl>(control->effects.front());
            cameraObject = control;
        });
    }
    // Wraps an edit in its own update section and flushes the layers before closing it. The
    // callable runs before this returns, so it may capture the test's locals by reference.
    template <typename Change>
    void change(Change&& apply) {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        apply(*edit.getCurrentScene());
        edit.getCurrentScene()->flushLayers();
        edit.endUpdateSection(section);
    }
    // A block of the colour on the layer, placed by the standard output.
    std::shared_ptr<Effect::VideoOutput> addBlock(Edit::Scene& scene, int layer, int side, PaintTest::Rgba colour,
                                                  float x, float z = 0) {
        // Opens no update section, so it is called from within change. The returned output is the
        // one in the object's effect list, so values set on it later still reach the object.
        auto output = std::make_shared<Effect::VideoOutput>();
        auto object = scene.addObject(layer, 0, 59);
        const auto size = static_cast<std::uint32_t>(side);
        object->effects = {std::make_shared<PaintTest::ColourSource>(size, size, colour), output};
        output->x.setPointValue(x, 0);
        output->z.setPointValue(z, 0);
        return output;
    }

    Edit::EditService& edit;
    std::shared_ptr<Effect::CameraControl> camera;
    std::shared_ptr<Edit::Object> cameraObject;
};

// The expected pixels include alpha, so clear means nothing drawn, not black.
const PaintTest::Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, clear{0, 0, 0, 0};

TEST_F(ProgramCamera, TheCameraLooksAtTheObjectOnItsTargetLayerOrAlongItsOwnOffset) {
    TestSupport::InProcessProgram program;
    CameraScene scene;
    scene.change([&](Edit::Scene& s) {
        scene.addBlock(s, 1, 8, red, 0);
        scene.addBlock(s, 2, 4, green, 100);
        scene.camera->targetLayer.setPointValue(3, 0); // layer 2, counted from 1
    });
    Render::RenderInstance render;
    auto preview = renderPreview(render.renderService.video);
    // Looking at the green block from straight in front of the red one: green in the middle (a
    // little smaller, 1029 units away; its edge pixels are not quite covered), red about 100
    // pixels to the left, out of the frame.
    PaintTest::expectPixels({preview.image, 0}, {{31, 23, green}, {32, 24, green}, {29, 24, clear}, {20, 24, clear}},
                            "tracking layer 2");
    EXPECT_EQ(preview.cameraRelative, (std::vector<float>{0}));

    // Its own layer: the camera looks along its own offset, straight ahead.
    scene.change([&](Edit::Scene&) { scene.camera->targetLayer.setPointValue(1, 0); });
    preview = renderPreview(render.renderService.video);
    // Looking straight ahead, the red block is back at full size around the centre, x from 28 to
    // 35. The green one, 100 to the right, lies outside the 64 pixels.
    PaintTest::expectPixels({preview.image, 0}, {{28, 20, red}, {35, 27, red}, {27, 20, clear}, {36, 27, clear}},
                            "own layer");
    EXPECT_EQ(preview.cameraRelative, (std::vector<float>{1}));
}

TEST_F(ProgramCamera, TheLayerRangeEndsWhatTheCameraGovernsAndALockedLayerHasNoAnchors) {
    TestSupport::InProcessProgram program;
    CameraScene scene;
    scene.change([&](Edit::Scene& s) {
        scene.camera->z.setPointValue(-2048, 0);
        // Reaches one layer past the camera's own, so layer 1 is governed and layer 2 is not.
        scene.camera->layerRange.value = 1;
        scene.addBlock(s, 1, 8, red, -16);
        scene.addBlock(s, 2, 8, green, 16);
    });
    Render::RenderInstance render;
    // Red: centre 32 - 16 / 2 = 24, side 4, so x from 22 to 25. Green keeps its flat place: centre
    // 32 + 16 = 48, side 8, so x from 44 to 51.
    auto preview = renderPreview(render.renderService.video);
    // Twice as far, layer 1 shows at half size; layer 2 is out of reach and drawn flat.
    PaintTest::expectPixels({preview.image, 0},
                            {{22, 22, red}, {25, 25, red}, {26, 25, clear}, {44, 20, green}, {51, 27, green}},
                            "range 1");
    // A range of 0 sets no limit. Green now shrinks too: centre 32 + 16 / 2 = 40, x from 38 to 41,
    // and its former place at 44 is empty.
    scene.change([&](Edit::Scene&) { scene.camera->layerRange.value = 0; });
    preview = renderPreview(render.renderService.video);
    PaintTest::expectPixels({preview.image, 0}, {{38, 22, green}, {41, 25, green}, {42, 25, clear}, {44, 20, clear}},
                            "every following layer");

    // Reads preview by reference, so each call counts the anchors of the latest render. An anchor
    // counts by its kind or by the view button's index, which gives 2 for an unlocked camera.
    const auto cameraAnchors = [&] {
        return std::count_if(preview.anchors.begin(), preview.anchors.end(), [](const std::pair<int, int>& anchor) {
            return anchor.first == Anchor::Kind::CameraView || anchor.second == Anchor::cameraViewIndex;
        });
    };
    EXPECT_EQ(cameraAnchors(), 2);
    scene.change([&](Edit::Scene& s) { s.getLayerEntry(0).layer->lock = true; });
    preview = renderPreview(render.renderService.video);
    EXPECT_EQ(cameraAnchors(), 0);
    // A display-locked camera on an open layer has none either.
    scene.change([&](Edit::Scene& s) {
        // The layer is unlocked in the same edit, so that the display lock alone accounts for the
        // missing anchors.
        s.getLayerEntry(0).layer->lock = false;
        scene.camera->displayLock = true;
    });
    preview = renderPreview(render.renderService.video);
    EXPECT_EQ(cameraAnchors(), 0);
}

TEST_F(ProgramCamera, AnOpaqueObjectInFrontOfATranslucentOneShowsUnmixed) {
    TestSupport::InProcessProgram program;
    CameraScene scene;
    scene.change([&](Edit::Scene& s) {
        auto back = scene.addBlock(s, 1, 16, green, 0);
        // At 50 the block has alpha 0.5; in premultiplied form its green is 0.5 as well, as the
        // probes expect.
        back->transparency.setPointValue(50, 0);
        scene.addBlock(s, 2, 8, red, 0, -100);
    });
    Render::RenderInstance render;
    // Red is magnified by 1024 / 924, about 1.11, and reaches from about 27.6 to 36.4 across. The
    // probes at (25, 24) and (32, 17) lie outside it but within the green block, which covers x
    // from 24 to 39 and y from 16 to 31.
    const auto preview = renderPreview(render.renderService.video);
    // The red block stands 100 units nearer: about 8.9 pixels wide, over the half-transparent
    // green one, which shows at its alpha around it.
    PaintTest::expectPixels({preview.image, 0},
                            {{32, 24, red}, {29, 21, red}, {25, 24, {0, 0.5f, 0, 0.5f}}, {32, 17, {0, 0.5f, 0, 0.5f}}},
                            "depth");
}

} // namespace
