#include "io/saver_dialogs.h"

namespace Plugin {
namespace {

SaverDialogs installed; // main thread only

} // namespace

void setSaverDialogs(SaverDialogs dialogs) { installed = std::move(dialogs); }

const SaverDialogs& saverDialogs() { return installed; }

} // namespace Plugin
