/*
 * Publishes the preview handles for an effect's position and turns the user's drags and clicks on
 * them back into edits. publishAnchors asks anchorPublisher for permission, then createAnchors
 * fills the context's anchor list; in PointAnchorEffect that means the current point, the stored
 * points and the motion path. Sampling moves the shared context through time, so KeptTime wraps
 * the whole pass. An anchor carries its transform and start point, from which a later drag event
 * computes the step to add to the position items. setPositionItems has to run before the point
 * helpers, since several of them use positionItems without a null check.
 */
#include "effect/anchor_effect_base.h"

#include "effect/model_environment.h"
#include "effect/movement_base.h"
#include "effect/placement_services.h"
#include "foundation/exception.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "media/render_target.h"

#include <algorithm>
#include <utility>

namespace Effect {
namespace {

// Installed by the setting panel on the main thread; read on the main thread.
SettingPanelAccess settingPanel;
// The probe reads settingPanel each time it is asked, so it follows a later installation. It tests
// the same callback as hasSettingPanelAccess.
const System::HookProbe settingPanelHook{
    {"Effect::setSettingPanelAccess", "object setting panels", "a click selects no section", false},
    [] { return static_cast<bool>(settingPanel.selectSectionAtFrame); }};

// Keeps the context's position and time across the anchor pass, which moves them to its samples.
class KeptTime {
public:
    // Copies the values at once, so it must be built before the first moveContextTo.
    explicit KeptTime(EffectContext& context)
        : context_(context),
          x_(context.transform.x),
          y_(context.transform.y),
          z_(context.transform.z),
          time_(context.time) {}
    // As a destructor this also runs when createAnchors throws. The frame is derived from the kept
    // time, so 12.5 gives frame 12, and the section is looked up again because sampling left it at
    // the last sampled time. The lookup needs both an object and a model.
    ~KeptTime() {
        context_.transform.x = x_;
        context_.transform.y = y_;
        context_.transform.z = z_;
        context_.time = time_;
        context_.frame = static_cast<int>(time_);
        context_.frameOffset = 0;
        if (context_.object && context_.facts.model)
            context_.facts.sectionAt(context_.section, *context_.object, context_.frame, time_);
    }
    KeptTime(const KeptTime&) = delete;
    KeptTime& operator=(const KeptTime&) = delete;

private:
    EffectContext& context_;
    float x_, y_, z_;
    double time_;
};

} // namespace

// Replaces all three callbacks together; an empty struct uninstalls the panel.
void setSettingPanelAccess(SettingPanelAccess access) { settingPanel = std::move(access); }

// Only selectSectionAtFrame decides the answer. The other two callbacks may still be empty and
// need their own test before a call.
bool hasSettingPanelAccess() { return static_cast<bool>(settingPanel.selectSectionAtFrame); }

const SettingPanelAccess& settingPanelAccess() { return settingPanel; }

// None covers both a missing setting service and a key that cannot be read, so callers need one
// fallback only.
std::optional<Anchor::AnchorColour> styleColour(const char* key) {
    if (!System::Service<Setting::SettingService>::exists()) return std::nullopt;
    try {
        const auto colour = Setting::SettingService::get().color.get().findValue(key).toRGBA();
        return Anchor::AnchorColour{colour.red, colour.green, colour.blue, colour.alpha};
    } catch (const System::Exception&) {
        return std::nullopt; // a style without the colour keeps the default one
    }
}

// Without a control the viewport keeps its default value. The flat matrix is stored row by row, so
// element (r, c) sits at r * 4 + c: row 3, column 2 is index 14.
Vector4 projectToViewport(const Anchor::AnchorEvent& event, const Vector4& point, const Matrix4& transform) {
    Media::ViewportRect viewport;
    if (event.control)
        viewport = {event.control->left, event.control->top, event.control->right, event.control->bottom};
    Media::Matrix4 rows;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[r][c] = transform[static_cast<std::size_t>(r * 4 + c)];
    Media::Vector4 moved;
    Media::moveByViewportOffset(moved, point, rows, static_cast<float>(event.totalX), static_cast<float>(event.totalY),
                                viewport);
    return moved;
}

// Starts from drag vector 0 and the total mouse offset, not from the last position, so rounding
// does not build up over a long drag.
Vector4 draggedPoint(const Anchor::AnchorEvent& event) {
    Vector4 moved = projectToViewport(event, event.dragVectors[0], event.dragMatrix);
    // Dividing in place works because w is the last element: x, y and z are divided before w
    // becomes 1. For example (4, 6, 2, 2) becomes (2, 3, 1, 1). A w of 0 is left alone to avoid
    // dividing by zero.
    if (moved[3] != 0 && moved[3] != 1)
        for (float& value : moved) value /= moved[3];
    return moved;
}

// Keeps a pointer to the caller's list, not a copy, so the list must live as long as the effect
// uses it. The order of the members matters: the helpers treat entries 0, 1 and 2 as x, y and z.
void AnchorEffectBase::setPositionItems(EffectItemNumber::LinkedItems& list,
                                        std::initializer_list<EffectItemNumber*> members) {
    EffectItemNumber::linkItems(list, members);
    positionItems = &list;
}

// ---- the gate and the events

std::shared_ptr<EffectBase> anchorPublisher(EffectContext& context, const EffectBase& effect, bool focusedOnly,
                                            const char* place) {
    // These tests come first because the lines below dereference the object and the scene.
    if (effect.displayLock || !context.anchorList || !context.object || !context.scene) return nullptr;
    const auto& environment = context.facts.modelFacts(place);
    if (environment.isLayerLocked(*context.scene, *context.object)) return nullptr;
    // The anchors hold a shared handle, while the caller has only a reference; the lookup in the
    // object's chain supplies the handle and also rejects an effect that is not in it.
    auto self = environment.findEffect(*context.object, effect);
    if (!self) return nullptr;
    if (focusedOnly && !environment.isFocusObject(*context.scene, *context.object)) return nullptr;
    return self;
}

void AnchorEffectBase::publishAnchors(EffectContext& context, int width, int height) {
    const auto self = anchorPublisher(context, *this, isFilter(), "Effect::AnchorEffectBase::publishAnchors");
    if (!self) return;
    // Built after the gate, so a refused effect leaves the context untouched, and before
    // createAnchors, which may move it.
    KeptTime kept(context);
    createAnchors(context, self, width, height);
}

// A click or double click counts as handled even when its conditions fail and nothing happens;
// only an unknown type returns false.
bool AnchorEffectBase::anchorEvent(Anchor::AnchorEvent& event) {
    // Point numbers lie below wholeObjectIndex, so the anchor of the current position and the
    // special indices from there on never reach pointFrame.
    const bool pointIndex = event.index >= 0 && event.index < Anchor::wholeObjectIndex;
    switch (event.type) {
    case Anchor::EventType::Drag: moveAnchor(event); return true;
    case Anchor::EventType::Click:
        if (event.index == Anchor::clippingViewIndex) {
            const auto& placements = event.facts.placements("Effect::AnchorEffectBase::anchorEvent");
            auto& environment = modelEdits("Effect::AnchorEffectBase::anchorEvent");
            // Inside the section the event brings: the project lock is not re-entrant.
            const auto toggle = [&](Edit::UpdateSection& section) {
                // Read inside the edit section, so that the old value and the new one belong to
                // the same edit.
                const bool visible = !placements.getVisibleClippingObject();
                System::Log::info("Edit::EditCommand::setVisibleClippingObjectView",
                                  "set visible clipping object enable=%d", visible ? 1 : 0);
                placements.setVisibleClippingObject(visible);
                environment.notifyObjects(section);
            };
            // An event that already brings a section must reuse it; only without one is a new
            // section opened here.
            if (event.section)
                toggle(*event.section);
            else
                environment.runEditSection(toggle);
        } else if (pointIndex && event.object && settingPanel.selectSectionAtFrame) {
            settingPanel.selectSectionAtFrame(event.facts.framesOf(*event.object).pointFrame(event.index));
        }
        return true;
    case Anchor::EventType::DoubleClick:
        // The PerPoint flag is required as well as a valid index, so a point anchor published
        // without it does not move the cursor.
        if (pointIndex && (event.flags & AnchorFlag::PerPoint) && event.object)
            modelEdits("Effect::AnchorEffectBase::anchorEvent")
                .setCurrentFrame(event.facts.framesOf(*event.object).pointFrame(event.index));
        return true;
    default: return false;
    }
}

// ---- shared operations

Anchor::AnchorItem& AnchorEffectBase::addAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                                const std::shared_ptr<EffectBase>& self, int index, float x, float y,
                                                float z, const Matrix4& transform, std::uint32_t flags) {
    // Either call may return the list's throwaway item when the point is not visible. Callers can
    // fill in the drag data without checking, but must not expect an anchor in the list.
    if (isFilter()) return list.addObjectPointAnchor(object, self, index, x, y, z, transform, flags);
    return list.addPointAnchor(object, self, index, x, y, z, transform, flags);
}

