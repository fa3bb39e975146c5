/*
 * Turns the colour lines of the configuration into ready shader constants and picks a block for
 * each picture or frame. InitializeColorTable parses every value into ColorValues, converts it for
 * its direction and installs both tables together. After that, inputBlock and outputBlock go
 * through `pick`, which follows a setting number or falls back to the height. They return
 * references into the tables, so building the tables again invalidates blocks handed out earlier.
 */
#include "media/yuv_format.h"

#include "foundation/exception.h"
#include "foundation/log.h"

#include <algorithm>
#include <map>
#include <string>

namespace Media {
namespace {

constexpr const char* initializePlace = "Media::YUVformat::InitializeColorTable";
constexpr int maxSettings = 100;

// `names` holds positions in `settings`, so entries must not be removed or reordered on one side
// alone. std::less<> allows a lookup by string_view without building a string.
struct Table {
    std::vector<YUVformat::ColorSetting> settings;
    std::map<std::string, std::size_t, std::less<>> names; // the first setting of a name wins
};

Table inputs;
Table outputs;

// 128/255 and 16/255 as the shaders see them.
constexpr float half = 128.0f / 255.0f;
constexpr float black = 16.0f / 255.0f;

// Rows (r0 r1 r2 / r3 r4 r5 / r6 r7 r8), each row scaled per column, plus the identity alpha row.
YuvConversionBlock block(const double (&rows)[9], const double (&columnScale)[3], const double (&rowScale)[3],
                         const float (&offset)[4]) {
    YuvConversionBlock result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // For a limited-range input the Y column is scaled by 255/219, so a coefficient of 1.0
            // is stored as about 1.164.
            result.transform[row][column] =
                static_cast<float>(rows[row * 3 + column] * columnScale[column] * rowScale[row]);
        }
        result.transform[row][3] = 0.0f;
    }
    result.transform[3][0] = result.transform[3][1] = result.transform[3][2] = 0.0f;
    result.transform[3][3] = 1.0f;
    std::copy(std::begin(offset), std::end(offset), result.offset);
    return result;
}

// A setting from the 8-bit matrix (scaled per column and per row in limited range) and the
// values' own matrix for the 48-bit format.
YUVformat::ColorSetting makeSetting(const YUVformat::ColorValues& values, const double (&rows)[9],
                                    const double (&limitedColumns)[3], const double (&limitedRows)[3],
                                    const float (&limitedOffset)[4], const float (&fullOffset)[4], double yc48Scale) {
    constexpr double one[3] = {1.0, 1.0, 1.0};
    const double yc48[3] = {yc48Scale, yc48Scale, yc48Scale};
    YUVformat::ColorSetting setting;
    setting.name = values.name;
    setting.threshold = values.threshold;
    setting.limitedRange = block(rows, limitedColumns, limitedRows, limitedOffset);
    setting.fullRange = block(rows, one, one, fullOffset);
    // Takes `values.c` and not `rows`: for inputs `rows` has its columns reordered, while this
    // block keeps the configured order.
    setting.yc48 = block(values.c, one, yc48, {0.0f, 0.0f, 0.0f, 0.0f});
    return setting;
}

void readTable(const System::IniFile& document, std::string_view section, bool input, Table& table) {
    System::IniFile::SectionRef ref = document.getSection(section);
    for (int key = 0; key < maxSettings; ++key) {
        std::string name = std::to_string(key);
        // A gap ends the list: keys 0, 1 and 3 give two settings.
        if (!ref.hasKey(name)) {
            break;
        }
        YUVformat::ColorValues values(ref.getValue(name));
        table.settings.push_back(input ? YUVformat::makeInputSetting(values) : YUVformat::makeOutputSetting(values));
        std::size_t position = table.settings.size() - 1;
        // emplace ignores a name already present; the later duplicate stays in `settings` and can
        // still be chosen by number or by height.
        table.names.emplace(table.settings.back().name, position);
        System::Log::info(initializePlace, input ? "[YUV2RGB] %d: %s" : "[RGB2YUV] %d: %s", static_cast<int>(position),
                          table.settings.back().name);
    }
    if (table.settings.empty()) {
        throw System::buildMessageException(initializePlace, "no yuv color setting");
    }
}

const YUVformat::ColorSetting& pick(const std::vector<YUVformat::ColorSetting>& table, int number,
                                    std::uint32_t height) {
    // Needed before the clamp below, where size() - 1 would wrap around on an empty table.
    if (table.empty()) {
        throw System::buildMessageException("Media::YUVformat::findColorTableIndex", "no yuv color setting");
    }
    std::size_t position =
        number > 0 ? static_cast<std::size_t>(number - 1) : YUVformat::findColorTableIndex(table, height);
    // Number 9 in a table of 3 gives position 8, clamped to 2, the last setting.
    return table[std::min(position, table.size() - 1)];
}

} // namespace

