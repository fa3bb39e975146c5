#pragma once
// The general media reader ("Media Foundation file reader", the name users' settings know it by).
// It is registered with its name, filters and flags so that users can order it and override its
// extensions; until the FFmpeg-based reader exists it opens no file (every open answers empty).
#include "io/input_plugin.h"

namespace Plugin {

class MediaFileReader : public InputPlugin {
public:
    MediaFileReader();
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
};

} // namespace Plugin