// createPointAnchors calls this and setSectionAnchor, so a class that uses that helper has to
// override both, as PointAnchorEffect does.
void AnchorEffectBase::setCurrentAnchor(EffectContext&, const std::shared_ptr<EffectBase>&, int, std::uint32_t) {
    throw System::buildMessageException("Effect::AnchorEffectBase::setCurrentAnchor", "not implement.");
}

void AnchorEffectBase::setSectionAnchor(EffectContext&, const std::shared_ptr<EffectBase>&, int, std::uint32_t) {
    throw System::buildMessageException("Effect::AnchorEffectBase::setSectionAnchor", "not implement.");
}

void AnchorEffectBase::drawAnchor(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& self,
                                  const Vector4& point, const Matrix4& transform) {
    const Vector4 clip = transformPoint(point[0], point[1], point[2], point[3], transform);
    // Without a colour the list adds a plain mark instead of a coloured one, which is also what a
    // filter gets when the style lacks "Anchor".
    list.addMarkAnchor(self.get(), clip, isFilter() ? styleColour("Anchor") : std::nullopt);
}

// Counts stored values without comparing them, so two equal values still count as movement.
bool AnchorEffectBase::positionMoves() const {
    if (!positionItems) return false;
    return std::any_of(positionItems->begin(), positionItems->end(),
                       [](const EffectItemNumber* item) { return item->values.size() > 1; });
}

