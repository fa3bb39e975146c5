/*
 * Fills three level lists and two bounded number fields from the logger's current settings and
 * writes all five back in one changeSettings call when confirmed.
 */
#include "ui/dialogs/log_setting_dialog.h"

#include "foundation/logger.h"

namespace Dialog {

bool LogSettingDialog::show() {
    auto& logger = Logger::get();
    const Logger::Settings current = logger.settings();
    const auto addLevels = [this](const char* label, int level) {
        DialogItemListBox* list = addItemListBox(label, level);
        // The position of a name is the level itself, so the order matters: level 3 selects
        // "WARN".
        for (const char* name : {"NONE", "VERBOSE", "INFO", "WARN", "ERROR"}) list->addItem(name);
        return list;
    };
    DialogItemListBox* view = addLevels("ログウィンドウの表示対象レベル", current.viewLogLevel);
    DialogItemListBox* file = addLevels("ログファイルの記録対象レベル", current.fileLogLevel);
    DialogItemListBox* debugger = addLevels("OutputDebugStringの出力対象レベル", current.debuggerLogLevel);
    DialogItemInteger* lines = addItemInteger("ログウィンドウの最大行数", current.maxViewLine, 1, 10000);
    DialogItemInteger* files = addItemInteger("ログファイルの最大ファイル数", current.maxFileNum, 1, 100);
    if (!create()) return false;
    // Edits the settings as they stand now rather than storing the copy taken at opening, so
    // fields not shown here keep their present value.
    logger.changeSettings([&](Logger::Settings& settings) {
        settings.viewLogLevel = view->selected;
        settings.fileLogLevel = file->selected;
        settings.debuggerLogLevel = debugger->selected;
        settings.maxViewLine = lines->value;
        settings.maxFileNum = files->value;
    });
    return true;
}

} // namespace Dialog
