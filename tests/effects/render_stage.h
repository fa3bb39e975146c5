#pragma once
// A small scene rendered by a real video worker with the settings it reads, for the tests that
// compare whole frames drawn by two paths.
#include "effect/effect_base.h"
#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "tests/render/paint_effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace RenderStageTest {

// The owner of the project lock, answering the test's scene as the current one.
class SceneSections : public Edit::SectionOwner {
public:
    explicit SceneSections(Edit::Scene& scene) : SectionOwner(nullptr, nullptr), scene_(scene) {}
    std::shared_ptr<Edit::Scene> getCurrentScene() const override {
        return std::shared_ptr<Edit::Scene>(std::shared_ptr<void>(), &scene_);
    }

private:
    Edit::Scene& scene_;
};

// A scene of the given size and the worker that renders it, made at the first frame and kept
// until `newWorker` (a fresh worker remembers nothing of earlier frames).
struct Stage {
    Stage(int width, int height) {
        systemDocument.getOrCreateValue("Config", "TemporaryImageCacheSize").text = "67108864";
        style.getOrCreateValue("Color", "ClippingObjectMask").text = "ff00ff80";
        scene.width = width;
        scene.height = height;
    }
    void add(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> chain, int start = 0, int end = 99) {
        auto object = scene.addObject(layer, start, end);
        object->effects = std::move(chain);
        scene.flushLayers();
    }
    void newWorker() {
        worker = std::make_unique<Render::RenderVideoWorker>(
            sections, mainIni, systemDocument, style, Render::RenderWorkerBase::Seams{{}, [](std::exception_ptr) {}});
    }
    PaintTest::Frame render(int number) {
        if (!worker) newWorker();
        return PaintTest::renderFrame(*worker, Render::RenderTaskType::Output, number);
    }

    Edit::Scene scene{0, 0};
    SceneSections sections{scene};
    System::IniFile mainIni, systemDocument, style;
    std::unique_ptr<Render::RenderVideoWorker> worker; // first to go
};

inline bool sameBytes(const Media::ImageBuffer& a, const Media::ImageBuffer& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    const std::size_t rowBytes = std::min(a.pitch, b.pitch);
    for (std::uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    return true;
}

} // namespace RenderStageTest
