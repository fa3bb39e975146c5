// A text object's frame as the text source makes it: a 200-character Japanese text at size 40
// with the "縁取り文字" border, measured and drawn as one block, drawn per character into the
// atlas and cut into one image per character, and measured only.
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/text_draw.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string& japaneseText() {
    static const std::string text = [] {
        const std::string line = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
                                 "何でも薄暗いじめじめした所で";
        std::string all;
        for (int i = 0; i < 4; ++i) all += line + "\n"; // 4 lines of 47 characters, 188 glyphs
        return all + "ニャーニャー泣いていた事だけは記憶";
    }();
    return text;
}

void useGpu() {
    static bool made = [] {
        Media::Direct3DService::acquire();
        Media::DrawResources::acquire();
        return true;
    }();
    (void)made;
}

void setUp(Media::TextDraw& layout, bool border = true) {
    layout.text = japaneseText();
    layout.fontName = "Noto Sans CJK JP";
    layout.fontSize = 40;
    layout.edgeFactor = border ? 0.15f : 0.0f; // "縁取り文字", or "標準文字"
    layout.roundJoin = true;
    layout.edgeColor = {0, 0, 0, 1};
    layout.displayTime = 1e9;
}

void MeasureOnly(benchmark::State& state) {
    for (auto _ : state) {
        Media::TextDraw layout;
        setUp(layout);
        layout.layout();
        benchmark::DoNotOptimize(layout.width);
    }
}
BENCHMARK(MeasureOnly)->Unit(benchmark::kMillisecond);

// state.range(0): 1 with the border.
void Block(benchmark::State& state) {
    useGpu();
    for (auto _ : state) {
        Media::TextDraw layout;
        setUp(layout, state.range(0) != 0);
        layout.layout();
        Media::ResourceBuffer image(static_cast<std::uint32_t>(layout.imageWidth()),
                                    static_cast<std::uint32_t>(layout.imageHeight()));
        image.clearUav(0);
        layout.draw(image);
        Media::Direct3DService::get().flush();
        state.counters["glyphs"] = layout.glyphCount;
    }
}
BENCHMARK(Block)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void PerCharacter(benchmark::State& state) {
    useGpu();
    for (auto _ : state) {
        Media::TextDraw layout;
        setUp(layout);
        layout.layout();
        auto atlas = layout.drawAtlas();
        int images = 0;
        layout.drawToBuffer(
            *atlas, [&](std::unique_ptr<Media::ResourceBuffer>&, int, float, float, float, float) { ++images; });
        Media::Direct3DService::get().flush();
        state.counters["images"] = images;
    }
}
BENCHMARK(PerCharacter)->Unit(benchmark::kMillisecond);

} // namespace
