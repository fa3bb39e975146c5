// Image files: loading every PNG layout, JPEG and the GdkPixbuf formats as straight RGBA, the size
// limit, damaged files, saving PNG and JPEG through the atomic save, and the compiled-in pictures.
#include "foundation/exception.h"
#include "foundation/service.h"
#include "media/image_service.h"
#include "tests/media/image_files.h"
#include "tests/test_support.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Media::ImageContainer;
using Media::ImageService;
using Media::ImageSourceFormat;
using TestSupport::PngSpec;
using Rgba = std::array<int, 4>;

// Fixture with a service reference and a folder object, constructed anew by googletest for each
// test. The tests write bytes or save pixels into the folder, load them back through service() and
// compare single pixels or the text of the exception.
class ImageFiles : public ::testing::Test {
protected:
    ImageService& service() { return *service_; }

    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = folder_.path() / name;
        TestSupport::writeFile(path, bytes);
        return path.string();
    }
    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
    // The folder's file names: a failed save must leave no temporary file behind.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to compare with a
        // fixed list. Folders are listed as well, but not what they contain.
        std::sort(found.begin(), found.end());
        return found;
    }
    // The exception text of a call that must fail.
    template <typename Call>
    static std::string failure(Call call) {
        try {
            call();
        } catch (const System::Exception& error) {
            return error.what();
        }
        // ADD_FAILURE does not stop the test. The empty text returned next makes a caller's search
        // for a message fail too, which adds the case name to the report.
        ADD_FAILURE() << "no exception";
        return {};
    }

    // Reads 4 bytes per pixel in the order R, G, B, A; x and y must lie inside the image.
    static Rgba pixel(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = image.row(y) + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

private:
    System::ServiceReference<ImageService> service_;
    TestSupport::TempDir folder_;
};

// 32-bit B, G, R, A/X pixels of a small frame, rows padded to `stride`.
struct Frame {
    // stride counts bytes and must stay declared before bytes, whose initialiser uses it; an s of
    // 0 means w * 4. The 0xee fill also covers the padding, so padding taken for pixels would show
    // up as wrong colours.
    std::uint32_t width, height, stride;
    std::vector<std::uint8_t> bytes;
    Frame(std::uint32_t w, std::uint32_t h, std::uint32_t s = 0)
        : width(w), height(h), stride(s ? s : w * 4), bytes(static_cast<std::size_t>(stride) * h, 0xee) {}
    void set(std::uint32_t x, std::uint32_t y, int b, int g, int r, int a) {
        std::uint8_t* p = bytes.data() + y * stride + x * 4;
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        p[3] = static_cast<std::uint8_t>(a);
    }
};

struct PngCase {
    const char* name;
    PngSpec spec;
    std::vector<Rgba> expected; // row by row
};

TEST_F(ImageFiles, EveryPngLayoutLoadsAsStraightRgba8) {
    // Packed samples are read from the high bit down: 0b00011011 gives the palette indices 0, 1,
    // 2, 3. Its tRNS has two entries, so colours 2 and 3 stay opaque. The 16-bit samples other
    // than 0x1234 repeat one byte, so 0x3333 becomes 0x33 whether the low byte is dropped or the
    // value is scaled. For grey, tRNS is a key: the sample equal to 0x1234 turns transparent.
    const PngCase cases[] = {
        {"RGBA 8",
         TestSupport::pngSpec(2, 1, 8, 6, {10, 20, 30, 40, 200, 100, 50, 0}),
         {{10, 20, 30, 40}, {200, 100, 50, 0}}},
        {"RGB 8", TestSupport::pngSpec(2, 1, 8, 2, {1, 2, 3, 250, 251, 252}), {{1, 2, 3, 255}, {250, 251, 252, 255}}},
        {"grey 8", TestSupport::pngSpec(2, 1, 8, 0, {0, 77}), {{0, 0, 0, 255}, {77, 77, 77, 255}}},
        {"grey 1",
         TestSupport::pngSpec(3, 1, 1, 0, {0b10100000}),
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"grey + alpha 8", TestSupport::pngSpec(1, 1, 8, 4, {90, 128}), {{90, 90, 90, 128}}},
        {"palette 2 with tRNS",
         TestSupport::pngSpec(4, 1, 2, 3, {0b00011011}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {0, 128}),
         {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {9, 9, 9, 255}}},
        {"palette 8",
         TestSupport::pngSpec(1, 2, 8, 3, {1, 0}, {10, 11, 12, 13, 14, 15}),
         {{13, 14, 15, 255}, {10, 11, 12, 255}}},
        {"RGBA 16",
         TestSupport::pngSpec(1, 1, 16, 6, {0x33, 0x33, 0xcc, 0xcc, 0xff, 0xff, 0x80, 0x80}),
         {{0x33, 0xcc, 0xff, 0x80}}},
        {"RGB 16", TestSupport::pngSpec(1, 1, 16, 2, {0x01, 0x01, 0x00, 0x00, 0xfe, 0xfe}), {{1, 0, 0xfe, 255}}},
        {"grey 16 with tRNS",
         TestSupport::pngSpec(2, 1, 16, 0, {0x12, 0x34, 0xab, 0xab}, {}, {0x12, 0x34}),
         {{0x12, 0x12, 0x12, 0}, {0xab, 0xab, 0xab, 255}}},
    };
    for (const auto& c : cases) {
        const auto image = service().loadFromFile(write("case.png", TestSupport::pngFile(c.spec)));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->format, Media::DxgiFormat::R8G8B8A8Unorm) << c.name;
        // The loop turns i into x and y, so an image smaller than expected has to stop the test
        // here. In the 1 x 2 palette case, i = 1 becomes column 0, row 1.
        ASSERT_EQ(image->width * image->height, c.expected.size()) << c.name;
        for (std::uint32_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(pixel(*image, i % image->width, i / image->width), c.expected[i]) << c.name << " pixel " << i;
    }
}