bool AnchorEffectBase::ownsPoint(int pointIndex, int sectionCount) const {
    // An object with n sections has n + 1 points, so an index equal to sectionCount is valid: 3
    // sections give points 0 to 3.
    if (!positionItems || pointIndex < 0 || pointIndex > sectionCount) return false;
    bool claimed = false;
    for (const EffectItemNumber* item : *positionItems) {
        const auto count = static_cast<int>(item->values.size());
        if (count == 0) return false;
        // Values stored per point: one for each, and one at this point. A constant item's one
        // value stands for every point.
        if (count > 1 && (count != sectionCount + 1 || pointIndex >= count)) return false;
        // One claiming movement is enough, but the loop goes on because a later item can still
        // fail the count test.
        if (item->movement() && item->movement()->isOwnPoint(*item, pointIndex)) claimed = true;
    }
    return claimed;
}

// Works from the context as it stands, so a caller that wants another time must call moveContextTo
// first.
ObjectTransformContext AnchorEffectBase::centredPlacement(EffectContext& context) const {
    ObjectTransformContext placement;
    context.facts.placements("Effect::AnchorEffectBase::centredPlacement")
        .getObjectTransformContext(context, placement);
    placement.centerX = placement.centerY = placement.centerZ = 0;
    return placement;
}

// Fractions stay in the time and are cut from the frame: 10.75 gives frame 10. Nothing is restored
// here; that is left to KeptTime in publishAnchors.
void AnchorEffectBase::moveContextTo(EffectContext& context, double time) {
    context.time = time;
    context.frame = static_cast<int>(time);
    context.frameOffset = 0;
    if (context.object) context.facts.sectionAt(context.section, *context.object, context.frame, time);
}

