#pragma once
// The main ini document "%AppData%/lumora2.ini": one per process, shared by reference count. The
// setting service loads it; every config group loads from it and saves into it; the last release
// writes it (saveOnDestroy) and deletes it. Holders take a reference so that it outlives them.
#include "foundation/ini_file.h"
#include "foundation/service.h"

namespace Setting {

struct MainIniTag;
using MainIni = ::System::Service<::System::IniFile, MainIniTag>;
using MainIniReference = ::System::ServiceReference<::System::IniFile, MainIniTag>;

} // namespace Setting