TEST_F(ImageFiles, ABmpLoadsThroughGdkPixbuf) {
    // Four different colours reveal swapped channels and a wrong row order. Rows of 6 bytes are
    // stored in 8, so the loader also has to skip two padding bytes per row.
    const auto image = service().loadFromFile(
        write("picture.bmp", TestSupport::bmpFile(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30})));
    ASSERT_EQ(image->width, 2u);
    ASSERT_EQ(image->height, 2u);
    EXPECT_EQ(image->format, Media::DxgiFormat::R8G8B8A8Unorm);
    EXPECT_EQ(pixel(*image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*image, 1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(*image, 0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*image, 1, 1), (Rgba{10, 20, 30, 255}));
}

TEST_F(ImageFiles, AnAnimatedGifLoadsItsFirstFrame) {
    const std::uint8_t palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // The later frames are all white and all blue, so loading one of them instead would change the
    // red pixel at 0, 0.
    const std::string file = TestSupport::gifFile(2, 2, palette, {{0, 1, 2, 3}, {3, 3, 3, 3}, {2, 2, 2, 2}});
    const auto image = service().loadFromFile(write("moving.gif", file));
    ASSERT_EQ(image->width, 2u);
    EXPECT_EQ(pixel(*image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*image, 1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(*image, 0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*image, 1, 1), (Rgba{255, 255, 255, 255}));
}

TEST_F(ImageFiles, SidesOfZeroOrAboveTheLimitAreRefusedFromTheHeader) {
    // Header-only files: a decoder that went on to the pixels would fail with another text.
    struct Case {
        const char* name;
        std::string file;
        const char* note;
    };
    // PNG itself allows sides from 1 to 2^31 - 1, so libpng would also turn down 0 and 0x80000000;
    // the service's own text is expected all the same. The large side has to be printed unsigned,
    // as 2147483648.
    const Case cases[] = {
        {"png 0 wide", TestSupport::pngFile(TestSupport::pngSpec(0, 5, 8, 6, {}), false), "0 x 5"},
        {"png 16385 wide", TestSupport::pngFile(TestSupport::pngSpec(16385, 1, 8, 6, {}), false), "16385 x 1"},
        {"png 20000 x 20000", TestSupport::pngFile(TestSupport::pngSpec(20000, 20000, 8, 6, {}), false),
         "20000 x 20000"},
        {"png 2^31 high", TestSupport::pngFile(TestSupport::pngSpec(1, 0x80000000u, 8, 6, {}), false),
         "1 x 2147483648"},
        {"bmp 1 x 16385", TestSupport::bmpFile(1, 16385, {}, false), "1 x 16385"},
    };
    for (const auto& c : cases) {
        // PNG and BMP bytes share the name large.img, so the extension cannot tell the loader the
        // format.
        const std::string text = failure([&] { service().loadFromFile(write("large.img", c.file)); });
        EXPECT_NE(text.find("image size too large."), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.note), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("Media::ImageService::loadFromFile"), std::string::npos) << c.name;
    }
    // A JPEG's sides come from its frame header.
    Frame wide(16385, 1);
    service().saveToFile(path("wide.jpg"), wide.bytes.data(), wide.width, wide.height, wide.stride,
                         ImageSourceFormat::Bgrx, ImageContainer::Jpeg);
    EXPECT_NE(failure([&] { service().loadFromFile(path("wide.jpg")); }).find("16385 x 1"), std::string::npos);
    // The limit itself is allowed.
    std::vector<std::uint8_t> row(16384 * 4, 0x7f);
    // With its filter byte the row makes 65537 bytes, which pngFile splits into stored blocks of
    // 65535 and 2. The last pixel, checked below, has two bytes in each block.
    const auto image =
        service().loadFromFile(write("limit.png", TestSupport::pngFile(TestSupport::pngSpec(16384, 1, 8, 6, row))));
    EXPECT_EQ(image->width, 16384u);
    EXPECT_EQ(pixel(*image, 16383, 0), (Rgba{0x7f, 0x7f, 0x7f, 0x7f}));
}

