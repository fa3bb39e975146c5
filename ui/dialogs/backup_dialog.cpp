/*
 * Lays out five fields over the edit service's live configuration, runs the dialog and copies the
 * answers back only after confirmation, so cancelling leaves every setting as it was.
 */
#include "ui/dialogs/backup_dialog.h"

#include "foundation/service.h"
#include "model/edit_service.h"

namespace Dialog {

bool BackupDialog::show() { return show(System::Service<Edit::EditService>::get()); }

bool BackupDialog::show(Edit::EditService& edit) {
    auto& config = edit.config;
    // The entry order carries the meaning: index 0 is off and index 1 is on, so a flag serves as
    // the initial selection and the chosen index converts straight back.
    const auto addSwitch = [this](const char* label, int value) {
        DialogItemListBox* list = addItemListBox(label, value);
        list->addItem("無効");
        list->addItem("有効");
        return list;
    };
    DialogItemListBox* resume = addSwitch("編集レジューム", config.editResume);
    DialogItemListBox* backup = addSwitch("自動バックアップ", config.autoBackup);
    DialogItemInteger* interval = addItemInteger("バックアップの間隔(分)", config.autoBackupInterval, 1, 1000);
    DialogItemInteger* backupMax = addItemInteger("バックアップファイルの最大数", config.autoBackupFileMax, 1, 50);
    DialogItemInteger* historyMax = addItemInteger("ファイル履歴の最大数", config.historyFileMax, 1, 50);
    if (!create()) return false;
    config.editResume = resume->selected;
    config.autoBackup = backup->selected;
    config.autoBackupInterval = interval->value;
    config.autoBackupFileMax = backupMax->value;
    config.historyFileMax = historyMax->value;
    // Runs after the five writes so that trimming and the timer use the new values.
    edit.applyHistorySettings();
    return true;
}

} // namespace Dialog