std::vector<double> AnchorEffectBase::motionPathTimes(const ObjectFrames& frames, bool ignoreMidpoints) {
    const int sections = ignoreMidpoints ? 2 : frames.midpointCount() + 1;
    const int steps = sections * 32;
    const double length = static_cast<double>(frames.end) - frames.start;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(steps + 1 + frames.midpointCount()));
    // Multiplying before dividing makes the last sample land on the end. For start 0, end 64 and
    // one midpoint at 10 there are 2 sections, so 64 steps give the times 0, 1, 2 up to 64.
    for (int k = 0; k <= steps; ++k) times.push_back(frames.start + length * k / steps);
    // Midpoints are offsets from the start and are added even when the items ignore them. In the
    // example above 10 then occurs twice, which is kept and gives 66 times.
    for (int offset : frames.midpoints) times.push_back(static_cast<double>(frames.start) + offset);
    // The midpoints were appended at the end, and the path joins its samples in list order, so
    // without sorting the line would jump back.
    std::sort(times.begin(), times.end());
    return times;
}

void AnchorEffectBase::drawMotionPath(EffectContext& context, const std::shared_ptr<EffectBase>& self) {
    if (!positionItems || !context.object || !context.anchorList) return;
    const bool moves = std::any_of(positionItems->begin(), positionItems->end(),
                                   [](const EffectItemNumber* item) { return item->values.size() >= 2; });
    // An item without a movement does not forbid the path.
    const bool allowed = std::all_of(positionItems->begin(), positionItems->end(), [](const EffectItemNumber* item) {
        return !item->movement() || item->movement()->showsMotionPath();
    });
    if (!moves || !allowed) return;
    const bool ignoreMidpoints =
        std::all_of(positionItems->begin(), positionItems->end(), [](const EffectItemNumber* item) {
            return (item->flags & EffectItemNumber::IgnoreMidpoints) != 0;
        });
    // Taken before the loop, since getAnchorPosition moves the context on each call.
    const auto times = motionPathTimes(context.objectFrames(), ignoreMidpoints);
    const bool dots =
        context.facts.modelFacts("Effect::AnchorEffectBase::drawMotionPath").getEditSettings().displayObjectMovePoint;
    std::vector<Anchor::ClipVector> path;
    path.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        path.push_back(getAnchorPosition(context, times[i]));
        // Dots mark every fourth sample. One section has 33 samples, so indices 0, 4 and so on to
        // 32 give 9 dots; an inserted midpoint shifts the later ones.
        if (dots && i % 4 == 0) context.anchorList->addDotAnchor(self.get(), path.back());
    }
    // Samples that are not visible stay in the path; the list splits the line at them.
    context.anchorList->addPathAnchor(self.get(), path);
}

// ---- the point anchors of filters

void AnchorEffectBase::createPointAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self) {
    // Must come first: it reads the items at the context's current time, and the calls below move
    // the context away from it.
    setCurrentAnchor(context, self, Anchor::wholeObjectIndex, 0);
    if (!positionMoves()) return;
    if (!context.facts.modelFacts("Effect::AnchorEffectBase::createAnchors")
             .isFocusObject(*context.scene, *context.object))
        return;
    const int sections = context.objectFrames().midpointCount() + 1;
    // The bound is inclusive because the end of the last section is a point too: 2 midpoints make
    // 3 sections and points 0 to 3. Points the items do not own are skipped inside the call.
    for (int point = 0; point <= sections; ++point) setSectionAnchor(context, self, point, AnchorFlag::PerPoint);
    drawMotionPath(context, self);
}

