/*
 * Ties each variable of the edit settings to its key in the ini group and to a default value. The
 * constructor only registers the keys, and load() then attaches the group to the main ini. A
 * default stands both here and at the member's declaration, so the two have to be changed
 * together. The history limit is clamped where it is applied, not where it is read.
 */
#include "model/edit_config.h"

#include <algorithm>

namespace Edit {

EditConfig::EditConfig() {
    group.addInt("EditResume", editResume, 0);
    group.addInt("AutoBackup", autoBackup, 1);
    group.addInt("AutoBackupInterval", autoBackupInterval, 5);
    group.addInt("AutoBackupFileMax", autoBackupFileMax, 10);
    group.addInt("HistoryFileMax", historyFileMax, 10);
    group.addInt("LayerObjectMoveSnap", layerObjectMoveSnap, 1);
    group.addInt("AnchorObjectMoveSnap", anchorObjectMoveSnap, 1);
    group.addInt("SingleClickFocusLayerObject", singleClickFocusLayerObject, 1);
    group.addInt("SingleClickFocusAnchorObject", singleClickFocusAnchorObject, 0);
    group.addInt("ClickLayerObjectSelectGroup", clickLayerObjectSelectGroup, 1);
    group.addInt("ClickAnchorObjectSelectGroup", clickAnchorObjectSelectGroup, 1);
    group.addInt("DisplayObjectMovePoint", displayObjectMovePoint, 1);
    group.addInt("DisplayObjectCenterAnchor", displayObjectCenterAnchor, 0);
    group.addInt("MouseHoverHideOtherAnchor", mouseHoverHideOtherAnchor, 0);
    group.addInt("AddSectionSplitByCursorFrame", addSectionSplitByCursorFrame, 0);
    group.addInt("FixedMovieTimeRange", fixedMovieTimeRange, 0);
    group.addInt("MoveFrameSelectRangeMode", moveFrameSelectRangeMode, 1);
    // The cursor steps are kept as text, since a value may carry a letter after the number, as the
    // first one does.
    group.addString("CustomMoveFrameA", customMoveFrameA, "5f");
    group.addString("CustomMoveFrameB", customMoveFrameB, "1");
    group.addString("CustomMoveFrameC", customMoveFrameC, "30");
    group.addString("CustomMoveFrameD", customMoveFrameD, "60");
    // EditService::createProject proposes these five values and overwrites them with the accepted
    // ones.
    group.addInt("ProjectWidth", projectWidth, 1920);
    group.addInt("ProjectHeight", projectHeight, 1080);
    group.addInt("ProjectVideoRate", projectVideoRate, 30);
    group.addInt("ProjectVideoScale", projectVideoScale, 1);
    group.addInt("ProjectAudioRate", projectAudioRate, 44100);
}

void EditConfig::load(System::IniFile& mainIni) { group.attach(mainIni); }

// For example, -3 gives 0, 10 stays 10 and 80 gives 50.
int clampHistoryMax(int value) { return std::clamp(value, 0, 50); }

} // namespace Edit
