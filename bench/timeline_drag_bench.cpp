// One move step of a timeline drag: 50 selected objects among 10 000 on 100 layers are resolved
// against their neighbours, moved and the layers flushed, alone and inside its edit section.
// Budget: 2 ms.
#include "foundation/event_service.h"
#include "model/project.h"
#include "model/undo_service.h"
#include "ui/timeline/object_drag_session.h"
#include "ui/timeline/timeline_drag.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void MoveFiftyAmongTenThousand(benchmark::State& state) {
    Edit::LayerObjectManager layers;
    std::vector<std::shared_ptr<Edit::Object>> selection;
    // 100 objects of 10 frames with gaps of 5 on each layer; the middle object of every other layer
    // is selected.
    for (int layer = 0; layer < 100; ++layer) {
        for (int i = 0; i < 100; ++i) {
            auto object = layers.addObject(layer, i * 15, i * 15 + 9);
            if (i == 50 && layer % 2 == 0) {
                object->selected = true;
                selection.push_back(object);
            }
        }
    }
    layers.flushLayers();
    const Component::SelectionSnapshot snapshot = Component::takeSnapshot(selection);
    const Component::MoveContext context{&layers, &snapshot, 0, 1601, 120};
    Component::DragRecord drag;
    drag.kind = Component::DragKind::move;
    drag.startFrame = drag.currentFrame = 800;
    int direction = 1;
    for (auto _ : state) {
        const Component::MoveDelta delta = Component::planMove(context, drag, 0, direction);
        for (const auto& object : selection) {
            object->start += delta.frame;
            object->end += delta.frame;
            layers.layerEntryAt(object->layer).sortNeeded = true;
        }
        layers.flushLayers();
        drag.currentFrame += delta.frame;
        direction = -direction;
        benchmark::DoNotOptimize(delta);
    }
    if (drag.currentFrame != 800 && drag.currentFrame != 801) {
        state.SkipWithError("the selection did not move");
    }
}
BENCHMARK(MoveFiftyAmongTenThousand)->Unit(benchmark::kMicrosecond);

// The project's root scene current, as the edit service keeps it.
class Owner : public Edit::SectionOwner {
public:
    Owner(Event::EventService* events, Undo::UndoService* undo) : SectionOwner(events, undo) {
        undo->setSectionOwner(this);
        scene = project.getScene(0);
        undo->setCurrentHistory(&scene->undoHistory);
    }
    std::shared_ptr<Edit::Scene> getCurrentScene() const override { return scene; }
    Edit::Project project;
    std::shared_ptr<Edit::Scene> scene;
};

// The same step through the drag session: its edit section with the lock, the flush and the hooks.
void MoveStepWithSection(benchmark::State& state) {
    Event::EventService events;
    Undo::UndoService undo;
    Owner owner(&events, &undo);
    std::vector<std::shared_ptr<Edit::Object>> selection;
    for (int layer = 0; layer < 100; ++layer) {
        for (int i = 0; i < 100; ++i) {
            auto object = owner.scene->addObject(layer, i * 15, i * 15 + 9);
            if (i == 50 && layer % 2 == 0) {
                object->selected = true;
                selection.push_back(object);
            }
        }
    }
    owner.scene->flushLayers();
    Component::ObjectDragSession session(owner);
    Component::DragRecord drag;
    drag.kind = Component::DragKind::move;
    drag.startFrame = drag.currentFrame = 800;
    session.begin(drag, selection);
    int direction = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.move(0, 1601, 120, 0, direction));
        direction = -direction;
    }
    session.finish();
}
BENCHMARK(MoveStepWithSection)->Unit(benchmark::kMicrosecond);

} // namespace
