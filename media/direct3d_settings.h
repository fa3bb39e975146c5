#pragma once
// What the GPU service reads from the settings: "PixelFormat" and "MaskFormat" from section
// "Config" of "system.conf", and the group "Direct3D" of the main ini file. The setting service
// fills these through a Direct3DSettingsSource once it exists; until then the defaults apply.
#include "media/dxgi_format.h"

#include <memory>
#include <string>
#include <string_view>

namespace Media {

struct Direct3DConfig {
    int multiSampleCount = 8;        // "MultiSampleCount"
    int maxAnisotropy = 16;          // "MaxAnisotropy"
    int highDpiMode = 1;             // "HighDpiMode"
    std::string outputYUVColorSpace; // "OutputYUVColorSpace", empty = automatic
    int outputYUVColorRange = 0;     // "OutputYUVColorRange"
};

class Direct3DSettingsSource {
public:
    virtual ~Direct3DSettingsSource() = default;
    // The text of a key of section "Config" in "system.conf"; empty when absent.
    virtual std::string systemConfigValue(std::string_view key) = 0;
    // Where the value came from, for conversion errors ("file=... section=Config key=...").
    virtual std::string describePlace(std::string_view key) = 0;
    // Loads the group "Direct3D" (defaults for missing keys) and writes it back.
    virtual void loadConfig(Direct3DConfig& config) = 0;
    virtual void saveConfig(const Direct3DConfig& config) = 0;
};

// Defaults only: every key absent, nothing saved.
class DefaultDirect3DSettings : public Direct3DSettingsSource {
public:
    std::string systemConfigValue(std::string_view) override { return {}; }
    std::string describePlace(std::string_view key) override;
    void loadConfig(Direct3DConfig&) override {}
    void saveConfig(const Direct3DConfig&) override {}
};

// An ini integer with a default for an empty value; any other non-integer text throws the ini
// conversion error.
int parseIniInt(std::string_view text, int defaultValue, std::string_view place);

} // namespace Media
