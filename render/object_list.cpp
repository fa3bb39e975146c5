/*
 * Gathers the objects whose effects act on one drawn object, and runs those effects over its
 * picture or sound. Collecting the following filter objects starts a new list, and the group
 * control calls append to it, so they come second. The list then runs from the object through its
 * filter objects to its group controls, innermost first. Walks that call effects make each listed
 * object current in the shared context, while drawing, mixing and output anchors use the first
 * object alone; afterwards the context gets its own object back.
 */
#include "render/object_list.h"

#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/control_state.h"

#include <memory>

namespace Render {
namespace {

using Effect::EffectBase;
using ObjectHandle = std::shared_ptr<Edit::Object>;

// Gives the context back the object and section position it had when the walk began.
class ObjectRestore {
public:
    explicit ObjectRestore(Effect::EffectContextCommon& context)
        : context_(context), object_(context.object), section_(context.section) {}
    ~ObjectRestore() {
        if (context_.object == object_) return;
        context_.object = object_;
        context_.section = section_;
    }
    ObjectRestore(const ObjectRestore&) = delete;
    ObjectRestore& operator=(const ObjectRestore&) = delete;

private:
    Effect::EffectContextCommon& context_;
    ObjectHandle object_;
    Effect::SectionPosition section_;
};

const EffectBase* headEffect(const Edit::Object& object) {
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

// The head effect's role alone decides. Its disable flag is not looked at, so a filter object that
// is switched off still counts as one and does not end the run in collectFollowingFilterObjects.
bool isFilterObject(const Edit::Object& object) {
    const auto* head = headEffect(object);
    return head && head->role == Effect::EffectRole::Filter;
}

bool isKind(const EffectBase* effect, Effect::EffectKind kind) { return effect && effect->kind == kind; }

bool isEnabledVideoFilter(const EffectBase& effect) { return !effect.disable && effect.isVideoFilter(); }

// Prefetching uses this for pictures and sound alike: the role counts, not the media kind, and
// output and control effects are left out.
bool isSourceOrFilter(const EffectBase& effect) {
    return !effect.disable && (effect.role == Effect::EffectRole::Input || effect.role == Effect::EffectRole::Filter);
}

// Takes the first effect with the output role, wherever it stands in the chain and whether or not
// it is disabled; null when there is none.
EffectBase* outputEffect(const Edit::Object& object) {
    for (const auto& effect : object.effects)
        if (effect && effect->role == Effect::EffectRole::Output) return effect.get();
    return nullptr;
}

// Calls `call` for each effect of each listed object that `accept` takes, with the context set to
// that object.
template <class Context, class Accept, class Call>
void walkList(Context& context, Accept accept, Call call) {
    if (!context.objectList) return;
    const auto list = context.objectList; // the walk keeps the list alive
    ObjectRestore restore(context);
    for (const auto& object : *list) {
        if (!object) continue;
        context.setObject(object);
        for (const auto& effect : object->effects)
            if (effect && accept(*effect)) call(*effect);
    }
}

bool isEnabledAudioFilter(const EffectBase& effect) { return !effect.disable && effect.isAudioFilter(); }

bool holdsSamples(const Effect::AudioHandle& audio) { return audio && audio->getSampleCount() > 0; }

// Runs `call` with the context set to the head object of its list (or its own object).
template <class Context, class Call>
void withHeadObject(Context& context, Call call) {
    ObjectRestore restore(context);
    if (context.objectList && !context.objectList->empty()) context.setObject(context.objectList->front());
    if (context.object) call(*context.object);
}

// Appends the chain of enclosing controls of kind `control`, starting from the layer the first one
// keeps; each step must go to a lower layer, so a malformed chain ends.
template <class State, class Find>
void appendEnclosingControls(Effect::EffectContextCommon& context, const ObjectHandle& first,
                             Effect::EffectKind control, Effect::EffectMedia kind, Find find) {
    if (!context.scene) return;
    ObjectHandle current = first;
    while (const State* state = find(current.get())) {
        const int layer = state->enclosingLayer;
        // Layers must strictly fall: from a control on layer 5 an enclosing layer of 2 is
        // followed, while -1, 5 or 7 ends the chain. That bounds the steps even if controls name
        // each other.
        if (layer < 0 || layer >= current->layer) return;
        auto next = context.scene->findLayerObject(layer, context.frame, kind);
        // An empty layer, or an object whose first effect is not such a control, ends the chain
        // instead of being passed over.
        if (!next || !isKind(headEffect(*next), control)) return;
        // A control with only its own effect is not listed, but the chain still runs on through it
        // to the next one outwards.
        if (next->effects.size() >= 2) context.objectList->push_back(next);
        current = std::move(next);
    }
}

// Shared by the video and audio group controls: `find` reads the control's state, and the two
// kinds say which object may continue the chain.
template <class State, class Find>
void collectControls(Effect::EffectContextCommon& context, const ObjectHandle& control, Effect::EffectKind controlKind,
                     Effect::EffectMedia kind, Find find) {
    if (!control) return;
    if (!context.objectList) context.objectList = std::make_shared<Effect::ObjectList>();
    // A control without filters behind its own effect has nothing to add to the object.
    if (control->effects.size() >= 2) context.objectList->push_back(control);
    // This runs even when the first control was not listed, since an outer one may still carry
    // filters.
    appendEnclosingControls<State>(context, control, controlKind, kind, find);
}

} // namespace

// For an object on layer 3 with filter objects on 4, 6 and 8, nothing on 5 and an ordinary object
// on 7, the list becomes 3, 4, 6. It is built aside and put in place at the end, so whoever holds
// the previous list keeps it unchanged.
void collectFollowingFilterObjects(Effect::EffectContextCommon& context, Effect::EffectMedia kind) {
    auto list = std::make_shared<Effect::ObjectList>();
    if (context.object) list->push_back(context.object);
    if (context.scene) {
        const int last = context.scene->getLastLayer();
        for (int layer = context.layer + 1; layer <= last; ++layer) {
            auto object = context.scene->findLayerObject(layer, context.frame, kind);
            if (!object) continue;
            if (!isFilterObject(*object)) break;
            list->push_back(std::move(object));
        }
    }
    context.objectList = std::move(list);
}

void collectGroupControls(Effect::EffectContext& context) {
    collectControls<GroupControlState>(context, context.transform.groupControl, Effect::EffectKind::GroupControl,
                                       Effect::EffectMedia::Video, findGroupControlState);
}

void collectGroupAudioControls(Effect::AudioEffectContext& context) {
    collectControls<GroupAudioControlState>(context, context.groupAudioControl, Effect::EffectKind::GroupAudioControl,
                                            Effect::EffectMedia::Audio, findGroupAudioControlState);
}

void prefetchObjectList(Effect::EffectContext& context) {
    walkList(context, isSourceOrFilter, [&](EffectBase& effect) { effect.prefetchVideo(context); });
}

void controlObjectList(Effect::EffectContext& context) {
    walkList(
        context, [](const EffectBase& effect) { return !effect.disable && effect.role == Effect::EffectRole::Filter; },
        [&](EffectBase& effect) { effect.controlVideo(context); });
}

bool hasVideoFilter(const Effect::EffectContextCommon& context) {
    if (!context.objectList) return false;
    for (const auto& listed : *context.objectList) {
        if (!listed) continue;
        for (const auto& effect : listed->effects)
            if (effect && isEnabledVideoFilter(*effect)) return true;
    }
    return false;
}

// The image is moved into each filter and replaced by what that returns, so a filter with nothing
// to do must hand its input back. With afterEffect as the second of three effects on the first
// object, the walk resumes at the third and goes on to the later objects. An afterEffect that is
// not in the list leaves the image untouched, because skipping never ends.
Effect::ImageHandle processObjectImage(Effect::EffectContext& context, Effect::ImageHandle image,
                                       const EffectBase* afterEffect) {
    if (!context.objectList) return image;
    const auto list = context.objectList;
    ObjectRestore restore(context);
    // The start-after effect may sit on any listed object; everything up to it is skipped.
    bool skipping = afterEffect != nullptr;
    for (const auto& object : *list) {
        if (!object) continue;
        context.setObject(object);
        for (const auto& effect : object->effects) {
            if (!image) return image;
            if (skipping) {
                // The matching effect itself is passed over too; it is compared by address, and
                // its disable flag does not matter.
                skipping = effect.get() != afterEffect;
                continue;
            }
            if (effect && isEnabledVideoFilter(*effect)) image = effect->filterVideo(context, std::move(image));
        }
    }
    return image;
}

Effect::ImageHandle processObjectImageWithoutAnchors(Effect::EffectContext& context, Effect::ImageHandle image,
                                                     const EffectBase* afterEffect,
                                                     Effect::EffectContext* outerContext) {
    struct AnchorListAside {
        Effect::EffectContext& context;
        Anchor::AnchorList* list;
        // Puts the list back even when a filter throws.
        ~AnchorListAside() { context.anchorList = list; }
    } aside{context, context.anchorList};
    context.anchorList = nullptr;
    image = processObjectImage(context, std::move(image), afterEffect);
    // The outer flag is only ever raised here, so one already set is not cleared by a walk without
    // anchors.
    if (outerContext && context.anchorsDone) outerContext->anchorsDone = true;
    return image;
}

void addFilterAnchors(Effect::EffectContext& context, int width, int height) {
    if (!context.anchorList) return;
    walkList(context, isEnabledVideoFilter, [&](EffectBase& effect) { effect.publishAnchors(context, width, height); });
}

void drawObjectImage(Effect::EffectContext& context, Media::ResourceBuffer* image) {
    if (!image || !context.objectList || !context.transform.target) return;
    withHeadObject(context, [&](const Edit::Object& head) {
        if (auto* output = outputEffect(head)) output->outputVideo(context, *context.transform.target, *image);
    });
}

bool drawObjectPieces(Effect::EffectContext& context, Media::PieceTextures& pieces,
                      std::span<const Effect::PiecePlacement> placements) {
    if (!context.objectList || !context.transform.target) return false;
    bool drawn = false;
    withHeadObject(context, [&](const Edit::Object& head) {
        // The cast gives null both without an output effect and for an output that does not
        // implement PieceOutput; drawn then stays false.
        if (auto* output = dynamic_cast<Effect::PieceOutput*>(outputEffect(head)))
            drawn = output->outputPieces(context, *context.transform.target, pieces, placements);
    });
    return drawn;
}

void addOutputAnchors(Effect::EffectContext& context, int width, int height) {
    if (!context.anchorList) return;
    withHeadObject(context, [&](const Edit::Object& head) {
        if (auto* output = outputEffect(head)) output->publishAnchors(context, width, height);
    });
}

void prefetchAudioObjectList(Effect::AudioEffectContext& context) {
    walkList(context, isSourceOrFilter, [&](EffectBase& effect) { effect.prefetchAudio(context); });
}

Effect::AudioHandle processObjectAudio(Effect::AudioEffectContext& context, Effect::AudioHandle audio) {
    if (!context.objectList) return audio;
    const auto list = context.objectList;
    ObjectRestore restore(context);
    for (const auto& object : *list) {
        if (!object) continue;
        context.setObject(object);
        for (const auto& effect : object->effects) {
            // Unlike an image, a block can be present yet empty, so zero samples also end the walk
            // before the next filter.
            if (!holdsSamples(audio)) return audio;
            if (effect && isEnabledAudioFilter(*effect)) audio = effect->filterAudio(context, std::move(audio));
        }
    }
    return audio;
}

void outputObjectAudio(Effect::AudioEffectContext& context, Media::AudioBuffer& audio) {
    if (audio.getSampleCount() == 0 || !context.objectList || !context.mix) return;
    withHeadObject(context, [&](const Edit::Object& head) {
        if (auto* output = outputEffect(head)) output->outputAudio(context, *context.mix, audio);
    });
}

// A control that is current answers for itself, so a filter on a group control sees the control's
// placement, and one on a filter object sees the drawn object's. `out` keeps its old contents when
// neither a control nor an output effect is found, so callers should fill it beforehand.
void getObjectTransformContext(Effect::EffectContext& context, Effect::ObjectTransformContext& out) {
    if (context.object) {
        auto* head = context.object->effects.empty() ? nullptr : context.object->effects.front().get();
        if (head && head->role == Effect::EffectRole::Control) {
            out = head->getOutputView(context);
            return;
        }
    }
    withHeadObject(context, [&](const Edit::Object& head) {
        if (auto* output = outputEffect(head)) out = output->getOutputView(context);
    });
}

} // namespace Render
