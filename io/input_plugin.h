#pragma once
// The two interfaces every media reader implements: Plugin::InputPlugin, one reader (built in, a
// native plug-in library or an older plug-in in its host program), and Plugin::InputFile, one
// open media file with its media description. The input service keeps the readers and opens files
// through them.
#include "foundation/config.h"
#include "foundation/file_name.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class AudioBlockBuffer;
class ImageBuffer;
} // namespace Media

namespace Plugin {

class InputPlugin;

// The media kinds a caller asks for.
inline constexpr int videoKind = 1;
inline constexpr int audioKind = 2;

class InputFile {
public:
    // Bits of `flag`.
    static constexpr int hasVideo = 1;
    static constexpr int hasAudio = 2;
    static constexpr int multiTrack = 4; // the track counts are meaningful; one track of each kind is open
    static constexpr int exactTime = 8; // the reader converts times to frames itself

    InputFile() = default;
    virtual ~InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // A new image of videoFormat, width x height, or empty. The base throws "not implement.".
    virtual std::shared_ptr<Media::ImageBuffer> readVideo(int frame);
    // One second of audio: audioRate samples per channel from block x audioRate on; the part
    // past the end of the audio is silent. The base throws "not implement.".
    virtual std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block);
    // rate x time / scale rounded half away from zero, then clamped to frameNum - 1 and to 0 in
    // that order (so a file without frames answers -1).
    virtual int timeToFrame(double time);

    // The reader that opened the file (set by the input service; the reader outlives it).
    InputPlugin* plugin = nullptr;
    int flag = 0;
    int frameNum = 0;
    int videoFormat = 0; // a DXGI format number
    int width = 0;
    int height = 0;
    std::uint32_t rate = 0; // frames per second = rate / scale
    std::uint32_t scale = 0;
    int videoTrackNum = 0;
    std::int64_t sampleNum = 0; // samples per channel
    int audioFormat = 0; // WAVE format tag: 1 integer PCM, 3 float
    int audioBits = 0;
    int audioChannels = 0;
    int audioRate = 0;
    int audioTrackNum = 0;
};

class InputPlugin {
public:
    // Bits of `flag`; the host program's reader may set others, which the service ignores.
    static constexpr unsigned deliversVideo = 1;
    static constexpr unsigned deliversAudio = 2;
    static constexpr unsigned hasSetting = 4; // showSetting is overridden
    static constexpr unsigned readsImages = 8;

    InputPlugin(std::string name, System::FileFilter fileFilter, std::string information, unsigned flag);
    // Writes the reader's group ("priority", "ext") back into the main ini.
    virtual ~InputPlugin();
    InputPlugin(const InputPlugin&) = delete;
    InputPlugin& operator=(const InputPlugin&) = delete;

    // A new open file, or empty when this reader cannot open the file. A reader may also throw;
    // the service then tries no other reader.
    virtual std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) = 0;
    // The reader's setting dialog; the base throws "not implement.". The owner is a GtkWindow.
    virtual void showSetting(void* owner);

    // The extensions this reader takes: the "ext" override split at "," exactly as typed (empty
    // pieces included), else the lower-cased extensions of the file filter.
    std::vector<std::string> getExtList() const;
    // Stores the override, or clears it when the text is empty or equals the filter's own list
    // joined with ",". The caller then rebuilds the service's maps.
    void setExtList(const std::string& text);

    // Called once at registration: "priority" defaults to the registration index, the group
    // "Input." + name is loaded from the ini and written back into it when the reader goes.
    void initializeConfig(int index, System::IniFile& ini);

    const std::string name;
    const System::FileFilter fileFilter;
    const std::string information;
    const unsigned flag;

    int priority = 0;
    std::string ext; // the user's extension override, comma-separated; empty for none
    // The order of registration, which breaks ties of priority.
    int registrationIndex() const { return registrationIndex_; }
    const std::string& sectionName() const { return sectionName_; }

private:
    int registrationIndex_ = 0;
    std::string sectionName_;
    std::unique_ptr<System::Config> config_; // declared last: saves the variables above
};

} // namespace Plugin
