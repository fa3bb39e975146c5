// A frame whose leading objects all draw from kept images (a background that clears the frame, a
// still drawn flat through a standard output) starts as a copy of the frame those same draws left
// on an earlier frame. Every frame must match, byte for byte, the frame a fresh worker renders
// from nothing, whatever follows the leading draws, comes between them, or changes between frames.
#include "effects/image_sources.h"
#include "effects/standard_outputs.h"
#include "effects/text_input.h"
#include "media/image_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "render/steady_images.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using RenderStageTest::sameBytes;

// The helpers each return the effects of one object, source first and standard output last. The
// cases reach into these lists by index: in a still, 0 is the figure, 1 the blur and 2 the output.
class KeptCompositeRender : public FilterTest::SceneGpuFilter {
protected:
    // Sets items by name from their text form. A name that matches no item changes nothing and
    // gives no error, so a misspelt one would leave the default in place.
    std::shared_ptr<EffectBase> output(const std::vector<std::pair<const char*, const char*>>& items = {}) {
        auto effect = create<EffectBase>("標準描画");
        for (const auto& [name, value] : items)
            for (auto* item : effect->items)
                if (item->name == std::string(name)) item->fromString(value);
        return effect;
    }
    // The background figure: the frame is cleared to its colour.
    std::vector<std::shared_ptr<EffectBase>> background(std::uint8_t red = 0x20) {
        auto figure = create<FigureLoad>("図形");
        figure->figure.fromString("背景");
        figure->color.red = red;
        figure->color.green = 0x30;
        figure->color.blue = 0x40;
        return {figure, output()};
    }
    // A blurred circle drawn reduced, from the colours its draw samples.
    std::vector<std::shared_ptr<EffectBase>> still(const std::vector<std::pair<const char*, const char*>>& items = {
                                                       {"拡大率", "62.00"}, {"X", "-5.25"}}) {
        auto figure = create<FigureLoad>("図形");
        figure->figure.fromString("円");
        set(*figure, "サイズ", 40);
        figure->color.red = 0xe0;
        figure->color.green = 0xc0;
        figure->color.blue = 0x40;
        auto blur = create<EffectBase>("ぼかし");
        set(*blur, "範囲", 3);
        // The given items replace the default ones as a whole, so a caller that passes only X gets
        // a still at full size.
        return {figure, blur, output(items)};
    }
    // A text drawn one sample a pixel.
    std::vector<std::shared_ptr<EffectBase>> title() {
        auto text = create<TextInput>("テキスト");
        text->text.text = "Ab";
        text->size.fromString("18.00");
        return {text, output({{"Y", "12.00"}, {"透明度", "20.00"}})};
    }
    // X runs in a straight line from -20 to 20, so the draw differs from frame to frame while the
    // blurred circle itself stays the same.
    std::vector<std::shared_ptr<EffectBase>> moving() { return still({{"X", "-20.00,20.00,直線移動,0"}}); }

    // The frame as a worker with nothing kept renders it.
    PaintTest::Frame fresh(RenderStageTest::Stage& stage, int number) {
        // Built anew on each call from the stage's own sections, so it sees every edit made so far
        // but holds no image or composite from an earlier frame.
        Render::RenderVideoWorker worker(stage.sections, stage.mainIni, stage.systemDocument, stage.style,
                                         Render::RenderWorkerBase::Seams{{}, [](std::exception_ptr) {}});
        return PaintTest::renderFrame(worker, Render::RenderTaskType::Output, number);
    }
};