void AnchorEffectBase::setCurrentPointAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                             std::uint32_t flags) {
    Vector4 point{0, 0, 0, 1};
    // With only x and y linked, z keeps its 0. The limit of 3 protects w, which must stay 1.
    for (std::size_t i = 0; i < positionItems->size() && i < 3; ++i)
        point[i] = static_cast<float>((*positionItems)[i]->getValue(context));
    const auto& placements = context.facts.placements("Effect::AnchorEffectBase::setCurrentAnchor");
    const ObjectTransformContext placement = centredPlacement(context);
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
    const bool focused = context.facts.modelFacts("Effect::AnchorEffectBase::setCurrentAnchor")
                             .isFocusObject(*context.scene, *context.object);
    const bool moving = positionMoves();
    // While the position moves, the section anchors take the drags and this one is for display.
    if (!focused || moving) flags |= AnchorFlag::ShowsOnly;
    if (!isFilter()) flags |= AnchorFlag::Main;
    auto& item =
        addAnchor(*context.anchorList, context.object, self, index, point[0], point[1], point[2], transform, flags);
    item.dragMatrix = transform;
    // Vector 0 stays the start of the drag and vector 1 follows the current point; both begin
    // equal, so the first step counts from here.
    item.dragVectors[0] = item.dragVectors[1] = point;
    if (focused && moving) drawAnchor(*context.anchorList, self, point, transform);
}

void AnchorEffectBase::setSectionPointAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                             std::uint32_t flags) {
    const ObjectFrames frames = context.objectFrames();
    // Checked before getPointValue, so that the index is known to fit each item's values, and
    // before the context is moved.
    if (!ownsPoint(index, frames.midpointCount() + 1)) return;
    Vector4 point{0, 0, 0, 1};
    for (std::size_t i = 0; i < positionItems->size() && i < 3; ++i)
        point[i] = static_cast<float>((*positionItems)[i]->getPointValue(index));
    // Comes before centredPlacement so that the transform is the object's placement at the point's
    // own frame, not at the frame being rendered.
    moveContextTo(context, frames.pointFrame(index));
    const auto& placements = context.facts.placements("Effect::AnchorEffectBase::setSectionAnchor");
    const ObjectTransformContext placement = centredPlacement(context);
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
    auto& item =
        addAnchor(*context.anchorList, context.object, self, index, point[0], point[1], point[2], transform, flags);
    item.dragMatrix = transform;
    item.dragVectors[0] = item.dragVectors[1] = point;
}

// Returns the clip vector undivided, because the anchor list needs z and w for its visibility
// test.
Vector4 AnchorEffectBase::getPointAnchorPosition(EffectContext& context, double time) {
    moveContextTo(context, time);
    const auto& placements = context.facts.placements("Effect::AnchorEffectBase::getAnchorPosition");
    const ObjectTransformContext placement = centredPlacement(context);
    Vector4 point{0, 0, 0, 1};
    for (std::size_t i = 0; i < positionItems->size() && i < 3; ++i)
        point[i] = static_cast<float>((*positionItems)[i]->getValueAtFrame(context, time));
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
    return transformPoint(point[0], point[1], point[2], 1, transform);
}

// Each call returns only the change since the last one. If x starts at 100 and two events lead to
// 110 and 115, the steps are 10 and 5; without the update of vector 1 the second would be 15 and
// the first 10 would be added twice.
Vector3 AnchorEffectBase::dragStep(Anchor::AnchorEvent& event) const {
    const Vector4 moved = draggedPoint(event);
    const auto& current = event.dragVectors[1];
    const Vector3 step{moved[0] - current[0], moved[1] - current[1], moved[2] - current[2]};
    event.dragVectors[1] = moved;
    return step;
}

void AnchorEffectBase::addToPosition(const Anchor::AnchorEvent& event, const Vector3& step) {
    if (!positionItems || !event.object) return;
    const int midpoints = event.facts.framesOf(*event.object).midpointCount();
    // The index may be a point number or wholeObjectIndex, and updateValue receives it unchanged
    // along with the midpoint count.
    for (std::size_t i = 0; i < positionItems->size() && i < 3; ++i)
        (*positionItems)[i]->updateValue(event.index, midpoints, step[i]);
}

// dragStep runs before the body of addToPosition, so the event's current point advances even when
// there are no items to change.
void AnchorEffectBase::movePointAnchor(Anchor::AnchorEvent& event) { addToPosition(event, dragStep(event)); }

} // namespace Effect
