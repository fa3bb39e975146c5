// The shared state lists: every state made once on first use, also when two threads ask at once,
// and made as the index tables say.
#include "foundation/exception.h"
#include "tests/media/draw_fixture.h"

#include <atomic>
#include <barrier>
#include <thread>

namespace MediaTest {
namespace {

TEST(ComResource, EmptyGeneratorFailsWithTheHoldersPlace) {
    Media::ComResource<Media::BlendState> holder;
    std::string text = thrownText([&] { holder.createResource(); });
    EXPECT_NE(text.find("resource generator not set."), std::string::npos) << text;
    EXPECT_NE(text.find("Media::ComResource<Media::BlendState>::createResource"), std::string::npos) << text;
}

TEST(ComResource, TwoThreadsAskingAtOnceGetOneState) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> made{0};
        Media::ComResource<Media::RasterizerState> holder([&](std::unique_ptr<Media::RasterizerState>& slot) {
            ++made;
            std::this_thread::yield();
            slot = std::make_unique<Media::RasterizerState>();
        });
        std::barrier start(2);
        const Media::RasterizerState* seen[2] = {};
        auto ask = [&](int i) {
            start.arrive_and_wait();
            seen[i] = holder.createResource();
        };
        std::thread first(ask, 0), second(ask, 1);
        first.join();
        second.join();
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
    EXPECT_EQ(resources->blendStates[0], blends[0]);
}

TEST_F(DrawStates, BlendStatesFollowTheTable) {
    struct Row {
        std::size_t index;
        bool enable;
        GLenum sourceColor, destinationColor, colorOperation, sourceAlpha, destinationAlpha;
    };
    const Row rows[] = {
        {0, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {3, false, GL_ZERO, GL_ZERO, GL_FUNC_ADD, GL_ZERO, GL_ZERO},
        {4, true, GL_ONE_MINUS_SRC1_ALPHA, GL_SRC1_ALPHA, GL_FUNC_ADD, GL_ONE_MINUS_SRC1_ALPHA, GL_SRC1_ALPHA},
        {9, true, GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD, GL_ONE, GL_ZERO},
        {10, true, GL_ZERO, GL_SRC_COLOR, GL_FUNC_ADD, GL_ZERO, GL_ONE},
        {15, true, GL_ONE, GL_ONE, GL_MAX, GL_ONE, GL_ONE},
        {18, true, GL_DST_ALPHA, GL_ONE, GL_FUNC_ADD, GL_ZERO, GL_ONE},
        {19, true, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_FUNC_ADD, GL_CONSTANT_COLOR,
         GL_ONE_MINUS_CONSTANT_COLOR},
        {20, true, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_COLOR, GL_FUNC_ADD, GL_ONE_MINUS_CONSTANT_COLOR,
         GL_CONSTANT_COLOR},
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
    EXPECT_THROW((void)resources->blendStates[21], std::out_of_range);
}

TEST_F(DrawStates, RasterizerAndSamplerStatesFollowTheTables) {
    EXPECT_EQ(resources->rasterizerStates[0]->cullFace, static_cast<GLenum>(GL_NONE));
    EXPECT_EQ(resources->rasterizerStates[1]->cullFace, static_cast<GLenum>(GL_BACK));
    EXPECT_TRUE(resources->rasterizerStates[2]->wireframe);

    struct Row {
        std::size_t index;
        GLint filter, wrapS, wrapT;
    };
    const Row rows[] = {{0, GL_LINEAR, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
                        {2, GL_LINEAR, GL_REPEAT, GL_REPEAT},
                        {4, GL_LINEAR, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER},
                        {6, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}};
    auto lock = service->lock();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        GLuint id = resources->samplerStates[row.index]->id();
        GLint value = 0;
        glGetSamplerParameteriv(id, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, row.filter);
        glGetSamplerParameteriv(id, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, row.wrapS);
        glGetSamplerParameteriv(id, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, row.wrapT);
        GLfloat border[4] = {1, 1, 1, 1};
        glGetSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_EQ(border[3], 0.0f);
    }
}

TEST_F(DrawStates, SharedConstantsReachTheShader) {
    Media::ResourceBuffer output(3, 3);
    shaders().setConstants(Shader::ColorConstants{{0.5f, 0.25f, 0.125f, 1.0f}});
    shaders().image(Shader::Fill).drawNoSource(output, nullptr, nullptr);
    EXPECT_EQ(readImage(output).at(2, 2), (Rgba{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(shaders().constantBuffer.size(), 16u);
}

} // namespace
} // namespace MediaTest