TEST_F(KeptCompositeRender, EveryFrameMatchesAFreshRender) {
    using Stage = RenderStageTest::Stage;
    // One scene, an optional edit between its frames, and whether the worker ends with a kept
    // composite.
    struct Case {
        const char* name;
        std::function<void(Stage&)> build;
        // Between frames: the frame about to be rendered.
        std::function<void(Stage&, int)> change;
        bool composite; // a composite is kept by the end
    };
    const auto none = [](Stage&, int) {};
    // Looks on the layer at frame 0, so it finds objects that are there from the first frame; the
    // one that enters at frame 2 is not looked up this way.
    const auto objectAt = [](Stage& stage, int layer) {
        return stage.scene.findLayerObject(layer, 0, EffectMedia::Video);
    };
    const auto setItem = [](EffectBase& effect, const char* name, const char* value) {
        for (auto* item : effect.items)
            if (item->name == std::string(name)) item->fromString(value);
    };
    const Case cases[] = {
        {"all steady",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
             s.add(2, title());
         },
         none, true},
        {"a steady start, then a moving object",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
             // The moving object comes last, so the two draws before it are the same on every
             // frame and can be kept.
             s.add(2, moving());
         },
         none, true},
        {"a moving object first",
         [&](Stage& s) {
             // The first draw already changes with the frame, so no steady draws lead and no
             // composite is expected, although the two objects above are steady.
             s.add(0, moving());
             s.add(1, still());
             s.add(2, title());
         },
         none, false},
        {"an object enters and leaves",
         [&](Stage& s) {
             s.add(0, background());
             // The object sits in the middle and is present for part of the six frames, so the
             // leading draws change when it enters and again when it leaves.
             s.add(1, still(), 2, 3);
             s.add(2, title());
         },
         none, true},
        {"the still's opacity is edited",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
         },
         [&](Stage& s, int frame) {
             // Index 2 is the output, so only the way the image is drawn changes. Reusing the
             // composite of frames 0 to 2 would show the old opacity from frame 3 on.
             if (frame == 3) setItem(*objectAt(s, 1)->effects[2], "透明度", "50.00");
         },
         true},
        {"the background's colour is edited",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
         },
         [&](Stage& s, int frame) {
             // The colour the frame is cleared to belongs to the composite as well, so this edit
             // has to make the kept one invalid too.
             if (frame == 3) dynamic_cast<FigureLoad&>(*objectAt(s, 0)->effects[0]).color.red = 0x90;
         },
         true},
        {"the blur is edited",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
         },
         [&](Stage& s, int frame) {
             // Index 1 is the blur. The output's items stay as they were, so the change shows only
             // in the image being drawn.
             if (frame == 3) set(*objectAt(s, 1)->effects[1], "範囲", 6);
         },
         true},
        {"the scene's size changes",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
         },
         [&](Stage& s, int frame) {
             if (frame == 3) {
                 // The frame goes from 64 x 48 to 80 x 40, wider but lower, so a composite of the
                 // old size does not fit the new frame.
                 s.scene.width = 80;
                 s.scene.height = 40;
             }
         },
         true},
        {"a group control among them",
         [&](Stage& s) {
             s.add(0, background());
             // The group control stands between the background and the still. No composite is
             // expected here, even though every object in the scene is steady.
             s.add(1, {create<EffectBase>("グループ制御")});
             s.add(2, still());
             s.add(3, title());
         },
         none, false},
        {"a time control among them",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, {create<EffectBase>("時間制御(オブジェクト)")});
             objectAt(s, 1)->hasLayerRange = true; // every layer below
             s.add(2, still());
         },
         none, false},
        {"a clipping object among them",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
             s.add(2, still({{"拡大率", "80.00"}, {"X", "9.00"}}));
             // Clipping ties this object to what lies below it, yet a composite is still expected
             // by the end.
             objectAt(s, 2)->clipping = true;
             s.add(3, title());
         },
         none, true},
        {"a filter object after them",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
             auto blur = create<EffectBase>("ぼかし");
             set(*blur, "範囲", 5);
             // An object made of a blur alone, with no source and no output of its own. No
             // composite is expected, although two steady draws come before it.
             s.add(2, {blur});
             s.add(3, title());
         },
         none, false},
        {"the frame so far as the next object's source",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
             // This object reads the frame drawn so far, so a frame that starts as a copy must
             // hold the same pixels at this point as one drawn step by step.
             s.add(2, {create<EffectBase>("フレームバッファ"), output({{"拡大率", "50.00"}, {"X", "12.00"}})});
         },
         none, true},
        {"the object before as the next object's source",
         [&](Stage& s) {
             s.add(0, background());
             s.add(1, still());
             // The source here is the image of the object before, not the frame. It must be
             // available even when that object's own draw is covered by the copied composite.
             s.add(2, {create<EffectBase>("直前オブジェクト"), output({{"X", "20.00"}, {"Y", "-7.00"}})});
         },
         none, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stage for each case, so nothing kept in one case can help or spoil the next.
        Stage stage(64, 48);
        c.build(stage);
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(frame);
            // The edit comes before both renders, so the kept worker and the fresh one draw the
            // same scene.
            c.change(stage, frame);
            // The stage's worker goes through all six frames in turn, which gives it the chance to
            // reuse what earlier frames left.
            const auto kept = stage.render(frame);
            const auto ran = fresh(stage, frame);
            ASSERT_TRUE(kept.image && ran.image);
            EXPECT_TRUE(sameBytes(*kept.image, *ran.image));
        }
        // Matching bytes alone would also pass if nothing were ever kept, so the count shows
        // whether keeping took place. After an edit it must still be 1: the outdated composite
        // does not stay beside the new one.
        EXPECT_EQ(stage.worker->steadyImages().keptCompositeCount(), c.composite ? 1u : 0u);
    }
}

