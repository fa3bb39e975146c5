// Work on threads whose contexts share the main context's objects: what they see of it and how
// their failures come back.
#include "foundation/exception.h"
#include "platform/gl/context_threads.h"
#include "platform/gl/gl_calls.h"
#include "platform/gl/gl_context.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace GlTest {
namespace {

constexpr unsigned readers = 3;
constexpr int side = 4; // a row per index

class ContextThreadsTest : public testing::Test {
protected:
    void SetUp() override {
        context.makeCurrent();
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, side, side);
        for (int i = 0; i < side * side * 4; ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 5);
        glTextureSubImage2D(texture, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish(); // the other contexts read what is done
    }
    void TearDown() override {
        glDeleteTextures(1, &texture);
        context.releaseCurrent();
    }

    // Row `index` of the texture read in the context current on the calling thread.
    static std::vector<std::uint8_t> readRow(GLuint name, unsigned index) {
        std::vector<std::uint8_t> row(side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureSubImage(name, 0, 0, static_cast<GLint>(index), 0, side, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             static_cast<GLsizei>(row.size()), row.data());
        Gl::checkError("glGetTextureSubImage", "GlTest::readRow");
        return row;
    }

    Gl::Context context;
    GLuint texture = 0;
    std::array<std::uint8_t, side * side * 4> pixels{};
};

TEST_F(ContextThreadsTest, EachThreadReadsTheMainContextsTextureOnItsOwnThread) {
    Gl::ContextThreads threads(context, readers);
    ASSERT_TRUE(threads.waitReady());
    EXPECT_TRUE(threads.ready());
    EXPECT_EQ(threads.size(), readers);
    for (int round = 0; round < 3; ++round) {
        std::array<std::vector<std::uint8_t>, readers + 1> rows;
        std::array<std::thread::id, readers + 1> ids;
        threads.run([&](unsigned index) {
            rows[index] = readRow(texture, index);
            ids[index] = std::this_thread::get_id();
        });
        for (unsigned i = 0; i <= readers; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i], std::vector<std::uint8_t>(&pixels[i * side * 4], &pixels[(i + 1) * side * 4]));
            for (unsigned j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
        }
        EXPECT_EQ(ids[0], std::this_thread::get_id());
    }
}

// A GL error in a sharing context comes back to the caller as the same error on its own thread
// would, the lowest index's first, and the threads go on serving later runs.
TEST_F(ContextThreadsTest, AFailureOnAThreadReachesTheCaller) {
    Gl::ContextThreads threads(context, readers);
    const GLuint missing = texture + 1000; // no such texture in any of the contexts
    auto failing = [&](unsigned index) {
        if (index >= 2) readRow(missing, index);
    };
    try {
        threads.run(failing);
        ADD_FAILURE() << "no error";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("glGetTextureSubImage"), std::string::npos) << error.what();
    }
    std::array<std::vector<std::uint8_t>, readers + 1> rows;
    threads.run([&](unsigned index) { rows[index] = readRow(texture, index); });
    EXPECT_EQ(rows[readers], std::vector<std::uint8_t>(&pixels[readers * side * 4], &pixels[side * side * 4]));
    // What the caller's own task throws comes back too.
    EXPECT_THROW(threads.run([](unsigned index) {
        if (index == 0) throw System::buildMessageException("GlTest", "own failure");
    }),
                 System::Exception);
}

} // namespace
} // namespace GlTest
