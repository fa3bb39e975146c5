/*
 * Builds the CPU side of the GPU draw tests: a shared set of draw resources, configuration
 * documents made from text, and float images to compare with results. A test generates a
 * FloatImage from a function, uploads it through a half-float image, draws, and gets the target
 * back with readImage. The matches function then evaluates a second function for each pixel and
 * reports the channels that are too far off.
 */
#include "tests/media/draw_fixture.h"

#include "media/yuv_format.h"
#include "tests/test_support.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace MediaTest {

Media::DrawResources& drawResources() {
    // The GPU service has to be up before the resources are acquired on it, so this call stays
    // first.
    gpu();
    static Media::DrawResources& resources = Media::DrawResources::acquire();
    return resources;
}

std::string thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

std::unique_ptr<System::IniFile> configDocument(const std::string& text) {
    TestSupport::TempDir folder;
    std::string path = folder.str() + "/system.conf";
    TestSupport::writeFile(path, text);
    auto document = std::make_unique<System::IniFile>();
    // The file is read while the temporary folder is still in scope; only the parsed document
    // leaves the function.
    document->loadFile(path);
    return document;
}

const char* const standardYuvConfig =
    "[YUV2RGB]\r\n"
    "0=BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0\r\n"
    "1=BT.709,720,1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0\r\n"
    "[RGB2YUV]\r\n"
    "0=BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312\r\n"
    "1=BT.709,720,0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153,-0.045847\r\n";

void useStandardYuvTables() { Media::YUVformat::InitializeColorTable(*configDocument(standardYuvConfig)); }

FloatImage::FloatImage(int w, int h, const std::function<Rgba(int, int)>& fill) : width(w), height(h) {
    // Filled row by row, the order at() relies on: in a 4-wide image, pixel (1, 2) is element 2 *
    // 4 + 1 = 9.
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels.push_back(fill(x, y));
        }
    }
}

Rgba FloatImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {0, 0, 0, 0};
    }
    return pixels[static_cast<std::size_t>(y) * width + x];
}

// Repeats the edge pixels outwards. The image needs at least one pixel, since std::clamp requires
// a lower bound no greater than the upper one.
Rgba FloatImage::clamped(int x, int y) const { return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); }

std::shared_ptr<Media::ImageBuffer> FloatImage::toImage() const {
    return halfImage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels);
}

std::unique_ptr<Media::ResourceBuffer> FloatImage::upload() const {
    return std::make_unique<Media::ResourceBuffer>(*toImage());
}

FloatImage readImage(Media::ResourceBuffer& image) {
    auto data = image.readImageBuffer();
    return FloatImage(static_cast<int>(image.width), static_cast<int>(image.height), [&](int x, int y) {
        return pixel(*data, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    });
}

::testing::AssertionResult matches(const FloatImage& result, const std::function<Rgba(int, int)>& expected,
                                   float tolerance) {
    std::ostringstream failures;
    int count = 0;
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            Rgba want = expected(x, y);
            Rgba got = result.at(x, y);
            for (int c = 0; c < 4; ++c) {
                // A wanted 0.5 allows the plain tolerance, a wanted 4 allows four times as much.
                float limit = tolerance * std::max(1.0f, std::fabs(want[c]));
                // Written as a negated "within the limit" so that a NaN, which fails every
                // comparison, counts as a difference.
                if (!(std::fabs(got[c] - want[c]) <= limit)) {
                    if (++count <= 4) {
                        failures << " (" << x << "," << y << ")[" << c << "] got " << got[c] << " want " << want[c];
                    }
                }
            }
        }
    }
    if (count == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << count << " channels differ:" << failures.str();
}

} // namespace MediaTest
