/*
 * Builds and edits an object's effect chain, in which position carries meaning: the head decides
 * what may follow, and the output of a source stands at index 1. The set methods check a
 * definition against the head and put a new instance of it into the chain. The add methods look a
 * definition up in the registry and go through one common path, which picks the set method by
 * role, fills in values, sizes them and moves a new filter to its anchor. Removing an output
 * leaves a gap that updateEffectChain closes again.
 */
#include "model/effect_manager.h"

#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "model/effect_registry.h"

#include <algorithm>

namespace Edit {

namespace {

using Effect::EffectMedia;
using Effect::EffectRole::Control;
using Effect::EffectRole::Filter;
using Effect::EffectRole::Input;
using Effect::EffectRole::Output;

[[noreturn]] void fail(const char* operation, const char* message) {
    throw System::buildMessageException(std::string("Edit::EffectManager::") + operation, message);
}

// When adding, an effect of media kind Any goes with everything.
bool fitsForAdding(EffectMedia reference, EffectMedia media) {
    return media == EffectMedia::Any || Effect::isMediaKindCompatible(reference, media);
}

// When cleaning up, a reference Any keeps everything and an effect of media kind Any stays only there.
bool fitsForCleanUp(EffectMedia reference, EffectMedia media) {
    if (reference == EffectMedia::Any) return true;
    return media != EffectMedia::Any && Effect::isMediaKindCompatible(reference, media);
}

bool isDefineOf(const Effect::EffectBase& define, const Effect::EffectBase& effect) {
    return define.name == effect.name;
}

// The definition itself never enters a chain; it serves as the prototype for a new instance, which
// takes over its resources and item layout.
std::shared_ptr<Effect::EffectBase> createEffect(const std::shared_ptr<Effect::EffectBase>& define) {
    auto effect = define->createInstance();
    if (!effect) throw System::buildMessageException("Effect::EffectBase::createInstance", "not implement.");
    effect->shareResource(*define);
    // A large project keeps hundreds of thousands of effects: an instance of a built-in class
    // shares its class's item table instead of keeping its list's block.
    effect->items.shareLayout(define->items);
    return effect;
}

// Copies every item value of `from` into `to`; the two must have the same number of items.
void copyItemValues(Effect::EffectBase& to, const Effect::EffectBase& from) {
    // Tested before the first copy, so a mismatch leaves `to` untouched. Items are paired by
    // position, not by name.
    if (to.items.size() != from.items.size())
        throw System::buildMessageException("Effect::EffectBase::setItemData", "different number of items.");
    for (std::size_t i = 0; i < to.items.size(); ++i) to.items[i]->copyValue(*from.items[i]);
}

} // namespace

EffectManager::EffectManager(EffectRegistry* registry) : registry(registry) {}

// Filters and controls can be set without a registry; lookups by name and the default partner of a
// source or output need one.
EffectRegistry& EffectManager::requireRegistry() const {
    if (!registry) throw System::buildMessageException("Edit::EffectManager", "effect registry not available.");
    return *registry;
}

EffectManager::EffectHandle& EffectManager::setEffectByDefine(const EffectHandle& define) {
    switch (define->role) {
    case Input: return setInputEffect(define);
    case Output: return setOutputEffect(define);
    case Filter: return setFilterEffect(define);
    case Control: return setControlEffect(define);
    default: fail("setEffectByDefine", "invalid effect type.");
    }
}

EffectManager::EffectHandle& EffectManager::setInputEffect(const EffectHandle& define) {
    if (effects.empty()) {
        // Looked up before the source goes in, so a failing lookup leaves the chain empty.
        auto output = requireRegistry().getOutputEffect(*define);
        effects.push_back(createEffect(define));
        try {
            // The chain now holds the source alone, so this call takes the branch for a chain with
            // a head, checks the fit and appends the output at index 1.
            setOutputEffect(output);
        } catch (...) {
            effects.clear();
            throw;
        }
        // Read again from the chain, because appending the output may have moved the slots.
        return effects.front();
    }
    auto& head = effects.front();
    if (head->role != Input) fail("setInputEffect", "different effect type.");
    // Setting the definition that is already there keeps the head with its present values.
    if (isDefineOf(*define, *head)) return head;
    for (std::size_t i = 1; i < effects.size(); ++i)
        if (!fitsForAdding(head->menuKind, effects[i]->media)) fail("setInputEffect", "different filter effect type.");
    head = createEffect(define);
    return head;
}

EffectManager::EffectHandle& EffectManager::setOutputEffect(const EffectHandle& define) {
    if (effects.empty()) {
        // An output added to nothing brings its own source. Everything is checked before the
        // source goes in, so a refused output leaves the chain empty.
        if (define->media != EffectMedia::Video) fail("setOutputEffect", "not exist input effect.");
        const Effect::EffectDefine* sourceDefine = define->getDefaultInputEffect();
        if (!sourceDefine) fail("setOutputEffect", "not exist input effect.");
        auto source = requireRegistry().getPrototype(*sourceDefine);
        if (source->role != Input || !fitsForAdding(source->menuKind, define->media))
            fail("setOutputEffect", "different effect type.");
        // Both instances exist before either is added, so a failure to create the output does not
        // leave a source alone in the chain.
        auto sourceEffect = createEffect(source);
        auto outputEffect = createEffect(define);
        effects.push_back(std::move(sourceEffect));
        effects.push_back(std::move(outputEffect));
        return effects[1];
    }
    const auto& head = effects.front();
    // What may follow is judged by the head's menuKind, not its media. A filter or control at the
    // head refuses an output altogether.
    if (head->role != Input || !fitsForAdding(head->menuKind, define->media))
        fail("setOutputEffect", "different effect type.");
    return insertOutput(define);
}

// Puts the output at position 1. A filter standing there (the output was removed) moves behind
// it rather than being overwritten.
EffectManager::EffectHandle& EffectManager::insertOutput(const EffectHandle& define) {
    // The chain must not be empty here: any size other than 1 leads to a read of effects[1]. The
    // caller has dealt with the empty case.
    if (effects.size() == 1) {
        effects.push_back(createEffect(define));
    } else if (effects[1]->role != Output) {
        effects.insert(effects.begin() + 1, createEffect(define));
    } else if (!isDefineOf(*define, *effects[1])) {
        // Only an output of another definition is replaced; one of the same definition passes all
        // three branches and keeps its values.
        effects[1] = createEffect(define);
    }
    return effects[1];
}

EffectManager::EffectHandle& EffectManager::setFilterEffect(const EffectHandle& define) {
    // An empty chain takes any filter. That filter then is the head, and its menuKind limits the
    // ones added later.
    if (!effects.empty() && !fitsForAdding(effects.front()->menuKind, define->media))
        fail("setFilterEffect", "different effect type.");
    effects.push_back(createEffect(define));
    return effects.back();
}

EffectManager::EffectHandle& EffectManager::setControlEffect(const EffectHandle& define) {
    if (!effects.empty()) {
        const auto& head = effects.front();
        // Only a control whose menuKind is ReplaceableControl gives way to another; a source or
        // filter at the head is refused too.
        if (head->role != Control || head->menuKind != EffectMedia::ReplaceableControl)
            fail("setControlEffect", "can not change control effect.");
    }
    // Created before the chain is cleared, so a failure here keeps the old control. The filters
    // behind the old control go with it.
    auto control = createEffect(define);
    effects.clear();
    hasLayerRange = Effect::governsFollowingLayers(define->kind);
    effects.push_back(std::move(control));
    return effects.back();
}

EffectManager::EffectHandle& EffectManager::addEffectByName(const std::string& name, const EffectHandle& anchor) {
    EffectRegistry& effectRegistry = requireRegistry();
    auto define = effectRegistry.findEffect(name);
    // The default setting is loaded only when `fill` runs, after the effect has entered the chain;
    // if loading fails, addEffect puts the old chain back.
    return addEffect(
        define, [&](Effect::EffectBase& added) { copyItemValues(added, effectRegistry.loadDefaultSetting(define)); },
        anchor);
}

EffectManager::EffectHandle& EffectManager::addEffectFromSection(const std::string& name,
                                                                 const System::IniFile::SectionRef& section,
                                                                 const EffectHandle& anchor) {
    auto define = requireRegistry().findEffect(name);
    return addEffect(
        define, [&](Effect::EffectBase& added) { Effect::EffectBase::loadIniSectionParameter(added, section); },
        anchor);
}

EffectManager::EffectHandle& EffectManager::addEffectCopy(const Effect::EffectBase& source,
                                                          const EffectHandle& anchor) {
    auto define = requireRegistry().findEffect(source.name ? source.name : "");
    return addEffect(
        define, [&](Effect::EffectBase& added) { added.setItemData(source); }, anchor);
}

EffectManager::EffectHandle& EffectManager::addEffect(const EffectHandle& define,
                                                      const std::function<void(Effect::EffectBase&)>& fill,
                                                      const EffectHandle& anchor) {
    // Copies the handles, not the effects: a rollback puts the same instances back in their
    // places. It also tells below which effects are new.
    const std::vector<EffectHandle> original = effects;
    const bool originalLayerRange = hasLayerRange;
    // Held by value, because the slot returned by the set method gets another effect once the
    // swaps below begin.
    EffectHandle added = setEffectByDefine(define);
    try {
        fill(*added);
    } catch (...) {
        effects = original;
        hasLayerRange = originalLayerRange;
        throw;
    }
    // A saved setting keeps the point count of the object it was saved from, and the default
    // output that a new source brings along has its prototype's.
    for (const auto& effect : effects)
        if (effect == added || std::find(original.begin(), original.end(), effect) == original.end())
            setEffectValueCount(*effect, getSectionCount());
    // Only a filter that stands last is moved to an anchor. Otherwise the slot is searched, since
    // a source stands at index 0 and an output at index 1; `added` is in the chain, so the search
    // finds it.
    if (!anchor || added->role != Filter || effects.back() != added)
        return *std::find(effects.begin(), effects.end(), added);
    // The new filter climbs by swaps. With source, output, A, B and new N, anchor A: N passes B
    // and stops, giving A, N, B. If the anchor is the source, N passes B and A and stops behind
    // the output, the first non-filter.
    std::size_t i = effects.size() - 1;
    while (i > 0 && effects[i - 1]->role == Filter && effects[i - 1] != anchor) {
        std::swap(effects[i - 1], effects[i]);
        --i;
    }
    return effects[i];
}

void EffectManager::removeEffect(const EffectHandle& effect) {
    if (effects.empty()) return;
    if (effects.front() == effect) {
        if (effect->role != Filter || effects.size() < 2 || effects[1]->role != Filter) return;
        // From A, B, C the swap gives B, A, C, and erasing index 1 leaves B, C. Erasing by
        // position holds even if `effect` refers to the head slot, which has B after the swap.
        moveEffectDown(effect);
        effects.erase(effects.begin() + 1);
        return;
    }
    // An output can be removed here as well; a handle that is not in the chain changes nothing.
    std::erase(effects, effect);
}

void EffectManager::moveEffectUp(const EffectHandle& effect) {
    auto it = std::find(effects.begin(), effects.end(), effect);
    // Both neighbours must be filters, so a filter never climbs above an output, source or
    // control.
    if (it == effects.end() || it == effects.begin() || effect->role != Filter || (*(it - 1))->role != Filter) return;
    std::iter_swap(it, it - 1);
}

void EffectManager::moveEffectDown(const EffectHandle& effect) {
    auto it = std::find(effects.begin(), effects.end(), effect);
    // The order of the tests matters: it + 1 may be formed only for a found effect and read only
    // when something stands behind it.
    if (it == effects.end() || it + 1 == effects.end() || effect->role != Filter || (*(it + 1))->role != Filter) return;
    std::iter_swap(it, it + 1);
}

void EffectManager::updateEffectChain() {
    if (effects.empty()) return;
    // A copy of the handle, since erase_if shifts the slots while the head is still compared and
    // used.
    const EffectHandle head = effects.front();
    const EffectMedia first = head->menuKind;
    // An effect has to fit both the source's menuKind and the output's media. Without an output at
    // index 1 the first test simply runs twice.
    const EffectMedia second = effects.size() >= 2 && effects[1]->role == Output ? effects[1]->media : first;
    // A failure while the output is put back restores the whole chain, not a half-cleaned one.
    const std::vector<EffectHandle> original = effects;
    try {
        // The output is tested too: a source with menuKind Video drops an output of media Any, and
        // the block below then inserts the source's default output in front of the remaining
        // filters.
        std::erase_if(effects, [&](const EffectHandle& effect) {
            return effect != head && !(fitsForCleanUp(first, effect->media) && fitsForCleanUp(second, effect->media));
        });
        if (head->role == Input && (effects.size() < 2 || effects[1]->role != Output)) {
            EffectRegistry& effectRegistry = requireRegistry();
            auto source = effectRegistry.findEffect(head->name ? head->name : "");
            setOutputEffect(effectRegistry.getOutputEffect(*source));
        }
    } catch (...) {
        effects = original;
        throw;
    }
}

void EffectManager::copyEffectsTo(EffectManager& target) const {
    // Built aside first, so that a failure leaves the target's chain as it was.
    std::vector<EffectHandle> copies;
    copies.reserve(effects.size());
    for (const auto& effect : effects) {
        // The instance comes from the registered definition, and this manager's registry is used,
        // not the target's.
        auto copy = createEffect(requireRegistry().findEffect(effect->name ? effect->name : ""));
        copyItemValues(*copy, *effect);
        // These flags are not items, so copyItemValues does not carry them over.
        copy->disable = effect->disable;
        copy->displayHide = effect->displayHide;
        copy->displayLock = effect->displayLock;
        copies.push_back(std::move(copy));
    }
    target.effects = std::move(copies);
    target.hasLayerRange = hasLayerRange;
}

int EffectManager::getObjectType() const {
    if (effects.empty()) fail("getObjectType", "not exist effect.");
    const auto& head = effects.front();
    switch (head->role) {
    case Input: {
        // A missing output counts as Any, so a source on its own gives 3.
        const EffectMedia media = effects.size() >= 2 ? effects[1]->media : EffectMedia::Any;
        return media == EffectMedia::Video ? 1 : media == EffectMedia::Audio ? 2 : 3;
    }
    case Filter: return head->media == EffectMedia::Video ? 4 : head->media == EffectMedia::Audio ? 5 : 6;
    case Control: return 7;
    default: fail("getObjectType", "illegal top effect.");
    }
}

bool EffectManager::isActive() const {
    if (effects.empty()) return false;
    if (effects.front()->role == Filter)
        return std::any_of(effects.begin(), effects.end(), [](const EffectHandle& effect) { return !effect->disable; });
    return !effects.front()->disable;
}

// This is the media of the head, not the menuKind that the set methods and updateEffectChain test
// against.
Effect::EffectMedia EffectManager::getHeadMediaKind() const {
    return effects.empty() ? EffectMedia::Any : effects.front()->media;
}

// An empty chain gives 0 as well, the same value as a control over all following layers.
int EffectManager::getLayerRangeValue() const { return effects.empty() ? 0 : effects.front()->getLayerRange().value; }

} // namespace Edit
