#pragma once
// The dialogs that the built-in savers' "設定" buttons open: the AVI settings dialog, the integer
// dialog of the JPEG quality and the pop-up menu of the PNG kind. The dialogs layer and the menu
// framework fill them; each piece left empty answers as if the user cancelled. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace Plugin {

struct SaverDialogs {
    // The AVI settings dialog titled with the saver's name, offering the choices for "Video" and
    // "Audio". The current texts come in (they may be texts the choices do not hold); the chosen
    // ones go out. True on OK.
    std::function<bool(const std::string& title, const std::vector<std::string>& videoChoices,
                       const std::vector<std::string>& audioChoices, std::string& videoType, std::string& audioType)>
        aviSettings;
    // An integer dialog with one field: its title, the field's label (a source text shown through
    // the "Dialog" table), the value in and out, and the bounds. True on OK.
    std::function<bool(const std::string& title, const std::string& label, int& value, int minimum, int maximum)>
        inputInteger;

    // One radio item of a pop-up menu: a source text shown through the "Menu" table.
    struct MenuItem {
        std::string text;
        bool checked = false;
    };
    // A pop-up menu at the mouse cursor; the index of the chosen item, or -1.
    std::function<int(const std::vector<MenuItem>& items)> popupMenu;
};

// Installs the dialogs (an empty set puts the cancelling answers back).
void setSaverDialogs(SaverDialogs dialogs);
SaverDialogs saverDialogs();

} // namespace Plugin
