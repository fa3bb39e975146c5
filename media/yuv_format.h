#pragma once
// The named YUV colour settings of "system.conf": section "YUV2RGB" for pictures read in YUV,
// section "RGB2YUV" for frames written in YUV. Each setting holds the constant blocks of the
// conversion shaders for limited range, full range and the 48-bit YC format, and an image height
// from which the automatic choice takes it.
//
// The tables are built once at start-up and only read afterwards, from any thread.
#include "foundation/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Media {

// The 80-byte constant block of image shaders 0 and 1 (std140, the matrix given by rows).
struct YuvConversionBlock {
    float transform[4][4];
    float offset[4];
};
static_assert(sizeof(YuvConversionBlock) == 80);

// A setting for an input: its number (position + 1; 0 = automatic) and the full-range flag.
struct YuvColorSetting {
    std::int32_t number = 0;
    std::int32_t fullRange = 0;
};

class YUVformat {
public:
    struct ColorSetting {
        std::string name;
        YuvConversionBlock limitedRange;
        YuvConversionBlock fullRange;
        YuvConversionBlock yc48;
        std::int32_t threshold = 0;
    };

    // One configuration value: "name,threshold,c0,...,c8", the nine coefficients a 3 x 3 matrix
    // by rows.
    struct ColorValues {
        explicit ColorValues(const System::IniFile::VALUE& value);
        std::string name;
        std::int32_t threshold = 0;
        double c[9] = {};
    };

    // Builds both tables from the system configuration document; keys "0", "1", ... up to the
    // first missing one (at most 100). Throws, leaving the tables as they were, on a malformed
    // value or an empty table.
    static void InitializeColorTable(const System::IniFile& systemConfig);

    static const std::vector<ColorSetting>& inputTable();
    static const std::vector<ColorSetting>& outputTable();

    // The output table position of the named setting plus 1; 0 for an empty or unknown name.
    static int getColorSettingIndex(std::string_view name);
    // The setting with the largest threshold not above the height (the later one on ties), else 0.
    static std::size_t findColorTableIndex(const std::vector<ColorSetting>& table, std::int64_t height);

    // The input block for a picture: the setting by number (0 = by height), clamped to the table;
    // `yc48` for the 48-bit format, else full or limited range by the flag.
    static const YuvConversionBlock& inputBlock(const YuvColorSetting& setting, std::uint32_t height, bool yc48);
    // The output block for a frame: the setting named by `colorSpace` (empty or unknown = by
    // height), full range when `colorRange` is not 0; `yc48` for the 48-bit format.
    static const YuvConversionBlock& outputBlock(std::string_view colorSpace, int colorRange, std::uint32_t height,
                                                 bool yc48);

    static ColorSetting makeInputSetting(const ColorValues& values);
    static ColorSetting makeOutputSetting(const ColorValues& values);
};

} // namespace Media
