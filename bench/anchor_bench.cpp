// The preview's anchor control on a busy frame: laying out 5 000 anchors (the dots of movement
// paths and 200 object areas) with one hit test, and one drag step of 50 selected objects with
// its edit section (lock, flush, announcements). Aims: under 2 ms and under 5 ms.
#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/message_box.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "ui/timeline/preview_anchor_control.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int areaCount = 200;
constexpr int anchorCount = 5000;
constexpr int draggedCount = 50;

// A data folder of its own, so that the settings the services read and write stay out of the user's.
struct DataFolder {
    DataFolder() {
        path = std::filesystem::temp_directory_path() / ("lumora2_anchor_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("LUMORA2_DATA", path.c_str(), 1);
        System::FileName::initializeVariableList();
    }
    ~DataFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

// Moves an item by the drag's steps, as a position effect does.
class BenchMover : public Effect::EffectBase {
public:
    BenchMover() { role = Effect::EffectRole::Output; }
    bool anchorEvent(Anchor::AnchorEvent& event) override {
        x.value += event.stepX;
        return false;
    }
    Effect::EffectItemInteger x{&items, Effect::ItemType::Integer, "X"};
};

class BenchControl : public Anchor::AnchorControl {
public:
    using AnchorControl::AnchorControl;

protected:
    Effect::EffectFacts eventFacts() const override { return {}; }
};

struct Setup {
    Setup() {
        System::MessageBox::install(box);
        edit = std::make_unique<Edit::EditService>(&events, &undo);
        edit->arguments = std::vector<std::string>{};
        control = std::make_unique<BenchControl>(edit.get());
        control->setImageRect(0, 0, 1280, 720, 1400, 800);
        Edit::UpdateSection section;
        edit->beginUpdateSection(section);
        auto scene = edit->getCurrentScene();
        for (int i = 0; i < areaCount; ++i) {
            auto mover = std::make_shared<BenchMover>();
            auto object = scene->addObject(i, 0, 99);
            object->effects = {mover};
            objects.push_back(object);
            movers.push_back(mover);
        }
        scene->flushLayers();
        edit->endUpdateSection(section);
        for (int i = 0; i < draggedCount; ++i) edit->selectObject(objects[static_cast<std::size_t>(i)], false);
        fill(control->anchors);
    }
    // The areas spread over the frame, then dots along their movement paths.
    void fill(Anchor::AnchorList& list) const {
        list.clear();
        for (int i = 0; i < areaCount; ++i) {
            const float x = -0.9f + 1.8f * static_cast<float>(i % 20) / 19,
                        y = -0.9f + 1.8f * static_cast<float>(i / 20) / 9;
            auto& area = list.append(Anchor::Kind::Rect, objects[static_cast<std::size_t>(i)],
                                     movers[static_cast<std::size_t>(i)], Anchor::wholeObjectIndex, 0x4018000);
            area.points = {
                {x - 0.04f, y + 0.04f}, {x - 0.04f, y - 0.04f}, {x + 0.04f, y - 0.04f}, {x + 0.04f, y + 0.04f}};
            area.snapPoints = area.points;
        }
        for (int i = areaCount; i < anchorCount; ++i) {
            auto& dot = list.append(Anchor::Kind::Dot, nullptr, nullptr, 0, 0);
            dot.owner = movers[static_cast<std::size_t>(i % areaCount)].get();
            const float t = static_cast<float>(i) / anchorCount;
            dot.points = {{-0.95f + 1.9f * t, 0.5f * static_cast<float>((i * 7919) % 100) / 100}};
        }
    }

    DataFolder data;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    Event::EventService events;
    Undo::UndoService undo;
    std::unique_ptr<Edit::EditService> edit;
    std::vector<std::shared_ptr<Edit::Object>> objects;
    std::vector<std::shared_ptr<BenchMover>> movers;
    std::unique_ptr<BenchControl> control;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_LayoutAndHitTest(benchmark::State& state) {
    auto& s = setup();
    int x = 0;
    for (auto _ : state) {
        s.control->layoutAnchors();
        benchmark::DoNotOptimize(s.control->findAnchorAt(100 + x, 300));
        x = (x + 37) % 1000;
    }
    state.SetItemsProcessed(state.iterations() * anchorCount);
}
BENCHMARK(BM_LayoutAndHitTest)->Unit(benchmark::kMicrosecond);

void BM_DragStepOfFiftySelected(benchmark::State& state) {
    auto& s = setup();
    s.control->layoutAnchors();
    // The press on the first selected object's area takes every selected object along.
    const auto& first = s.control->anchors[0];
    s.control->setHoverAnchor(&s.control->anchors[0]);
    s.control->pressAnchor(static_cast<int>(first.screenCentre.x), static_cast<int>(first.screenCentre.y));
    if (s.control->dragEvents().size() != draggedCount) state.SkipWithError("the selected objects are not dragged");
    int step = 0;
    for (auto _ : state) s.control->moveAnchorDrag(++step % 200, 0);
    // A failing step would end the drag and leave the rest unmeasured.
    if (s.control->dragState() == Anchor::AnchorControl::idle) {
        const auto& requests = s.box->requests;
        state.SkipWithError(("the drag ended: " + (requests.empty() ? std::string() : requests.back().text)).c_str());
    }
    s.control->endAnchorDrag();
}
BENCHMARK(BM_DragStepOfFiftySelected)->Unit(benchmark::kMicrosecond);

} // namespace
