#pragma once
// The settings of the edit service, the group "Edit" of the main ini: resume and backup options,
// timeline and preview options that the panels and effect anchors read, the four custom cursor
// steps, and the values proposed for a new project.
#include "foundation/config.h"

#include <string>

namespace Edit {

class EditConfig {
public:
    // Registers the keys; nothing is read until load().
    EditConfig();
    EditConfig(const EditConfig&) = delete;
    EditConfig& operator=(const EditConfig&) = delete;

    // Reads the group from the document and writes it back into the same document when the
    // group goes.
    void load(System::IniFile& mainIni);

    int editResume = 0;
    int autoBackup = 1;
    int autoBackupInterval = 5; // minutes
    int autoBackupFileMax = 10;
    int historyFileMax = 10;
    int layerObjectMoveSnap = 1;
    int anchorObjectMoveSnap = 1;
    int singleClickFocusLayerObject = 1;
    int singleClickFocusAnchorObject = 0;
    int clickLayerObjectSelectGroup = 1;
    int clickAnchorObjectSelectGroup = 1;
    int displayObjectMovePoint = 1;
    int displayObjectCenterAnchor = 0;
    int mouseHoverHideOtherAnchor = 0;
    int addSectionSplitByCursorFrame = 0;
    int fixedMovieTimeRange = 0;
    int moveFrameSelectRangeMode = 1;
    std::string customMoveFrameA = "5f";
    std::string customMoveFrameB = "1";
    std::string customMoveFrameC = "30";
    std::string customMoveFrameD = "60";
    int projectWidth = 1920;
    int projectHeight = 1080;
    int projectVideoRate = 30;
    int projectVideoScale = 1;
    int projectAudioRate = 44100;

    // After the variables, so that they still exist while the group writes them back.
    System::Config group{"Edit"};
};

// The most entries a history keeps, from a setting: clamped to 0 .. 50.
int clampHistoryMax(int value);

} // namespace Edit