TEST_F(ImageFiles, DamagedFilesFailNamingTheLibraryCall) {
    const std::string good =
        TestSupport::pngFile(TestSupport::pngSpec(2, 2, 8, 2, std::vector<std::uint8_t>(12, 0x40)));
    std::string badCrc = good;
    // The signature takes 8 bytes, the chunk's length and type 8 and its data 13, so the checksum
    // starts at 8 + 8 + 13 = 29.
    badCrc[29] ^= 0x01; // inside the IHDR checksum
    Frame frame(64, 64);
    std::uint32_t seed = 7;
    // The fixed seed gives the same noise on each run. Noise compresses poorly, which makes the
    // pixel data long enough for a cut at half the file to fall after the JPEG headers.
    for (auto& byte : frame.bytes) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    service().saveToFile(path("whole.jpg"), frame.bytes.data(), 64, 64, frame.stride, ImageSourceFormat::Bgrx,
                         ImageContainer::Jpeg);
    const std::string jpeg = TestSupport::readFile(path("whole.jpg"));
    struct Case {
        const char* name;
        std::string file;
        const char* call;
    };
    // Dropping 20 bytes removes IEND (12), the IDAT checksum (4) and the Adler-32 (4), so the
    // header still reads and the failure comes with the pixels. Keeping 36 leaves IHDR, which ends
    // at 33, and 3 bytes of the next length. The GIF needs its explicit length of 10 because of
    // the zero bytes, and its shorter text accepts a failure in whichever gdk-pixbuf call notices.
    const Case cases[] = {
        {"png cut inside its pixels", good.substr(0, good.size() - 20), "png_read_image() failed."},
        {"png cut after the header", good.substr(0, 36), "png_read_info() failed."},
        {"png with a broken checksum", badCrc, "png_read_info() failed."},
        {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2), "tjDecompress2() failed."},
        {"jpeg with no frame header", jpeg.substr(0, 4), "tjDecompressHeader3() failed."},
        {"unknown bytes", "not a picture at all", "gdk_pixbuf_get_file_info() failed."},
        {"empty file", "", "gdk_pixbuf_get_file_info() failed."},
        {"gif cut short", std::string("GIF89a\x02\x00\x02\x00", 10), "gdk_pixbuf_"},
    };
    for (const auto& c : cases) {
        const std::string file = write("damaged", c.file);
        const std::string text = failure([&] { service().loadFromFile(file); });
        EXPECT_NE(text.find(c.call), std::string::npos) << c.name << ": " << text;
        // Reading never touches the file.
        EXPECT_EQ(TestSupport::readFile(file), c.file) << c.name;
    }
    EXPECT_NE(failure([&] { service().loadFromFile(path("missing.png")); }).find("open() failed."), std::string::npos);
    // The service goes on working after a failure.
    EXPECT_EQ(service().loadFromFile(write("good.png", good))->width, 2u);
}

