/*
 * Pins down what an effect gets from EffectBase when it overrides little or nothing: the media
 * operations raise an error that names them, while the other calls do nothing or return a neutral
 * answer. It then follows an item change into the edit event that reports it, and an object into
 * the context, which finds the object's section through the lookup held in the model facts. That
 * lookup counts its calls in a variable shared across the file, so a test that reads the count
 * must reset it first.
 */
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "effect/effect_environment.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "tests/effect/gpu_support.h"
#include "tests/effect/stub_types.h"
#include "tests/effect/test_facts.h"
#include "tests/foundation/setting_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Media {
// Completes the type with an empty class; no test here touches a member of it.
class WaveformBuffer {};
} // namespace Media

namespace {

using namespace Effect;

// An effect that overrides nothing but the header and the edit event.
class PlainEffect : public EffectBase {
public:
    // The header is set here and not by the caller, so a prototype and the instances it creates
    // carry the same values.
    PlainEffect() {
        name = effectName;
        role = EffectRole::Filter;
        media = EffectMedia::Video;
        menuKind = EffectMedia::Video;
        label = "ぼかし系";
    }
    // Builds a fresh object instead of copying this one, so the new effect has its own item list
    // and its own check item.
    std::shared_ptr<EffectBase> createInstance() override { return std::make_shared<PlainEffect>(); }
    // Keeps a copy of the event for the tests and leaves the answer to the base.
    bool editEvent(EditEvent& event) override {
        events.push_back(event);
        return EffectBase::editEvent(event);
    }

    // A single static string, so the name pointers of two instances compare equal.
    static constexpr const char* effectName = "ぼかし";
    // The item is handed the base's list, which exists by then because bases are constructed
    // before members; the tests expect one entry in it.
    EffectItemCheck item{&items, ItemType::Check, "check"};
    std::vector<EditEvent> events;
};

class BareEffect : public EffectBase {};

// The lambdas put off each call until the loop, where its exception can be caught. The operation
// string is spliced into the expected message, so it must spell the method's name exactly.
TEST(EffectBase, EveryOperationOfTheBaseThatCannotBePerformedIsNotImplemented) {
    BareEffect effect;
    EffectContext context;
    AudioEffectContext audio;
    EffectTest::gpu();
    Media::RenderBuffer target;
    Media::ResourceBuffer image(4, 4);
    Media::AudioBuffer mix, block;
    Anchor::AnchorEvent anchor;
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"inputVideo", [&] { effect.inputVideo(context); }},
        {"outputVideo", [&] { effect.outputVideo(context, target, image); }},
        {"getOutputView", [&] { effect.getOutputView(context); }},
        {"filterVideo", [&] { effect.filterVideo(context, std::make_unique<Media::ResourceBuffer>(4, 4)); }},
        {"inputAudio", [&] { effect.inputAudio(audio); }},
        {"outputAudio", [&] { effect.outputAudio(audio, mix, block); }},
        {"filterAudio", [&] { effect.filterAudio(audio, std::make_unique<Media::AudioBuffer>()); }},
        {"getLayerRange", [&] { effect.getLayerRange(); }},
        {"getWaveformPosition", [&] { effect.getWaveformPosition(context); }},
        {"anchorEvent", [&] { effect.anchorEvent(anchor); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call returns normally. The failure is not fatal, so the
            // remaining operations are still tried.
            ADD_FAILURE() << c.operation;
        } catch (const System::Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("not implement.\n\n[Place]\nEffect::EffectBase::") + c.operation + "()");
        }
    }
}

TEST(EffectBase, FilterTakesItsImageEvenWhenItFails) {
    BareEffect effect;
    EffectContext context;
    EffectTest::gpu();
    auto image = std::make_unique<Media::ResourceBuffer>(4, 4);
    // The pointer ends up empty only if the parameter takes ownership by value; had it been a mere
    // reference, the throw would have left the image with the caller.
    EXPECT_THROW(effect.filterVideo(context, std::move(image)), System::Exception);
    // The image went with the call and was released by it: the caller holds nothing to leak.
    EXPECT_FALSE(image);
}

// The calls without an expectation have only to return without throwing.
TEST(EffectBase, OtherOperationsAnswerTheirDefaults) {
    BareEffect effect;
    effect.name = "素材";
    EffectContext context;
    AudioEffectContext audio;
    effect.prefetchVideo(context);
    effect.publishAnchors(context, 0, 0);
    effect.controlVideo(context);
    effect.prefetchAudio(audio);
    effect.controlAudio(audio);
    effect.initDefault();
    effect.updateItemState();
    effect.createCommonResource();
    effect.shareResource(effect);
    EXPECT_EQ(effect.getDefaultInputEffect(), nullptr);
    EXPECT_EQ(effect.getDisplayName(), "素材");
    EXPECT_EQ(effect.getStreamInfo(0), 0);
    EXPECT_EQ(effect.getStreamInfo(1), 0);
    EXPECT_FALSE(effect.getWaveform());
    EditEvent event;
    event.kind = EditEventKind::StartChanged;
    event.detail = 12;
    EXPECT_FALSE(effect.editEvent(event));
    EXPECT_FALSE(effect.canOpenFile(nullptr, "/tmp/a.mp4"));
    EXPECT_FALSE(effect.createInstance());
    EXPECT_FALSE(effect.disable || effect.displayHide || effect.displayLock);
    EXPECT_TRUE(effect.items.empty());
}

