#include "io/saver_dialogs.h"

#include "foundation/hook.h"

namespace Plugin {
namespace {

System::Hook<SaverDialogs> installed{
    {"Plugin::setSaverDialogs", "dialogs", "the AVI and JPEG savers' settings stay as they are (cancelled)"},
    [](const SaverDialogs& dialogs) { return dialogs.aviSettings && dialogs.inputInteger; }};

// The pop-up menu is a window-side answer of its own, filled while the dialogs are still awaited.
System::HookProbe popupMenuHook{
    {"Plugin::SaverDialogs::popupMenu", "pop-up menu", "the PNG saver's kind stays as it is"},
    [] { return static_cast<bool>(installed.get().popupMenu); }};

} // namespace

void setSaverDialogs(SaverDialogs dialogs) { installed.set(std::move(dialogs)); }

SaverDialogs saverDialogs() { return installed.get(); }

} // namespace Plugin