YUVformat::ColorValues::ColorValues(const System::IniFile::VALUE& value) {
    std::vector<System::IniFile::VALUE> fields = value.split(",");
    if (fields.size() != 11) {
        throw System::buildMessageException("Media::YUVformat::ColorValues::ColorValues", "yuv color setting invalid",
                                            value.describePlace());
    }
    name = fields[0].text;
    threshold = fields[1].toInt();
    for (int i = 0; i < 9; ++i) {
        c[i] = fields[2 + i].toDouble();
    }
}

YUVformat::ColorSetting YUVformat::makeInputSetting(const ColorValues& values) {
    // The 8-bit blocks read the texel as (U, Y, V): c maps (Y, Cb, Cr), so columns are reordered.
    const double uyv[9] = {values.c[1], values.c[0], values.c[2], values.c[4], values.c[3],
                           values.c[5], values.c[7], values.c[6], values.c[8]};
    // Scales and offsets follow the U, Y, V column order. Limited luma 235 arrives as 235/255;
    // less 16/255 that is 219/255, which the 255/219 column brings to 1.0.
    return makeSetting(values, uyv, {255.0 / 224.0, 255.0 / 219.0, 255.0 / 224.0}, {1.0, 1.0, 1.0},
                       {-half, -black, -half, 0.0f}, {-half, 0.0f, -half, 0.0f}, 32767.0 / 4096.0);
}

YUVformat::ColorSetting YUVformat::makeOutputSetting(const ColorValues& values) {
    // The results are Y, Cb, Cr, so here the rows are scaled instead of the columns. A luma of 1.0
    // becomes 219/255, and the offset of 16/255 lifts it to 235/255. The 48-bit factor is the
    // inverse of the one for inputs.
    return makeSetting(values, values.c, {1.0, 1.0, 1.0}, {219.0 / 255.0, 224.0 / 255.0, 224.0 / 255.0},
                       {black, half, half, 0.0f}, {0.0f, half, half, 0.0f}, 4096.0 / 32767.0);
}

void YUVformat::InitializeColorTable(const System::IniFile& systemConfig) {
    Table newInputs;
    Table newOutputs;
    readTable(systemConfig, "YUV2RGB", true, newInputs);
    readTable(systemConfig, "RGB2YUV", false, newOutputs);
    // Moved in only after both sections were read; otherwise a throw from the second would leave
    // new inputs beside old outputs.
    inputs = std::move(newInputs);
    outputs = std::move(newOutputs);
}

const std::vector<YUVformat::ColorSetting>& YUVformat::inputTable() { return inputs.settings; }
const std::vector<YUVformat::ColorSetting>& YUVformat::outputTable() { return outputs.settings; }

int YUVformat::getColorSettingIndex(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    auto found = outputs.names.find(name);
    // The first setting answers 1, since `pick` takes 0 as the choice by height.
    return found == outputs.names.end() ? 0 : static_cast<int>(found->second) + 1;
}

// The signed 64-bit height keeps the comparison exact: an unsigned 32-bit one would turn a
// negative threshold into a huge number.
std::size_t YUVformat::findColorTableIndex(const std::vector<ColorSetting>& table, std::int64_t height) {
    // An empty table answers 0 as well, so the caller must rule it out before indexing, as `pick`
    // does.
    if (table.size() < 2) {
        return 0;
    }
    std::size_t choice = 0;
    for (std::size_t i = 1; i < table.size(); ++i) {
        // With thresholds 0, 720 and 2160, height 1080 accepts 720 and rejects 2160, giving
        // position 1. The second >= lets a later setting win a tie.
        if (height >= table[i].threshold && table[i].threshold >= table[choice].threshold) {
            choice = i;
        }
    }
    return choice;
}

const YuvConversionBlock& YUVformat::inputBlock(const YuvColorSetting& setting, std::uint32_t height, bool yc48) {
    const ColorSetting& chosen = pick(inputs.settings, setting.number, height);
    return yc48 ? chosen.yc48 : setting.fullRange != 0 ? chosen.fullRange : chosen.limitedRange;
}

const YuvConversionBlock& YUVformat::outputBlock(std::string_view colorSpace, int colorRange, std::uint32_t height,
                                                 bool yc48) {
    // A known name fixes the setting whatever its threshold; the height counts only when the
    // lookup gives 0.
    const ColorSetting& chosen = pick(outputs.settings, getColorSettingIndex(colorSpace), height);
    return yc48 ? chosen.yc48 : colorRange != 0 ? chosen.fullRange : chosen.limitedRange;
}

} // namespace Media