TEST_F(ImageFiles, PngRoundTripsKeepOpaquePixelsExactly) {
    Frame frame(5, 3, 32); // rows padded past the pixels
    // Blue tells the column and green the row, so a shifted pixel is noticed. The values stay
    // within a byte: x * 50 and y * 100 reach 200, and red goes down to 255 - 28 - 2 = 225.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) frame.set(x, y, x * 50, y * 100, 255 - x * 7 - y, 255);
    // At alpha 255 premultiplied and straight colours are equal, so both source formats must give
    // the same exact pixels.
    for (auto source : {ImageSourceFormat::PremultipliedBgra, ImageSourceFormat::Bgrx}) {
        service().saveToFile(path("frame.png"), frame.bytes.data(), 5, 3, 32, source, ImageContainer::Png);
        const auto image = service().loadFromFile(path("frame.png"));
        ASSERT_EQ(image->width, 5u);
        ASSERT_EQ(image->height, 3u);
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < 5; ++x)
                EXPECT_EQ(pixel(*image, x, y), (Rgba{int(255 - x * 7 - y), int(y * 100), int(x * 50), 255}))
                    << x << "," << y;
    }
    // Without transparency the file is RGB (colour type 2): the fourth byte carries nothing.
    frame.set(0, 0, 1, 2, 3, 0);
    // Pixel 0, 0 now has a fourth byte of 0. Read as alpha it would make the pixel transparent,
    // but the last check wants it opaque.
    service().saveToFile(path("rgb.png"), frame.bytes.data(), 5, 3, 32, ImageSourceFormat::Bgrx, ImageContainer::Png);
    const std::string file = TestSupport::readFile(path("rgb.png"));
    // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and type, 8 for the
    // sides and 1 for the bit depth come first.
    EXPECT_EQ(file[25], 2);
    EXPECT_EQ(pixel(*service().loadFromFile(path("rgb.png")), 0, 0), (Rgba{3, 2, 1, 255}));
}

TEST_F(ImageFiles, PremultipliedPixelsAreWrittenStraight) {
    Frame frame(3, 1);
    frame.set(0, 0, 100, 50, 128, 128); // straight (255, 100, 200) at half alpha
    frame.set(1, 0, 0, 0, 0, 0);
    frame.set(2, 0, 30, 20, 10, 10); // alpha 10: straight (255, 255, 255) after rounding
    service().saveToFile(path("alpha.png"), frame.bytes.data(), 3, 1, frame.stride,
                         ImageSourceFormat::PremultipliedBgra, ImageContainer::Png);
    const auto image = service().loadFromFile(path("alpha.png"));
    // Straight values are the stored ones times 255 / alpha, rounded: 50 * 255 / 128 = 99.6 gives
    // 100, and 100 * 255 / 128 = 199.2 gives 199.
    EXPECT_EQ(pixel(*image, 0, 0), (Rgba{255, 100, 199, 128}));
    EXPECT_EQ(pixel(*image, 1, 0), (Rgba{0, 0, 0, 0}));
    // Green 20 and blue 30 exceed the alpha of 10, which scales them to 510 and 765; they must be
    // held at 255 and not wrap.
    EXPECT_EQ(pixel(*image, 2, 0), (Rgba{255, 255, 255, 10}));
    const std::string file = TestSupport::readFile(path("alpha.png"));
    EXPECT_EQ(file[25], 6); // RGBA
}

TEST_F(ImageFiles, FilesAreMarkedAs72Dpi) {
    Frame frame(4, 4);
    service().saveToFile(path("dpi.png"), frame.bytes.data(), 4, 4, frame.stride, ImageSourceFormat::Bgrx,
                         ImageContainer::Png);
    const std::string png = TestSupport::readFile(path("dpi.png"));
    const std::size_t phys = png.find("pHYs");
    // Without this stop, npos + 4 would wrap round to 3 and the next check would compare unrelated
    // bytes.
    ASSERT_NE(phys, std::string::npos);
    // 0x0b13 is 2835, given for x and y, and the final 1 sets the unit to metres: 2835 * 0.0254 is
    // about 72. The explicit length 9 keeps the zero bytes.
    EXPECT_EQ(png.substr(phys + 4, 9), std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9)); // 2835 per metre
    service().saveToFile(path("dpi.jpg"), frame.bytes.data(), 4, 4, frame.stride, ImageSourceFormat::Bgrx,
                         ImageContainer::Jpeg);
    const std::string jpeg = TestSupport::readFile(path("dpi.jpg"));
    ASSERT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
    // The tag at 6 takes 5 bytes and the version 2, which leads to 13: unit 1 is dots per inch,
    // then 0x0048 = 72 for each axis.
    EXPECT_EQ(jpeg.substr(13, 5), std::string("\x01\0\x48\0\x48", 5));
}

