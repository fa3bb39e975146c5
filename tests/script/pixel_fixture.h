#pragma once
// Scripts run against small GPU images: an object image handed to each run, a frame in the render
// target context, the request's image cache and an image cache that knows one picture file.
#include "effect/image_services.h"
#include "media/render_buffer.h"
#include "render/resource_cache.h"
#include "tests/media/draw_fixture.h"
#include "tests/script/script_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ScriptTest {

using MediaTest::FloatImage;
using MediaTest::Rgba;

// Hands out one picture under one path; every other path loads nothing.
class OnePicture : public Effect::ImageCaches {
public:
    std::shared_ptr<Media::ImageBuffer> getImage(const std::string& path) override {
        asked.push_back(path);
        return path == this->path ? picture : nullptr;
    }
    void preloadImage(const std::string&) override {}
    std::shared_ptr<Media::ImageBuffer> getMovieFrame(const std::string&, int, double) override { return nullptr; }
    void preloadMovieFrame(const std::string&, int, double) override {}

    std::string path;
    std::shared_ptr<Media::ImageBuffer> picture;
    std::vector<std::string> asked;
};

class PixelHost : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    PixelHost();
    ~PixelHost() override;

    // The frame takes the image's size and pixels.
    void setFrame(const FloatImage& image);
    FloatImage readFrame();

    // Runs the code on a new instance that holds the image (none when null) and answers the image
    // the instance holds afterwards; a script error raises.
    Effect::ImageHandle runWith(Effect::ImageHandle image, const std::string& code);
    // The values of the expression list joined with ",", after the setup statements.
    std::string values(const std::string& expression, Effect::ImageHandle* image = nullptr,
                       const std::string& setup = {});
    // The message of the error the code raises, or "<no error>".
    std::string error(const std::string& code, Effect::ImageHandle image = nullptr);

    Media::Direct3DService& gpu;
    Shader::BuiltinShaderSet& shaders;
    std::unique_ptr<Media::RenderBuffer> frame = std::make_unique<Media::RenderBuffer>();
    // A new empty cache of the limit in pixels for the render request.
    void freshCache(std::int64_t limit = 1 << 20);
    std::unique_ptr<Render::ResourceCache> cache = std::make_unique<Render::ResourceCache>(1 << 20);
    OnePicture pictures;
    static constexpr const char* folder = "/scripts";
};

// Pixels of exact halves, so that the CPU side knows what the GPU holds.
FloatImage filled(int width, int height, const std::function<Rgba(int, int)>& fill);
FloatImage solid(int width, int height, Rgba colour);
// Straight 8-bit channels of a premultiplied pixel, as the pixel copy holds them.
std::array<int, 4> straightBytes(const Rgba& premultiplied);

} // namespace ScriptTest
