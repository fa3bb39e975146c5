#pragma once
// The configuration command both hosts serve: the owner window and the (unused) mutex slot are
// read, 1 is answered before the plug-in's dialog opens and 1 again once it has closed, which is
// what the program waits for.
#include "foundation/pipe.h"
#include "hosts/common/plugin_records32.h"

#include <string_view>

namespace Plugin {

void runConfigDialog(System::Pipe& pipe, Records32::Address config, void* module, std::string_view label,
                     std::string_view place);

} // namespace Plugin
