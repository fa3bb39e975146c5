// CPU images: pitch, zeroed contents and the bitmap-header exchange.
#include "foundation/exception.h"
#include "media/image_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Media::DxgiFormat;
using Media::ImageBuffer;

TEST(ImageBuffer, DefaultPitchRoundsRowsUpTo32Bytes) {
    // One pixel still takes a full 32 bytes. Five pixels of 8 bytes make 40, rounded up to 64,
    // while eight of 4 bytes make exactly 32 and gain nothing.
    EXPECT_EQ(ImageBuffer::create(DxgiFormat::Yuy2, 1, 1)->pitch, 32u);
    EXPECT_EQ(ImageBuffer::create(DxgiFormat::R16G16B16A16Float, 5, 1)->pitch, 64u);
    EXPECT_EQ(ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, 8, 3)->pitch, 32u);
    // A format value that the image code does not know has no pixel size, so creation throws.
    EXPECT_THROW(ImageBuffer::create(static_cast<DxgiFormat>(999), 1, 1), System::Exception);
}

TEST(ImageBuffer, NewImagesAreZeroed) {
    auto image = ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, 7, 5);
    // Seven pixels of 4 bytes make 28, padded to 32; the loop below therefore checks the padding
    // as well as the pixels.
    ASSERT_EQ(image->data.size(), 5u * 32u);
    for (std::size_t i = 0; i < image->data.size(); ++i) {
        ASSERT_EQ(image->data.data()[i], 0) << i;
    }
}

// The header expected for a format. bitmapBytes is the size of a pixel in the bitmap, which can be
// smaller than in the image: 3 against 4 for B8G8R8X8Unorm, 6 against 8 for R16G16B16A16Snorm.
struct HeaderCase {
    DxgiFormat format;
    int bitCount;
    std::uint32_t compression;
    int bitmapBytes;
};

TEST(ImageBuffer, BitmapHeaderTable) {
    const HeaderCase cases[] = {
        {DxgiFormat::R16G16B16A16Float, 64, Media::fourCC('H', 'F', '6', '4'), 8},
        {DxgiFormat::R16G16B16A16Unorm, 64, Media::fourCC('P', 'A', '6', '4'), 8},
        {DxgiFormat::R16G16B16A16Snorm, 48, Media::fourCC('Y', 'C', '4', '8'), 6},
        {DxgiFormat::B8G8R8A8Unorm, 32, 0, 4},
        {DxgiFormat::B8G8R8X8Unorm, 24, 0, 3},
        {DxgiFormat::Yuy2, 16, Media::fourCC('Y', 'U', 'Y', '2'), 2},
    };
    for (const HeaderCase& c : cases) {
        Media::BitmapInfoHeader header;
        ImageBuffer::getBitmapInfoHeader(header, c.format, 5, 3);
        EXPECT_EQ(header.size, 40u);
        EXPECT_EQ(header.planes, 1);
        EXPECT_EQ(header.width, 5);
        EXPECT_EQ(header.height, 3);
        EXPECT_EQ(header.bitCount, c.bitCount);
        EXPECT_EQ(header.compression, c.compression);
        // Bitmap rows are padded to 4 bytes, not to the image's 32. At 3 bytes a pixel, a row of 5
        // is 15, rounded to 16, and three rows make 48.
        EXPECT_EQ(header.sizeImage, static_cast<std::uint32_t>((5 * c.bitmapBytes + 3) / 4 * 4 * 3));
    }
    Media::BitmapInfoHeader header;
    // This format has no bitmap form, so asking for its header throws instead of returning a near
    // match.
    EXPECT_THROW(ImageBuffer::getBitmapInfoHeader(header, DxgiFormat::R8G8B8A8Unorm, 1, 1), System::Exception);
}

