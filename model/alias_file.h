#pragma once
// The parts of alias files that are read apart from the loaders of LayerObjectManager and Object.
#include "foundation/ini_file.h"

namespace Edit {

class ObjectCopyList;

// Reads the section [n] of a several-object alias into the list as a detached copy; throws on
// a missing layer, a bad frame list or an effect the registry does not know.
void pushObjectAliasFileToObjectList(const System::IniFile& document, int n, ObjectCopyList& list);
// Whether the document is a one-object alias: its section "Object" or "Object.0" holds a key.
bool isAliasObjectSection(const System::IniFile& document);

} // namespace Edit
