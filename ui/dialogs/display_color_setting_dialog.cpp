/*
 * Shows three settings of the Direct3D service as list boxes and writes them back after a
 * confirmation. The stored mode and range are list positions, whereas the colour space is stored
 * by name and converted to a position and back. Cancelling returns before the first write, so the
 * settings stay as they were.
 */
#include "ui/dialogs/display_color_setting_dialog.h"

#include "foundation/service.h"
#include "media/direct3d_service.h"
#include "media/yuv_format.h"
#include "model/edit_service.h"

#include <algorithm>

namespace Dialog {

// With names {"A", "B"}, "B" is found at distance 1 and gives entry 2; the plus 1 skips the
// automatic entry. An unknown stored name shows as automatic, and confirming that choice replaces
// it with an empty string.
int colorSpaceEntry(const std::vector<std::string>& names, const std::string& stored) {
    if (stored.empty()) return 0;
    const auto found = std::find(names.begin(), names.end(), stored);
    return found == names.end() ? 0 : static_cast<int>(found - names.begin()) + 1;
}

// Appends its fields to the dialog on every call, so use a fresh object for each showing.
bool DislpayColorSettingDialog::show() {
    auto& direct3d = Media::Direct3DService::get();
    std::vector<std::string> names;
    for (const auto& setting : Media::YUVformat::outputTable()) names.push_back(setting.name);

    // The position in the list is the stored value, so the order of the entries added below must
    // not change.
    DialogItemListBox* highDpi = addItemListBox("高DPI表示", direct3d.highDpiMode);
    highDpi->addItem("固定サイズ表示");
    highDpi->addItem("拡大サイズ表示");
    addItemStatic("アプリケーションの再起動後に反映されます");
    DialogItemListBox* space = addItemListBox("YUV色空間", colorSpaceEntry(names, direct3d.outputYUVColorSpace));
    space->addItem("自動");
    // Added in the order of names, which keeps list position and colorSpaceEntry in agreement.
    for (const auto& name : names) space->addItem(name);
    DialogItemListBox* range = addItemListBox("YUVレンジ", direct3d.outputYUVColorRange);
    range->addItem("Limited");
    range->addItem("Full");
    addItemStatic("ファイル出力時にYUVが利用される場合の設定です");
    if (!create()) return false;

    direct3d.highDpiMode = highDpi->selected;
    // Entry 0, or no selection, is stored as an empty string, the form colorSpaceEntry reads back
    // as automatic.
    direct3d.outputYUVColorSpace =
        space->selected <= 0 ? std::string() : space->entries[static_cast<std::size_t>(space->selected)];
    direct3d.outputYUVColorRange = range->selected;
    // The cursor frame announced again (clamped into the scene): the preview renders anew.
    if (System::Service<Edit::EditService>::exists()) System::Service<Edit::EditService>::get().notifyCursorFrame();
    return true;
}

} // namespace Dialog
