/*
 * Builds PNG, BMP and GIF files as byte strings in memory. Small helpers append integers in the
 * byte order each format wants: big-endian for PNG, little-endian for BMP, GIF and the lengths
 * inside deflate. PNG pixel rows pass through storedZlib before they are framed and checksummed as
 * a chunk. BMP and GIF fields are appended in file order, so moving a line moves a field. The PNG
 * and BMP writers read their pixel buffers without a size check, so callers must supply whole
 * rows.
 */
#include "tests/media/image_files.h"

#include <algorithm>
#include <cstring>

namespace TestSupport {
namespace {

void put32be(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}
void put16le(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
}
void put32le(std::string& out, std::uint32_t value) {
    put16le(out, value & 0xffff);
    put16le(out, value >> 16);
}

// Bitwise CRC-32, low bit first. The term 0u - (crc & 1u) is all ones when the bit about to be
// shifted out is 1 and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts data alone, while the checksum covers type and data together, hence the joined
// string. Exactly four bytes are read from type.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    put32be(out, crc32(typed));
}

// zlib stream of stored (uncompressed) blocks.
std::string storedZlib(const std::string& data) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // The do-while writes one empty final block for empty data. With 65537 bytes it writes 65535
    // and then 2, and just the second carries the final flag.
    do {
        const std::size_t length = std::min<std::size_t>(65535, data.size() - at);
        out.push_back(at + length == data.size() ? 1 : 0);
        put16le(out, static_cast<std::uint32_t>(length));
        put16le(out, static_cast<std::uint32_t>(~length & 0xffff));
        out.append(data, at, length);
        at += length;
    } while (at < data.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(out, b << 16 | a);
    return out;
}

int channels(int colorType) {
    switch (colorType) {
    case 0:
    case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
    }
}

} // namespace

std::string pngFile(const PngSpec& spec, bool withImageData) {
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32be(header, spec.width);
    put32be(header, spec.height);
    header += {static_cast<char>(spec.bitDepth), static_cast<char>(spec.colorType), 0, 0, 0};
    chunk(out, "IHDR", header);
    // Order matters: the palette has to come before tRNS, and both before the image data.
    if (!spec.palette.empty()) chunk(out, "PLTE", std::string(spec.palette.begin(), spec.palette.end()));
    if (!spec.transparency.empty()) chunk(out, "tRNS", std::string(spec.transparency.begin(), spec.transparency.end()));
    if (withImageData) {
        // Rows round up to whole bytes: 3 grey pixels of 1 bit give (3 + 7) / 8 = 1 byte.
        const std::size_t rowBytes =
            (static_cast<std::size_t>(spec.width) * channels(spec.colorType) * spec.bitDepth + 7) / 8;
        std::string raw;
        for (std::uint32_t y = 0; y < spec.height; ++y) {
            raw.push_back(0); // filter: none
            raw.append(reinterpret_cast<const char*>(spec.pixels.data()) + y * rowBytes, rowBytes);
        }
        chunk(out, "IDAT", storedZlib(raw));
    }
    chunk(out, "IEND", "");
    return out;
}

std::string bmpFile(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgbTopDown,
                    bool withPixels) {
    // Rows are padded to a multiple of 4: width 2 has 6 bytes of colour and a pitch of 9 / 4 * 4 =
    // 8.
    const std::uint32_t pitch = (width * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = withPixels ? pitch * height : 0;
    std::string out = "BM";
    put32le(out, 54 + imageSize);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, width);
    put32le(out, height);
    put16le(out, 1);
    put16le(out, 24);
    put32le(out, 0);
    put32le(out, imageSize);
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, 0);
    put32le(out, 0);
    if (!withPixels) return out;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* from = rgbTopDown.data() + static_cast<std::size_t>(height - 1 - row) * width * 3;
        std::string line(pitch, '\0');
        for (std::uint32_t x = 0; x < width; ++x) {
            line[x * 3] = static_cast<char>(from[x * 3 + 2]);
            line[x * 3 + 1] = static_cast<char>(from[x * 3 + 1]);
            line[x * 3 + 2] = static_cast<char>(from[x * 3]);
        }
        out += line;
    }
    return out;
}

std::string gifFile(std::uint16_t width, std::uint16_t height, const std::uint8_t (&palette)[12],
                    const std::vector<std::vector<std::uint8_t>>& frames) {
    std::string out = "GIF89a";
    put16le(out, width);
    put16le(out, height);
    out += {'\xf1', 0, 0}; // global table of 4 colours
    out.append(reinterpret_cast<const char*>(palette), 12);
    out += "\x21\xff\x0bNETSCAPE2.0\x03\x01";
    out += {0, 0, 0};
    for (const auto& frame : frames) {
        out += {'\x21', '\xf9', 4, 4, 10, 0, 0, 0}; // 0.1 s, keep the frame
        out += '\x2c';
        put16le(out, 0);
        put16le(out, 0);
        put16le(out, width);
        put16le(out, height);
        out += {0, 2}; // no local table; LZW minimum code size 2
        // Every literal follows a clear code, so the codes stay 3 bits wide.
        std::string data;
        std::uint32_t bits = 0;
        int count = 0;
        // Packs 3-bit codes lowest bit first. Codes 4, 0, 4 make 0x104: byte 0x04 goes out and one
        // bit, a 1, waits for the next code.
        auto code = [&](std::uint32_t value) {
            bits |= value << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<char>(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        for (std::uint8_t index : frame) {
            // Code 4 is clear and 5 ends the stream, so an index must be 0 to 3.
            code(4);
            code(index);
        }
        code(5);
        if (count > 0) data.push_back(static_cast<char>(bits & 0xff));
        // A sub-block's length must fit one byte, hence 255 at most; the zero after the loop ends
        // the list.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, data.size() - at);
            out.push_back(static_cast<char>(length));
            out.append(data, at, length);
        }
        out.push_back(0);
    }
    out.push_back(';');
    return out;
}

} // namespace TestSupport
