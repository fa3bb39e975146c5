// The shared draw resources as the editor's own start-up builds them: right after the GPU service,
// reached by GPU users and by panels drawing into the window, released at exit.
#include "media/direct3d_instance.h"
#include "media/render_target.h"
#include "media/resource/brush.h"
#include "media/resource/resource_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "ui/window/window_service.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

namespace X = TestSupport::X;

class SharedDrawResources : public X::DisplayTest {};

// The pixels of the rectangle on the window's backing surface that differ from the colour.
int differing(cairo_surface_t* surface, int left, int top, int right, int bottom, std::uint32_t colour) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += (*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF) != colour;
    return count;
}

TEST_F(SharedDrawResources, ThePanelsOfTheRunningProgramDrawWithThem) {
    {
        TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
            data.write("style.conf", "[Font]\r\nControl=10\r\n[Color]\r\nProbe=000000\r\nProbeText=ffffff\r\n");
        });
        ASSERT_TRUE(Resource::ResourceService::exists());
        auto& shared = Resource::ResourceService::get();
        // GPU users reach the one set of states and shaders through the service.
        EXPECT_EQ(&Media::Direct3DInstance().shaders, &shared.drawResources.get().shaders);
        EXPECT_EQ(shared.textFormats[1].getSize(), 8);
        EXPECT_EQ(shared.textFormats[1].getName(), shared.textFormats[0].getName());
        ASSERT_NE(shared.randomRampTexture.createResource(), nullptr);

        // A control of the window draws a label with the shared "Footer" format, clipped to itself.
        auto& window = Window::WindowService::get();
        ASSERT_GE(window.renderTarget().width(), 240);
        Media::RenderTarget control(*window.renderTarget().drawState());
        control.setArea({20, 20, 120, 40});
        const auto back = Resource::ColorBrush::create("Probe");
        const auto text = Resource::ColorBrush::create("ProbeText");
        {
            Media::DrawScope draw(control);
            control.fillRectangle(-20, -20, 200, 60, back.get());
            Media::DrawAreaScope area;
            control.beginDrawArea(area, 0, 0, 120, 40, false);
            control.drawText("共有の描画資源で描くラベルです", shared.textFormats[7].get(), text.get(), 4, 4, 0, 0);
        }
        cairo_surface_t* surface = window.renderTarget().surface();
        EXPECT_GT(differing(surface, 20, 20, 140, 60, 0x000000), 20);
        EXPECT_EQ(differing(surface, 140, 0, 220, 80, 0x000000), 0);
        EXPECT_EQ(window.renderTarget().drawDepth(), 0);
    }
    EXPECT_FALSE(Resource::ResourceService::exists());
}

} // namespace