// A bitmap of the format's depth whose bytes count up; round trip and row order checked. A YUY2
// row of an odd width ends in a whole unit of two pixels: the last pixel's red difference is data,
// not padding.
void checkRoundTrip(DxgiFormat format, bool flipped, int imageBytes, int bitmapBytes) {
    const std::uint32_t width = 3, height = 2; // odd width: rows need padding
    Media::BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, format, width, height);
    // At 3 bytes a pixel, three pixels take 9 bytes and the row 12.
    std::size_t rowBytes = (width * bitmapBytes + 3) / 4 * 4;
    // For YUY2 this gives 4 * 2 = 8 bytes, the whole row, so the comparison also covers the second
    // half of the last unit.
    const std::size_t pixelBytes = (format == DxgiFormat::Yuy2 ? width + 1 : width) * bitmapBytes;
    // Padding starts as zero and stays so, which makes the final comparison demand zeroed padding
    // from copyToBitmap.
    std::vector<std::uint8_t> bitmap(rowBytes * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < pixelBytes; ++i) {
            // Row 0 counts from 1 and row 1 from 101. With at most 24 bytes a row, no value is
            // zero or occurs in both rows, so a swapped row or a lost byte shows.
            bitmap[y * rowBytes + i] = static_cast<std::uint8_t>(1 + y * 100 + i);
        }
    }
    auto image = ImageBuffer::create(format, width, height);
    image->copyFromBitmap(header, bitmap.data());
    // The top image row is the bitmap's last row for the flipped formats.
    std::uint32_t topSource = flipped ? height - 1 : 0;
    // Image bytes that the bitmap has no room for must read as zero, such as the fourth byte of a
    // B8G8R8X8Unorm pixel.
    int common = std::min(imageBytes, bitmapBytes);
    for (std::uint32_t x = 0; x < pixelBytes / bitmapBytes; ++x) {
        for (int b = 0; b < imageBytes; ++b) {
            std::uint8_t expected = b < common ? bitmap[topSource * rowBytes + x * bitmapBytes + b] : 0;
            EXPECT_EQ(image->row(0)[x * imageBytes + b], expected) << "format " << static_cast<int>(format);
        }
    }
    // Filled with a value the bitmap does not contain, so that a byte left unwritten, padding
    // included, fails the comparison.
    std::vector<std::uint8_t> back(bitmap.size(), 0xEE);
    image->copyToBitmap(header, back.data());
    EXPECT_EQ(back, bitmap) << "format " << static_cast<int>(format);
}

TEST(ImageBuffer, BitmapRowsFlipFor24And32BitsAndPadTo4Bytes) {
    // The flag says whether rows are stored bottom up; the two numbers are bytes per pixel in the
    // image and in the bitmap.
    checkRoundTrip(DxgiFormat::B8G8R8A8Unorm, true, 4, 4);
    checkRoundTrip(DxgiFormat::B8G8R8X8Unorm, true, 4, 3);
    checkRoundTrip(DxgiFormat::Yuy2, false, 2, 2);
    checkRoundTrip(DxgiFormat::R16G16B16A16Snorm, false, 8, 6);
    checkRoundTrip(DxgiFormat::R16G16B16A16Float, false, 8, 8);
    checkRoundTrip(DxgiFormat::R16G16B16A16Unorm, false, 8, 8);
}

TEST(ImageBuffer, MismatchedBitmapDepthClearsOrWritesNothing) {
    auto image = ImageBuffer::create(DxgiFormat::Yuy2, 4, 2);
    // 7 differs from both the cleared value 0 and the bitmap's 9, so a skipped clear and a wrong
    // copy would both be seen.
    std::fill(image->data.data(), image->data.data() + image->data.size(), 7);
    Media::BitmapInfoHeader header;
    // A 32-bit header is offered to a 16-bit image.
    ImageBuffer::getBitmapInfoHeader(header, DxgiFormat::B8G8R8A8Unorm, 4, 2);
    std::vector<std::uint8_t> bitmap(4 * 4 * 2, 9);
    image->copyFromBitmap(header, bitmap.data());
    EXPECT_TRUE(
        std::all_of(image->data.data(), image->data.data() + image->data.size(), [](auto b) { return b == 0; }));
    // In this direction a mismatch leaves the caller's buffer as it was, since its size follows
    // the other format.
    image->copyToBitmap(header, bitmap.data());
    EXPECT_TRUE(std::all_of(bitmap.begin(), bitmap.end(), [](auto b) { return b == 9; }));
}

TEST(ImageBuffer, BitmapOfAnotherSizeIsNeverReadPast) {
    auto image = ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, 4, 4);
    std::fill(image->data.data(), image->data.data() + image->data.size(), 7);
    Media::BitmapInfoHeader header;
    // The depth matches here and the size alone differs: the bitmap holds 16 bytes, while the
    // image's pixels need 64.
    ImageBuffer::getBitmapInfoHeader(header, DxgiFormat::B8G8R8A8Unorm, 2, 2); // rows for 2 x 2 only
    std::vector<std::uint8_t> bitmap(2 * 4 * 2, 9);
    image->copyFromBitmap(header, bitmap.data());
    // The image is cleared as a whole; the part that would fit is not copied.
    EXPECT_TRUE(
        std::all_of(image->data.data(), image->data.data() + image->data.size(), [](auto b) { return b == 0; }));
    // Writing all four rows would run past the end of the 16-byte vector, so nothing may be
    // written.
    image->copyToBitmap(header, bitmap.data());
    EXPECT_TRUE(std::all_of(bitmap.begin(), bitmap.end(), [](auto b) { return b == 9; }));
}

} // namespace