// A sub-render of a scene keeps its own composite beside the normal render's: renders of the two
// kinds in turn, with the sub-render stopping at a lower layer, each match a fresh render.
TEST_F(KeptCompositeRender, ASubRenderBesideANormalRenderOfTheSameScene) {
    RenderStageTest::Stage stage(64, 48);
    stage.add(0, background());
    stage.add(1, still());
    stage.add(2, title());
    // The worker is made before the first render so that the reference below, the normal renders
    // and the sub-renders all use the same one.
    stage.newWorker();
    auto& worker = *stage.worker;
    // Renders the scene as a task on the worker's coordinating thread. The last two arguments
    // limit it to layers 0 to 1, so the title on layer 2 is left out.
    const auto subRender = [&](Render::RenderVideoWorker& on, int frame) {
        std::shared_ptr<Render::RenderVideoWorker::RenderingBuffer> buffer;
        on.coordinatingThread().addTask(3, [&] {
            Render::ObjectTasksDone done(on.objectThread());
            buffer = on.renderSceneFrame(&stage.scene, frame, 0, 1);
        });
        // The task writes to buffer by reference, so it has to finish before buffer is read or
        // goes out of scope.
        on.coordinatingThread().waitTasks();
        return buffer ? PaintTest::readFrame(*buffer) : nullptr;
    };
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        const auto whole = stage.render(frame);
        const auto part = subRender(worker, frame);
        Render::RenderVideoWorker again(stage.sections, stage.mainIni, stage.systemDocument, stage.style,
                                        Render::RenderWorkerBase::Seams{{}, [](std::exception_ptr) {}});
        // The order is the reverse of the one above, so the fresh sub-render runs on a worker that
        // has rendered nothing yet.
        const auto freshPart = subRender(again, frame);
        const auto freshWhole = PaintTest::renderFrame(again, Render::RenderTaskType::Output, frame);
        ASSERT_TRUE(whole.image && part && freshPart && freshWhole.image);
        EXPECT_TRUE(sameBytes(*whole.image, *freshWhole.image));
        EXPECT_TRUE(sameBytes(*part, *freshPart));
        // Guards the test itself: if both kinds gave the same picture, a mix-up of their
        // composites would go unnoticed.
        EXPECT_FALSE(sameBytes(*whole.image, *part)); // the title is in the normal render only
    }
    // One composite for each kind of render after four frames of both: neither replaces the other,
    // and later frames add no more.
    EXPECT_EQ(worker.steadyImages().keptCompositeCount(), 2u);
}

} // namespace