TEST_F(ImageFiles, JpegQualityFollowsTheOption) {
    Frame frame(64, 64);
    std::uint32_t seed = 12345;
    for (auto& byte : frame.bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    // Overwrites q.jpg on each call and returns its size, which stands in for the quality used.
    auto saved = [&](std::optional<Media::ImageEncoderOption> option) {
        service().saveToFile(path("q.jpg"), frame.bytes.data(), 64, 64, frame.stride, ImageSourceFormat::Bgrx,
                             ImageContainer::Jpeg, option);
        return TestSupport::readFile(path("q.jpg")).size();
    };
    const std::size_t best = saved(Media::ImageEncoderOption{"ImageQuality", 1.0f});
    const std::size_t low = saved(Media::ImageEncoderOption{"ImageQuality", 0.1f});
    const std::size_t lowest = saved(Media::ImageEncoderOption{"ImageQuality", 0.01f});
    EXPECT_LT(low, best);
    // Equality is allowed here, as the two lowest settings may end up at the same encoder quality.
    EXPECT_LE(lowest, low);
    // Without the option (or with one JPEG does not know) the quality is the usual 0.9.
    EXPECT_EQ(saved(std::nullopt), saved(Media::ImageEncoderOption{"ImageQuality", 0.9f}));
    EXPECT_EQ(saved(Media::ImageEncoderOption{"FilterOption", 0.1f}), saved(std::nullopt));

    // A flat colour comes back close at the best quality.
    Frame flat(16, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) flat.set(x, y, 40, 160, 220, 0);
    service().saveToFile(path("flat.jpg"), flat.bytes.data(), 16, 16, flat.stride, ImageSourceFormat::Bgrx,
                         ImageContainer::Jpeg, Media::ImageEncoderOption{"ImageQuality", 1.0f});
    const auto image = service().loadFromFile(path("flat.jpg"));
    // The tolerance of 3 leaves room for rounding in the colour conversion and for the lossy
    // coding. Alpha must be 255 although the frame's fourth byte is 0.
    const Rgba centre = pixel(*image, 8, 8);
    EXPECT_NEAR(centre[0], 220, 3);
    EXPECT_NEAR(centre[1], 160, 3);
    EXPECT_NEAR(centre[2], 40, 3);
    EXPECT_EQ(centre[3], 255);
}

TEST_F(ImageFiles, FailedSavesKeepTheOldFileAndLeaveNoTemporary) {
    Frame frame(4, 4);
    const std::string old = write("shot.jpg", "the old picture");
    struct Case {
        const char* name;
        std::uint32_t width;
        ImageSourceFormat source;
        const char* text;
    };
    // One row of 70000 pixels; JPEG stores its sides in 16 bits, so 65535 is the widest it can
    // describe.
    std::vector<std::uint8_t> wide(70000 * 4);
    const Case cases[] = {
        {"JPEG cannot take alpha", 4, ImageSourceFormat::PremultipliedBgra, "IWICFormatConverter can not convert."},
        {"JPEG cannot be that wide", 70000, ImageSourceFormat::Bgrx, "tjCompress2() failed."},
    };
    for (const auto& c : cases) {
        // Both cases save a single row. The 4 x 4 frame holds enough for the narrow one, but the
        // wide one would read past its end.
        const std::uint8_t* pixels = c.width == 4 ? frame.bytes.data() : wide.data();
        const std::string text = failure(
            [&] { service().saveToFile(old, pixels, c.width, 1, c.width * 4, c.source, ImageContainer::Jpeg); });
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("Media::ImageService::saveToFile"), std::string::npos) << c.name;
        EXPECT_EQ(TestSupport::readFile(old), "the old picture") << c.name;
        EXPECT_EQ(names(), std::vector<std::string>{"shot.jpg"}) << c.name;
    }
    // The unconvertible pair creates nothing either.
    EXPECT_THROW(service().saveToFile(path("new.jpg"), frame.bytes.data(), 4, 4, 16,
                                      ImageSourceFormat::PremultipliedBgra, ImageContainer::Jpeg),
                 System::Exception);
    EXPECT_FALSE(std::filesystem::exists(path("new.jpg")));

    // A folder that does not exist: nothing is created.
    EXPECT_THROW(service().saveToFile(path("no folder/shot.png"), frame.bytes.data(), 4, 4, 16, ImageSourceFormat::Bgrx,
                                      ImageContainer::Png),
                 System::Exception);
    EXPECT_FALSE(std::filesystem::exists(path("no folder")));

    // The final rename fails (a folder stands at the name): the temporary file is removed.
    std::filesystem::create_directory(path("taken.png"));
    // The file inside shows below that the save did not clear the folder away to free the name.
    write("taken.png/inside", "kept");
    EXPECT_THROW(service().saveToFile(path("taken.png"), frame.bytes.data(), 4, 4, 16, ImageSourceFormat::Bgrx,
                                      ImageContainer::Png),
                 System::Exception);
    EXPECT_EQ(names(), (std::vector<std::string>{"shot.jpg", "taken.png"}));
    EXPECT_EQ(TestSupport::readFile(path("taken.png/inside")), "kept");

    // Bad arguments are refused before anything is written.
    EXPECT_THROW(service().saveToFile(old, frame.bytes.data(), 4, 4, 15, ImageSourceFormat::Bgrx, ImageContainer::Png),
                 System::Exception);
    EXPECT_THROW(service().saveToFile(old, nullptr, 4, 4, 16, ImageSourceFormat::Bgrx, ImageContainer::Png),
                 System::Exception);
    // Both refused calls aimed at the old file. A stride of 15 is one byte short of a row of 4 * 4
    // = 16.
    EXPECT_EQ(TestSupport::readFile(old), "the old picture");
    // A successful save replaces the old file.
    service().saveToFile(old, frame.bytes.data(), 4, 4, 16, ImageSourceFormat::Bgrx, ImageContainer::Jpeg);
    EXPECT_EQ(service().loadFromFile(old)->width, 4u);
}

