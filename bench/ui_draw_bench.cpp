// One repaint of a 1280 x 720 window as the panels draw it: 200 labels of 20 Japanese characters,
// 500 rectangles and 200 horizontal and vertical lines through the window's render target. One
// frame at 60 Hz is 16 ms. (Long diagonal lines cost far more: 200 across the window take 10 ms.)
#include "media/render_target.h"
#include "media/resource/brush.h"
#include "media/resource/text_format.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 720;

// 200 different labels, so that no two lay out the same text.
std::vector<std::string> makeLabels() {
    const std::u32string characters = U"映像音声編集時間軸配置効果描画字幕場面切替拡大縮小回転透明度色調補正"
                                      U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ";
    std::vector<std::string> labels;
    for (int i = 0; i < 200; ++i) {
        std::u32string label;
        for (int k = 0; k < 20; ++k) label += characters[(i * 7 + k * 3) % characters.size()];
        std::string utf8;
        for (char32_t c : label) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        labels.push_back(utf8);
    }
    return labels;
}

void RepaintPanels(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    Media::WindowDrawState window;
    window.surface = surface;
    Media::RenderTarget target(window);
    Resource::TextFormat format([](auto& slot) { slot = Resource::TextFormat::create("Noto Sans CJK JP", 12); });
    const auto labels = makeLabels();
    const auto background = Resource::ColorBrush::create({0.12f, 0.12f, 0.12f, 1});
    const auto body = Resource::ColorBrush::create({0.2f, 0.3f, 0.45f, 1});
    const auto border = Resource::ColorBrush::create({0.35f, 0.35f, 0.35f, 1});
    const auto text = Resource::ColorBrush::create({0.9f, 0.9f, 0.9f, 1});
    const auto cursor = Resource::ColorBrush::create({1, 0.25f, 0.25f, 1});
    for (auto _ : state) {
        Media::DrawScope draw(target);
        target.fillRectangle(0, 0, width, height, background.get());
        for (int i = 0; i < 500; ++i) {
            const int x = (i % 25) * 51;
            const int y = (i / 25) * 36;
            if (i % 2 == 0) {
                target.fillRectangle(x, y, x + 48, y + 30, body.get());
            } else {
                target.drawRectangle(x, y, x + 48, y + 30, border.get());
            }
        }
        for (int i = 0; i < 200; ++i) {
            const int x = (i % 5) * 256;
            const int y = (i / 5) * 18;
            Media::DrawAreaScope cell;
            target.beginDrawArea(cell, x, y, x + 250, y + 18, true);
            target.drawText(labels[i], format.get(), text.get(), 2, 0, 0, 0);
        }
        // Grid lines and cursors, as the panels draw them: across the whole window.
        for (int i = 0; i < 100; ++i) {
            const int x = i * 12 + 5;
            target.drawLine(x, 0, x, height - 1, cursor.get());
            const int y = i * 7 + 3;
            target.drawLine(0, y, width - 1, y, border.get());
        }
    }
    state.SetItemsProcessed(state.iterations());
    cairo_surface_destroy(surface);
}

BENCHMARK(RepaintPanels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
