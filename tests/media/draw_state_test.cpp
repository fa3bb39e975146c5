// The shared state lists: every state made once on first use, also when two threads ask at once,
// and made as the index tables say.
#include "foundation/exception.h"
#include "media/internal/gl_access.h"
#include "media/render_buffer.h"
#include "tests/media/draw_fixture.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>

namespace MediaTest {
namespace {

// A default-constructed holder has no generator. Had createResource not thrown, the text would be
// empty and both searches would fail, so the test covers the throw as well as the message.
TEST(ComResource, EmptyGeneratorFailsWithTheHoldersPlace) {
    Media::ComResource<Media::BlendState> holder;
    std::string text = thrownText([&] { holder.createResource(); });
    EXPECT_NE(text.find("resource generator not set."), std::string::npos) << text;
    EXPECT_NE(text.find("Media::ComResource<Media::BlendState>::createResource"), std::string::npos) << text;
}

TEST(ComResource, TwoThreadsAskingAtOnceGetOneState) {
    // Whether the threads really collide depends on timing, so the race is repeated, each round
    // with a fresh holder and counter.
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> made{0};
        Media::ComResource<Media::RasterizerState> holder([&](std::unique_ptr<Media::RasterizerState>& slot) {
            ++made;
            // Gives the other thread a chance to run between the count and the filled slot. A
            // holder that let it in here would count a second creation.
            std::this_thread::yield();
            slot = std::make_unique<Media::RasterizerState>();
        });
        // Neither thread goes on until both have arrived, which brings the two first requests as
        // close together as possible.
        std::barrier start(2);
        // Each thread writes only its own element and the test reads them after both joins, so the
        // array needs no lock.
        const Media::RasterizerState* seen[2] = {};
        auto ask = [&](int i) {
            start.arrive_and_wait();
            seen[i] = holder.createResource();
        };
        std::thread first(ask, 0), second(ask, 1);
        first.join();
        second.join();
        // The fatal checks come after the joins: leaving the test with a thread still joinable
        // would end the whole program.
        ASSERT_EQ(made.load(), 1);
        ASSERT_EQ(seen[0], seen[1]);
        ASSERT_EQ(holder.createResource(), seen[0]);
    }
}

class DrawStates : public DrawTest {};

TEST_F(DrawStates, AskingTwiceFromTwoThreadsGivesTheSameStates) {
    // Sampler 5 is still unmade here unless another test asked for it; either way both threads
    // must see one object, made under the GPU lock on whichever thread came first.
    const Media::SamplerState* samplers[2] = {};
    // Blend state 0 is asked for in the same run, so two different lists are used from both
    // threads.
    const Media::BlendState* blends[2] = {};
    std::barrier start(2);
    auto ask = [&](int i) {
        start.arrive_and_wait();
        samplers[i] = resources->samplerStates[5];
        blends[i] = resources->blendStates[0];
    };
    std::thread first(ask, 0), second(ask, 1);
    first.join();
    second.join();
    EXPECT_NE(samplers[0], nullptr);
    EXPECT_EQ(samplers[0], samplers[1]);
    EXPECT_EQ(blends[0], blends[1]);
    // A later request from the test's own thread must find the object the two threads got.
    EXPECT_EQ(resources->blendStates[0], blends[0]);
}

TEST_F(DrawStates, BlendStatesFollowTheTable) {
    using Media::Blend;
    using Media::BlendOp;
    // Colour and alpha have separate weights, and several rows differ between the two. The alpha
    // operation is not part of this check; the pixel test below covers it.
    struct Row {
        std::size_t index;
        bool enable;
        Blend sourceColor, destinationColor;
        BlendOp colorOperation;
        Blend sourceAlpha, destinationAlpha;
    };
    // Row 9, for instance, scales the target's colour by the source alpha but takes the source's
    // alpha unchanged: 0 * s + sa * d for colour, 1 * s + 0 * d for alpha.
    const Row rows[] = {
        {0, true, Blend::One, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::InvSrcAlpha},
        {3, false, Blend::Zero, Blend::Zero, BlendOp::Add, Blend::Zero, Blend::Zero},
        {4, true, Blend::InvSrc1Alpha, Blend::Src1Alpha, BlendOp::Add, Blend::InvSrc1Alpha, Blend::Src1Alpha},
        {9, true, Blend::Zero, Blend::SrcAlpha, BlendOp::Add, Blend::One, Blend::Zero},
        {10, true, Blend::Zero, Blend::SrcColor, BlendOp::Add, Blend::Zero, Blend::One},
        {15, true, Blend::One, Blend::One, BlendOp::Max, Blend::One, Blend::One},
        {18, true, Blend::DestAlpha, Blend::One, BlendOp::Add, Blend::Zero, Blend::One},
        {19, true, Blend::BlendFactor, Blend::InvBlendFactor, BlendOp::Add, Blend::BlendFactor, Blend::InvBlendFactor},
        {20, true, Blend::InvBlendFactor, Blend::BlendFactor, BlendOp::Add, Blend::InvBlendFactor, Blend::BlendFactor},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const Media::BlendState& state = *resources->blendStates[row.index];
        EXPECT_EQ(state.enable, row.enable);
        EXPECT_EQ(state.sourceColor, row.sourceColor);
        EXPECT_EQ(state.destinationColor, row.destinationColor);
        EXPECT_EQ(state.colorOperation, row.colorOperation);
        EXPECT_EQ(state.sourceAlpha, row.sourceAlpha);
        EXPECT_EQ(state.destinationAlpha, row.destinationAlpha);
    }
    // The list runs from 0 to 20, so 21 is the first index past its end and must throw rather than
    // make a state.
    EXPECT_THROW((void)resources->blendStates[21], std::out_of_range);
}

// What each blend state does to real pixels, worked out from the state table on the CPU. Every
// state is drawn with a blend factor and then without one: a draw without a factor blends with
// (1, 1, 1, 1), whatever factor an earlier draw left behind.
TEST_F(DrawStates, EveryStateBlendsWithTheGivenFactorOrWithOnes) {
    // The reference has its own names for the weights, so the expected pixels are computed without
    // reading anything from the state objects under test.
    enum Weight {
        Zero,
        One,
        SrcColor,
        SrcAlpha,
        InvSrcAlpha,
        DestAlpha,
        InvDestAlpha,
        Src1Alpha,
        InvSrc1Alpha,
        Factor,
        InvFactor
    };
    enum Operation { Add, Max };
    struct Row {
        bool enable;
        Weight sourceColor;
        Operation colorOperation;
        Weight destinationColor;
        Weight sourceAlpha;
        Operation alphaOperation;
        Weight destinationAlpha;
    };
    // The position in this table is the index of the blend state. Columns read like the equation:
    // source weight, operation, target weight, first for colour and then for alpha.
    const Row table[21] = {
        {true, One, Add, InvSrcAlpha, One, Add, InvSrcAlpha},
        {true, InvDestAlpha, Add, One, InvDestAlpha, Add, One},
        {true, SrcAlpha, Add, InvSrcAlpha, One, Add, InvSrcAlpha},
        {false, Zero, Add, Zero, Zero, Add, Zero},
        {true, InvSrc1Alpha, Add, Src1Alpha, InvSrc1Alpha, Add, Src1Alpha},
        {true, Src1Alpha, Add, InvSrc1Alpha, Src1Alpha, Add, InvSrc1Alpha},
        {true, InvSrc1Alpha, Add, Zero, InvSrc1Alpha, Add, Zero},
        {true, Zero, Add, SrcAlpha, Zero, Add, SrcAlpha},
        {true, Zero, Add, InvSrcAlpha, Zero, Add, InvSrcAlpha},
        {true, Zero, Add, SrcAlpha, One, Add, Zero},
        {true, Zero, Add, SrcColor, Zero, Add, One},
        {true, One, Add, One, One, Add, InvSrcAlpha},
        {true, One, Add, One, InvDestAlpha, Add, One},
        {true, Factor, Add, One, Factor, Add, InvSrcAlpha},
        {true, DestAlpha, Add, Zero, DestAlpha, Add, Zero},
        {true, One, Max, One, One, Max, One},
        {true, Zero, Add, SrcAlpha, Zero, Add, One},
        {true, One, Add, One, One, Add, One},
        {true, DestAlpha, Add, One, Zero, Add, One},
        {true, Factor, Add, InvFactor, Factor, Add, InvFactor},
        {true, InvFactor, Add, Factor, InvFactor, Add, Factor},
    };
    const std::vector<Rgba> sources = {{0.5f, 0.25f, 0.125f, 0.5f},
                                       {0.75f, 0.5f, 0.25f, 1.0f},
                                       {0.0625f, 0.125f, 0.25f, 0.25f},
                                       {0.875f, 0.625f, 0.375f, 0.75f}};
    const std::vector<Rgba> targets = {
        {0.25f, 0.5f, 0.75f, 0.75f}, {0.125f, 0.25f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.25f, 1.0f}, {0, 0, 0, 0}};
    // Must equal the constant that the shader below writes to its second output, because the
    // Src1Alpha weights are worked out from this copy. Its alpha gives 0.375, and 0.625 for the
    // inverse.
    const Rgba second = {0.25f, 0.5f, 0.75f, 0.375f};
    // The channels differ, so a factor applied from the wrong channel shows up in the result.
    const Rgba factor = {0.25f, 0.5f, 0.75f, 0.625f};
    const Rgba ones = {1, 1, 1, 1};

    Media::PixelShader shader;
    // Load fetches the texel at the pixel's own position without filtering, so target pixel x
    // receives exactly sources[x].
    shader.compile("two_outputs.hlsl", R"(
Texture2D source : register(t0);
struct Output { float4 colour : SV_Target0; float4 second : SV_Target1; };
Output main(float4 position : SV_Position) {
    Output result;
    result.colour = source.Load(int3(position.xy, 0));
    result.second = float4(0.25, 0.5, 0.75, 0.375);
    return result;
}
)",
                   "main");
    // Four pixels in one row test four source and target pairs per draw. The last target is fully
    // transparent black, where the DestAlpha weight is 0 and its inverse is 1.
    Media::ResourceBuffer source(*halfImage(4, 1, sources));
    Media::RenderBuffer target;
    target.createTexture2D(4, 1);

