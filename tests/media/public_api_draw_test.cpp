// Effect code draws through media's public types alone: no public header of media brings in GL,
// and states, views and shaders described with them draw as asked.
#include "media/builtin_quads.h"
#include "media/builtin_shader_set.h"
#include "media/com_resource.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/draw_state_lists.h"
#include "media/draw_surface.h"
#include "media/dxgi_format.h"
#include "media/render_buffer.h"
#include "media/render_state.h"
#include "media/resource_buffer.h"
#include "media/resource_convert.h"
#include "media/resource_view.h"
#include "media/shader.h"
#include "media/shader_compile.h"
#include "media/texture_image.h"
#include "media/vertex_buffer_common.h"

#ifdef EPOXY_GL_H
#error "a public header of media includes GL"
#endif

#include "tests/media/draw_fixture.h"

namespace MediaTest {
namespace {

TEST_F(DrawTest, StatesAndViewsOfOurOwnDrawAsAsked) {
    FloatImage colours(2, 2, [](int x, int y) {
        return Rgba{0.5f, 0.25f * static_cast<float>(x + 1), 1, 0.5f + 0.25f * static_cast<float>(y)};
    });
    FloatImage frame(2, 2, [](int x, int y) { return Rgba{0.5f * static_cast<float>(x), 1, 0.5f, 0.25f * y}; });
    auto source = colours.upload();
    auto target = frame.upload();
    // Source times target colour, alpha replaced: a state that none of the shared lists holds.
    Media::BlendState multiply;
    multiply.enable = true;
    multiply.sourceColor = Media::Blend::DestColor;
    multiply.destinationColor = Media::Blend::Zero;
    multiply.sourceAlpha = Media::Blend::One;
    multiply.destinationAlpha = Media::Blend::Zero;
    shaders().image(Shader::Copy).draw(*target, *source, &multiply);
    auto multiplied = [&](int x, int y) {
        Rgba s = colours.at(x, y), d = frame.at(x, y);
        return Rgba{s[0] * d[0], s[1] * d[1], s[2] * d[2], s[3]};
    };
    EXPECT_TRUE(matches(readImage(*target), multiplied));

    // The work image's view drawn into a frame, which is then read through its own view.
    Media::RenderBuffer output;
    output.createTexture2D(2, 2);
    shaders().image(Shader::Copy).drawView(output, target->createShaderResourceView(), resources->blendStates[3]);
    Media::ResourceBuffer back(2, 2);
    shaders().image(Shader::Copy).drawFromRenderBuffer(back, output);
    EXPECT_TRUE(matches(readImage(back), multiplied));
    EXPECT_FALSE(Media::ShaderResourceView{});
    EXPECT_TRUE(target->createShaderResourceView());
    EXPECT_EQ(target->createShaderResourceView(), target->createShaderResourceView());
}

} // namespace
} // namespace MediaTest
