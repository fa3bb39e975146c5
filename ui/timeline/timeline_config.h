#pragma once
// The timeline panel's own settings in the group "Edit" of the main ini. The edit service keeps
// other keys of the same section; each group writes back only its own keys.
#include "foundation/config.h"

namespace Component {

class TimelineConfig {
public:
    // Registers the keys; nothing is read until load().
    TimelineConfig();
    TimelineConfig(const TimelineConfig&) = delete;
    TimelineConfig& operator=(const TimelineConfig&) = delete;

    // Reads the keys and writes them back into the same document when the group goes.
    void load(System::IniFile& mainIni) { group.attach(mainIni); }

    int displayLayerRange = 1;
    int tempoGrid = 0;
    float tempoBeatPerMinute = 120.0f;
    int tempoBeatTime = 4;
    float tempoOffsetTime = 0.0f; // seconds
    int showMoveObjectTime = 1;
    int layerWheelMode = 0;
    int displayObjectNameFromHead = 0;
    int displayWaveform = 1;
    int hideObjectNameWaveform = 0;

    // After the variables, so that they still exist while the group writes them back.
    System::Config group{"Edit"};
};

} // namespace Component
