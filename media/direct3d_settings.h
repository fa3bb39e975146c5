#pragma once
// Where the GPU service reads its settings: "PixelFormat" and "MaskFormat" from section "Config"
// of the system document ("system.conf"), and the group "Direct3D" from the main ini document,
// which it writes back when it is destroyed. Both documents must outlive the service. Without
// them (tools, some tests) the defaults apply and nothing is saved.
#include "foundation/ini_file.h"

namespace Media {

struct Direct3DSettings {
    System::IniFile* systemDocument = nullptr;
    System::IniFile* mainIni = nullptr;
};

} // namespace Media
