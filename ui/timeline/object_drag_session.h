#pragma once
// One object drag of the timeline (move, start edge, end edge or midpoint) applied to the current
// scene: the drag is one undo step holding an update of every selected object, and each applied
// step is its own edit section that flushes the layers, makes the setting panel recount its
// sections and refreshes the time-control window.
#include <memory>
#include <vector>

#include "model/edit_section.h"
#include "model/scene.h"
#include "ui/timeline/timeline_drag.h"

namespace Component {

class ObjectDragSession {
public:
    explicit ObjectDragSession(Edit::SectionOwner& owner) : owner_(owner) {}

    // Opens the undo step and takes the snapshot; `drag` holds where the drag began.
    void begin(const DragRecord& drag, std::vector<std::shared_ptr<Edit::Object>> selection, int midpoint = -1);
    bool active() const { return drag_.kind != DragKind::none; }
    const DragRecord& drag() const { return drag_; }
    const SelectionSnapshot& snapshot() const { return snapshot_; }

    // A move step with the view's visible frames and layer range; returns the applied deltas.
    MoveDelta move(int firstFrame, int visibleFrames, int layerRange, int dL, int dF);
    // An edge or midpoint step; returns the delta applied to the first selected object.
    int resizeStart(int d);
    int resizeEnd(int d);
    int dragMidpoint(int d);
    // Left (-1) or Right (+1) during the drag: the frame step of its kind. Returns the applied delta;
    // the view's visible frames and layer range bound a move.
    int keyStep(int d, int firstFrame, int visibleFrames, int layerRange);
    // Tells the source effect of a single object whose start or end was dragged where that edge
    // was before, so that it may align its media; then commits the undo step and ends the drag.
    void finish();

private:
    template <typename Limit, typename Apply>
    int resizeEdge(int d, Limit limit, Apply apply);
    Edit::Scene& scene() const;
    void notifyTrim();
    Edit::SectionOwner& owner_;
    DragRecord drag_;
    SelectionSnapshot snapshot_;
    std::vector<std::shared_ptr<Edit::Object>> selection_;
    int midpoint_ = -1;
};

} // namespace Component
