#pragma once
// The built-in reader of AVI files ("AVI/AVI2 File Reader"). It is registered with its name, filter
// and flags so that users can order it and override its extensions; until the AVI parser and its
// decompressors exist it opens no file (every open answers empty, never an exception).
#include "io/input_plugin.h"

namespace Plugin {

class AviFileReader : public InputPlugin {
public:
    AviFileReader();
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
};

} // namespace Plugin
