#pragma once
// The second and third built-in savers: the cursor frame of the current scene as one still image,
// PNG with or without transparency, or JPEG with a quality. Their jobs fetch that frame through
// the output job's cache and hand it to the image service's writer; they set no progress and show
// no completion notice.
#include "foundation/config.h"
#include "io/output_file.h"
#include "io/output_plugin.h"

#include <memory>
#include <string>

namespace Plugin {

class PngFileSave : public OutputPlugin {
public:
    PngFileSave();
    ~PngFileSave() override;

    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    // The pop-up menu with the two kinds as radio items.
    void showSetting() override;
    std::string getSettingText() override;
    void bindConfig(const std::string& sectionName) override;

    int transparent = 1; // not 0: the frame's alpha goes into the file

private:
    std::unique_ptr<System::Config> config_; // after the variable it saves
};

class JpgFileSave : public OutputPlugin {
public:
    static constexpr int minimumQuality = 1;
    static constexpr int maximumQuality = 100;

    JpgFileSave();
    ~JpgFileSave() override;

    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    // The integer dialog "JPEG品質".
    void showSetting() override;
    std::string getSettingText() override;
    // A quality outside 1..100 in the main ini is taken as the nearest bound.
    void bindConfig(const std::string& sectionName) override;

    int quality = 90;

private:
    std::unique_ptr<System::Config> config_; // after the variable it saves
};

class PngFileSaveFile : public OutputFile {
public:
    PngFileSaveFile(OutputService& service, std::string path, const PngFileSave& saver);
    // False when the frame could not be rendered.
    bool save() override;

private:
    const PngFileSave& saver_;
};

class JpgFileSaveFile : public OutputFile {
public:
    JpgFileSaveFile(OutputService& service, std::string path, const JpgFileSave& saver);
    // False when the frame could not be rendered.
    bool save() override;

private:
    const JpgFileSave& saver_;
};

} // namespace Plugin