    // Computes one blended pixel from source s, target d and blend factor k. Sums are not clamped:
    // state 17 on pixel 2 wants red 0.0625 + 1 = 1.0625, so the target has to hold values above 1.
    auto expected = [&](const Row& row, const Rgba& s, const Rgba& d, const Rgba& k) {
        Rgba result{};
        for (int c = 0; c < 4; ++c) {
            auto weight = [&](Weight w) {
                switch (w) {
                case Zero: return 0.0f;
                case One: return 1.0f;
                case SrcColor: return s[c];
                case SrcAlpha: return s[3];
                case InvSrcAlpha: return 1 - s[3];
                case DestAlpha: return d[3];
                case InvDestAlpha: return 1 - d[3];
                case Src1Alpha: return second[3];
                case InvSrc1Alpha: return 1 - second[3];
                case Factor: return k[c];
                case InvFactor: return 1 - k[c];
                }
                return 0.0f;
            };
            bool alpha = c == 3;
            Operation operation = alpha ? row.alphaOperation : row.colorOperation;
            // With blending off the source replaces the target, and the zero weights in row 3 play
            // no part.
            if (!row.enable) {
                result[c] = s[c];
            } else if (operation == Max) {
                // The maximum is taken of the unweighted values, as OpenGL does for this
                // operation, so the weights in row 15 have no effect.
                result[c] = std::max(s[c], d[c]);
            } else {
                // State 0 on pixel 0: red is 0.5 * 1 + 0.25 * (1 - 0.5) = 0.625, alpha is 0.5 * 1
                // + 0.75 * 0.5 = 0.875.
                result[c] = s[c] * weight(alpha ? row.sourceAlpha : row.sourceColor) +
                            d[c] * weight(alpha ? row.destinationAlpha : row.destinationColor);
            }
        }
        return result;
    };
    for (std::size_t index = 0; index < 21; ++index) {
        // The order matters, since the draw without a factor must follow one that set it. State 19
        // on pixel 0 tells them apart: red is 0.5 * 0.25 + 0.25 * 0.75 = 0.3125 with the factor,
        // but 0.5 with ones. A leftover factor would give 0.3125 again.
        for (bool withFactor : {true, false}) {
            SCOPED_TRACE(std::to_string(index) + (withFactor ? " with a factor" : " without a factor"));
            // Every draw blends into the target, so its starting pixels are restored each time;
            // otherwise the second draw would build on the first one's result.
            target.upload(*halfImage(4, 1, targets), "test");
            shader.drawToRenderBuffer(target, source, withFactor ? factor.data() : nullptr,
                                      resources->blendStates[index]);
            auto result = target.readImageBuffer();
            for (std::uint32_t x = 0; x < 4; ++x) {
                Rgba want = expected(table[index], sources[x], targets[x], withFactor ? factor : ones);
                Rgba got = pixel(*result, x, 0);
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(got[c], want[c], 2e-3f) << "pixel " << x << " channel " << c;
                }
            }
        }
    }
}

