/*
 * Builds the form from the edit service's configuration, runs it and copies the entries back once
 * confirmed. The four step values are taken over as text and not parsed here.
 */
#include "ui/dialogs/general_setting_dialog.h"

#include "foundation/service.h"
#include "model/edit_service.h"

namespace Dialog {

bool GeneralSettingDialog::show() { return show(System::Service<Edit::EditService>::get()); }

bool GeneralSettingDialog::show(Edit::EditService& edit) {
    auto& config = edit.config;
    DialogItemListBox* mode = addItemListBox("フレーム移動時の範囲選択", config.moveFrameSelectRangeMode);
    mode->addItem("しない");
    mode->addItem("Shiftキーを押しながらフレーム移動した時");
    DialogItemMoveFrameText* a = addItemMoveFrameText("カスタムフレーム移動A", config.customMoveFrameA);
    DialogItemMoveFrameText* b = addItemMoveFrameText("カスタムフレーム移動B", config.customMoveFrameB);
    DialogItemMoveFrameText* c = addItemMoveFrameText("カスタムフレーム移動C", config.customMoveFrameC);
    DialogItemMoveFrameText* d = addItemMoveFrameText("カスタムフレーム移動D", config.customMoveFrameD);
    addItemStatic("移動量は秒数もしくはフレーム数(\"5f\")で指定出来ます");
    if (!create()) return false;
    // Reached only when create() succeeds, so a cancelled dialog leaves the configuration as it
    // was. The selection is an index in the order of the addItem calls: 0 is "しない", 1 the Shift
    // entry.
    config.moveFrameSelectRangeMode = mode->selected;
    config.customMoveFrameA = a->text;
    config.customMoveFrameB = b->text;
    config.customMoveFrameC = c->text;
    config.customMoveFrameD = d->text;
    return true;
}

} // namespace Dialog