TEST(EffectBase, DisplayNameIsTranslatedWhileALanguageIsActive) {
    PlainEffect effect;
    {
        // The translation is looked up under the effect's own name in the Effect section. The
        // language lasts as long as this object, so the check after the block sees the
        // untranslated name again.
        TestSupport::SettingScope language("", "[Effect]\r\nぼかし=Blur\r\n");
        EXPECT_EQ(effect.getDisplayName(), "Blur");
    }
    EXPECT_EQ(effect.getDisplayName(), "ぼかし");
}

TEST(EffectBase, InstancesCarryTheirClassHeader) {
    PlainEffect prototype;
    auto instance = prototype.createInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->name, prototype.name); // the same definition: equal name pointers
    EXPECT_EQ(instance->role, EffectRole::Filter);
    EXPECT_EQ(instance->media, EffectMedia::Video);
    EXPECT_EQ(instance->menuKind, EffectMedia::Video);
    EXPECT_STREQ(instance->label, "ぼかし系");
    EXPECT_FALSE(instance->disable || instance->displayHide || instance->displayLock);
    ASSERT_EQ(instance->items.size(), 1u);
    // Different item objects: setting a value on the instance cannot reach the prototype.
    EXPECT_NE(instance->items[0], prototype.items[0]);
}

// The event carries the facts of the caller: a source fits its object's length through them.
TEST(EffectBase, NotifyItemChangedCallsOnlyForItemsThatAskForIt) {
    // The first call runs with the flag at its default and must record nothing, so the single
    // event found later comes from the second call.
    const TestFacts::Model model;
    auto effect = std::make_shared<PlainEffect>();
    effect->notifyItemChanged(nullptr, nullptr, effect, effect->item, model.facts());
    EXPECT_TRUE(effect->events.empty());
    effect->item.notifyChange = true;
    effect->notifyItemChanged(nullptr, nullptr, effect, effect->item, model.facts());
    ASSERT_EQ(effect->events.size(), 1u);
    const EditEvent& event = effect->events[0];
    EXPECT_EQ(event.kind, EditEventKind::ItemChanged);
    EXPECT_EQ(event.facts.model, &model);
    EXPECT_EQ(event.effect, effect);
    // Asserted before std::get, which would throw if the detail held another alternative.
    ASSERT_TRUE(std::holds_alternative<EffectItem*>(event.detail));
    EXPECT_EQ(std::get<EffectItem*>(event.detail), &effect->item);
    // The effect owns the events and the event owns the effect, so without this the cycle would
    // keep both alive after the test.
    effect->events.clear(); // the event holds the effect
}

// Zoom and alpha start at 1 and the position at 0, so an untouched transform leaves the picture as
// it is.
TEST(EffectContext, StartsWithTheValuesOfANewRequest) {
    EffectContext context;
    EXPECT_EQ(context.transform.zoomX, 1.0f);
    EXPECT_EQ(context.transform.zoomZ, 1.0f);
    EXPECT_EQ(context.transform.alpha, 1.0f);
    EXPECT_FLOAT_EQ(context.transform.gloss, 0.7f);
    EXPECT_EQ(context.transform.x, 0.0f);
    EXPECT_TRUE(context.cameraAnchorsPending);
    EXPECT_TRUE(context.clippingSwitchPending);
    EXPECT_EQ(context.section.count, 1);
}

// At file scope because countingLookup is a plain function and can capture nothing.
int lookups = 0;

// Writes values that can be traced back to the call: the index is the object's start and the
// offset is time minus frame, here 10.25 - 10 = 0.25.
void countingLookup(SectionPosition& section, const Edit::Object& object, int frame, double time) {
    ++lookups;
    section.index = object.start;
    section.offset = time - frame;
}

TEST(EffectContext, SetObjectRecomputesTheSectionOnlyForAnotherObject) {
    const TestFacts::Model model(nullptr, countingLookup);
    lookups = 0;
    auto first = std::make_shared<Edit::Object>();
    first->start = 4;
    auto second = std::make_shared<Edit::Object>();
    EffectContext context;
    // The facts, frame and time must be in place before setObject, because the lookup runs inside
    // that call and reads them.
    context.facts = model.facts();
    context.frame = 10;
    context.time = 10.25;
    context.setObject(first);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(context.section.index, 4);
    EXPECT_DOUBLE_EQ(context.section.offset, 0.25);
    context.setObject(first);
    EXPECT_EQ(lookups, 1);
    EffectContext copy = context; // copies share the object
    // The three owners are first, context and copy; giving the copy another object brings the
    // count back to 2 and leaves context with its own.
    EXPECT_EQ(first.use_count(), 3);
    copy.setObject(second);
    EXPECT_EQ(lookups, 2);
    // The second object keeps its default start, so index 0 shows that the lookup ran for it and
    // replaced the copied 4.
    EXPECT_EQ(copy.section.index, 0);
    EXPECT_EQ(first.use_count(), 2);
}

// The section lookup comes from the facts, so without them setObject has to raise instead of
// keeping a stale section. Only part of the message is matched, which leaves the text around it
// free to change.
TEST(EffectContext, WithoutModelFactsSetObjectRaisesNamingIt) {
    EffectContext context;
    try {
        context.setObject(std::make_shared<Edit::Object>());
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("the call carries no model facts."), std::string::npos)
            << error.what();
    }
}

} // namespace
