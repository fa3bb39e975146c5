// A text object's frame as the text source makes it: a 200-character Japanese text at size 40
// with the "縁取り文字" border, measured and drawn as one block, drawn per character into the
// atlas and cut into one image per character, and measured only. And the memory a run of font
// changes leaves behind.
#include "bench/resident_memory.h"
#include "media/direct2d_service.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/text_draw.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The process's resident memory in MB.
double residentMegabytes() { return static_cast<double>(BenchSupport::residentBytes()) / (1024.0 * 1024.0); }

// One font change as a text makes it: the face at a size, glyph metrics and the outlines' Cairo
// font.
void changeFont(const std::string& family, int change) {
    Resource::FontFace face;
    face.setFont(family, 24.0f + static_cast<float>(change % 3), (change & 1) != 0, (change & 2) != 0, false);
    for (const char32_t code : {U'A', U'g', U'あ', U'漢'}) {
        Resource::FontGlyph glyph;
        glyph.setGlyph(face, code);
        cairo_glyph_t outline{glyph.glyphIndex, 0, 0};
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(face.scaledFont(), &outline, 1, &extents);
        benchmark::DoNotOptimize(extents.width);
    }
}

// 1,000 font changes: the resident memory after the first 100 and its peak over the rest, the
// growth between them, and the faces loaded at the end. state.range(0) 1: the installed families
// in their four styles, as the program's font registry names them; 0: a thousand names of no
// installed family without the registry, each its own face to the face loader.
void FontChanges(benchmark::State& state) {
    const bool registered = state.range(0) != 0;
    std::vector<std::string> families;
    if (registered) {
        for (const auto* define : Media::Direct2DService::acquire().getFontListByName())
            families.push_back(define->getName());
    } else {
        for (int n = 0; n < 1000; ++n) families.push_back("No Such Family " + std::to_string(n));
    }
    if (families.empty()) state.SkipWithError("no fonts installed");
    for (auto _ : state) {
        if (families.empty()) break;
        double afterHundred = 0, peak = 0;
        for (int change = 1; change <= 1000; ++change) {
            const auto pick = static_cast<std::size_t>(registered ? change / 4 : change);
            changeFont(families[pick % families.size()], change);
            if (change == 100) afterHundred = residentMegabytes();
            if (change > 100 && change % 10 == 0) peak = std::max(peak, residentMegabytes());
        }
        state.counters["rss_mb_after_100"] = afterHundred;
        state.counters["rss_mb_peak_after"] = peak;
        state.counters["rss_growth_mb"] = peak - afterHundred;
        state.counters["faces_loaded"] = static_cast<double>(Resource::FontFace::liveFaceCount());
    }
    if (registered) Media::Direct2DService::release();
}
BENCHMARK(FontChanges)->ArgName("registered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
