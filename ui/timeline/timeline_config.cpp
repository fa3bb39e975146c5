/*
 * Ties the timeline settings to their ini keys, so that the group attached in load() can fill the
 * variables and later write them back.
 */
#include "ui/timeline/timeline_config.h"

namespace Component {

// Each default repeats the variable's initializer in the class, so change both together.
TimelineConfig::TimelineConfig() {
    group.addInt("DisplayLayerRange", displayLayerRange, 1);
    group.addInt("TempoGrid", tempoGrid, 0);
    group.addFloat("TempoBeatPerMinute", tempoBeatPerMinute, 120.0f);
    group.addInt("TempoBeatTime", tempoBeatTime, 4);
    group.addFloat("TempoOffsetTime", tempoOffsetTime, 0.0f);
    group.addInt("ShowMoveObjectTime", showMoveObjectTime, 1);
    group.addInt("LayerWheelMode", layerWheelMode, 0);
    group.addInt("DisplayObjectNameFromHead", displayObjectNameFromHead, 0);
    group.addInt("DisplayWaveform", displayWaveform, 1);
    group.addInt("HideObjectNameWaveform", hideObjectNameWaveform, 0);
}

} // namespace Component
