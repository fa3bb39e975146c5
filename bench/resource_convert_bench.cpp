// A 1920 x 1080 YUY2 picture into a work image and on to an 8-bit BGRA picture, per frame: the
// path of a movie frame from the reader to a plug-in or the clipboard.
#include "bench/bench_folder.h"
#include "foundation/ini_file.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource_convert.h"
#include "media/yuv_format.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

void loadYuvTables() {
    const BenchSupport::TempFolder folder("resource_convert_bench");
    const std::filesystem::path path = folder.path() / "yuv.conf";
    {
        std::ofstream file(path, std::ios::binary);
        file << "[YUV2RGB]\r\n0=BT.709,0,1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0\r\n"
                "[RGB2YUV]\r\n0=BT.709,0,0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153,-0.045847\r\n";
    }
    System::IniFile document;
    document.loadFile(path.string());
    Media::YUVformat::InitializeColorTable(document);
}

void Yuy2ToWorkImageToBgra(benchmark::State& state) {
    Media::Direct3DService& service = Media::Direct3DService::acquire();
    Media::DrawResources& resources = Media::DrawResources::acquire();
    loadYuvTables();
    {
        auto picture = Media::ImageBuffer::create(Media::DxgiFormat::Yuy2, width, height);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = picture->row(y);
            for (std::uint32_t x = 0; x < width * 2; ++x) {
                row[x] = static_cast<std::uint8_t>(x % 2 == 0 ? 16 + (x + y) % 220 : 128 + (x / 4 + y) % 64);
            }
        }
        Media::ResourceBuffer work(0, 0);
        Media::RenderBuffer bgra;
        bgra.format = Media::DxgiFormat::B8G8R8A8Unorm;
        bgra.createTexture2D(width, height);
        // The first draws compile the shaders for the rasteriser; keep them out of the timing.
        Media::ResourceConvert().convert(*picture, work, {0, 0});
        resources.shaders.image(Shader::ValidPremultiplied).drawRenderBufferSource(bgra, work);
        for (auto _ : state) {
            Media::ResourceConvert().convert(*picture, work, {0, 0});
            // Premultiplied colours held inside 0 to alpha, then read back as BGRA bytes.
            resources.shaders.image(Shader::ValidPremultiplied).drawRenderBufferSource(bgra, work);
            auto result = bgra.readImageBuffer();
            benchmark::DoNotOptimize(result->data.data());
        }
        state.SetItemsProcessed(state.iterations());
    }
    Media::DrawResources::release();
    Media::Direct3DService::release();
    (void)service;
}

BENCHMARK(Yuy2ToWorkImageToBgra)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