TEST_F(DrawStates, RasterizerAndSamplerStatesFollowTheTables) {
    EXPECT_EQ(resources->rasterizerStates[0]->cullFace, Media::CullMode::None);
    EXPECT_EQ(resources->rasterizerStates[1]->cullFace, Media::CullMode::Back);
    EXPECT_TRUE(resources->rasterizerStates[2]->wireframe);

    struct Row {
        std::size_t index;
        GLint filter, wrapS, wrapT;
    };
    const Row rows[] = {{0, GL_LINEAR, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
                        {2, GL_LINEAR, GL_REPEAT, GL_REPEAT},
                        {4, GL_LINEAR, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER},
                        {6, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}};
    // The queries below call OpenGL directly, so the test holds the service's lock itself for the
    // whole loop.
    auto lock = service->lock();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        GLuint id = Media::GlAccess::sampler(*resources->samplerStates[row.index]);
        GLint value = 0;
        glGetSamplerParameteriv(id, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, row.filter);
        glGetSamplerParameteriv(id, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, row.wrapS);
        glGetSamplerParameteriv(id, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, row.wrapT);
        // Starts at 1 so that a query which wrote nothing could not pass for the transparent
        // border expected below.
        GLfloat border[4] = {1, 1, 1, 1};
        glGetSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_EQ(border[3], 0.0f);
    }
}

TEST_F(DrawStates, SharedConstantsReachTheShader) {
    Media::ResourceBuffer output(3, 3);
    // The constants are set before the draw that reads them. All four values are exact in half
    // floats, which is why the pixel can be compared with == and no tolerance.
    shaders().setConstants(Shader::ColorConstants{{0.5f, 0.25f, 0.125f, 1.0f}});
    shaders().image(Shader::Fill).drawNoSource(output, nullptr, nullptr);
    // The far corner of the 3 x 3 target shows that the fill reaches the whole image and not just
    // its first pixel.
    EXPECT_EQ(readImage(output).at(2, 2), (Rgba{0.5f, 0.25f, 0.125f, 1.0f}));
    // One colour of four 4-byte floats.
    EXPECT_EQ(shaders().constantBuffer.size(), 16u);
}

} // namespace
} // namespace MediaTest
