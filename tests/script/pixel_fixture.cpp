/*
 * Connects a request context to a frame, a resource cache and one picture path, runs script code
 * against it and brings the pixels back to the CPU. The object image moves into a new script
 * instance for a run and out again afterwards, so a test can pass the same handle through several
 * runs. The context points at objects the fixture owns, so replacing one means setting the pointer
 * again.
 */
#include "tests/script/pixel_fixture.h"

#include "media/direct3d_instance.h"

#include <algorithm>
#include <cmath>

namespace ScriptTest {

PixelHost::PixelHost() : gpu(MediaTest::gpu()), shaders(MediaTest::drawResources().shaders) {
    context.transform.target = frame.get();
    context.resourceCache = cache.get();
    context.facts.images = &pictures;
    pictures.path = std::string(folder) + "/pic.png";
}

PixelHost::~PixelHost() {
    // Nothing of a test stays bound for the next one.
    gpu.clearComputeUnorderedAccessView(0);
    gpu.clearComputeUnorderedAccessView(1);
}

void PixelHost::freshCache(std::int64_t limit) {
    cache = std::make_unique<Render::ResourceCache>(limit);
    // The assignment above destroyed the cache the context was pointing at.
    context.resourceCache = cache.get();
}

void PixelHost::setFrame(const FloatImage& image) {
    frame->createTexture2D(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height));
    auto source = image.upload();
    shaders.image(Shader::Copy).drawRenderBufferSource(*frame, *source);
}

FloatImage PixelHost::readFrame() {
    auto data = frame->readImageBuffer();
    return FloatImage(static_cast<int>(frame->width), static_cast<int>(frame->height), [&](int x, int y) {
        return MediaTest::pixel(*data, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    });
}

// Records are cleared first, so recorded() afterwards holds what this run wrote. If the script
// raises, takeImage is not reached and the caller gets no image back.
Effect::ImageHandle PixelHost::runWith(Effect::ImageHandle image, const std::string& code) {
    recorded().clear();
    auto effect = script(GetParam(), {}, folder);
    auto instance = service->runner().createInstance(*effect, &context);
    instance->setImage(std::move(image));
    instance->run(code, Effect::ScriptOrigin::ScriptFile);
    return instance->takeImage();
}

// The expression list becomes a Lua table, so a call at its end contributes all its results:
// obj.getpixel() on a 3 by 2 image gives "3,2". The first record is returned, so the setup must
// not record anything itself.
std::string PixelHost::values(const std::string& expression, Effect::ImageHandle* image, const std::string& setup) {
    const std::string code = setup + " local t = {" + expression +
                             "} for i = 1, #t do t[i] = tostring(t[i]) end record(table.concat(t, ','))";
    Effect::ImageHandle after = runWith(image ? std::move(*image) : nullptr, code);
    if (image) *image = std::move(after);
    return recorded().empty() ? "<not recorded>" : recorded().front();
}

std::string PixelHost::error(const std::string& code, Effect::ImageHandle image) {
    try {
        runWith(std::move(image), code);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "<no error>";
}

FloatImage filled(int width, int height, const std::function<Rgba(int, int)>& fill) {
    return FloatImage(width, height, fill);
}

FloatImage solid(int width, int height, Rgba colour) {
    return FloatImage(width, height, [&](int, int) { return colour; });
}

// Colour is divided by alpha before rounding, and lround takes halves away from zero: {0.25, 0.5,
// 0.125, 0.5} becomes 128, 255, 64, 128. Alpha 0 returns early to avoid the division and drops
// whatever colour was left in the pixel.
std::array<int, 4> straightBytes(const Rgba& p) {
    if (p[3] <= 0.0f) return {0, 0, 0, 0};
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(p[0] / p[3]), byte(p[1] / p[3]), byte(p[2] / p[3]), byte(p[3])};
}

} // namespace ScriptTest