TEST_F(ImageFiles, CompiledInPicturesArePremultipliedCopiesOfTheirFiles) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::sourceRoot() / "resources/pictures")) {
        if (entry.path().extension() != ".png") continue;
        ++count;
        // The file name without its extension is the resource id, so a PNG in this folder needs a
        // name that starts with a number, or stoi throws.
        const int id = std::stoi(entry.path().stem().string());
        const auto file = service().loadFromFile(entry.path().string());
        const auto surface = service().loadFromResource(id);
        // ARGB32 means premultiplied colour in native-endian 32-bit words with alpha on top; the
        // shifts below rely on it.
        ASSERT_EQ(cairo_image_surface_get_format(surface.get()), CAIRO_FORMAT_ARGB32);
        ASSERT_EQ(static_cast<std::uint32_t>(cairo_image_surface_get_width(surface.get())), file->width) << id;
        ASSERT_EQ(static_cast<std::uint32_t>(cairo_image_surface_get_height(surface.get())), file->height) << id;
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        bool partial = false;
        for (std::uint32_t y = 0; y < file->height; ++y) {
            for (std::uint32_t x = 0; x < file->width; ++x) {
                const Rgba straight = pixel(*file, x, y);
                const std::uint32_t word = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                const int alpha = straight[3];
                partial = partial || (alpha > 0 && alpha < 255);
                ASSERT_EQ(int(word >> 24), alpha) << id << " " << x << "," << y;
                for (int c = 0; c < 3; ++c) {
                    // c = 0, 1, 2 shifts by 16, 8, 0 for red, green and blue, the order of
                    // pixel(); the mask drops what lies above, alpha included.
                    const int stored = int(word >> (16 - 8 * c)) & 0xff;
                    // Half a step is the largest error of rounding to nearest, and 1e-9 absorbs
                    // floating-point noise. Straight 200 at alpha 128 is 100.39, so 100 passes and
                    // 101 does not.
                    ASSERT_NEAR(stored, straight[c] * alpha / 255.0, 0.5 + 1e-9) << id << " " << x << "," << y;
                }
            }
        }
        // Premultiplying changes nothing at alpha 255 and gives zeros at alpha 0, so it takes
        // partial alpha to test the arithmetic, and this picture has to supply it.
        if (id == 133) {
            EXPECT_TRUE(partial) << "the test picture should have soft edges";
        }
    }
    EXPECT_GE(count, 1);
    // Id 135 is expected to be absent. The text must name both the lookup that failed and the
    // method that was called.
    const std::string text = failure([&] { service().loadFromResource(135); });
    EXPECT_NE(text.find("Media::findPngResource() failed."), std::string::npos) << text;
    EXPECT_NE(text.find("Media::ImageService::loadFromResource"), std::string::npos) << text;
}

} // namespace
