#pragma once
// Reading the records a native input plug-in hands over: its texts and filter list, and the media
// description of INPUT_INFO with the frame and audio headers it points at. Everything here trusts
// nothing in the records; only copyUnits touches the plug-in's memory (and runs under the guard).
#include "io/input_plugin.h"
#include "io/plugin/input_plugin_abi.h"

#include <cstdint>
#include <string_view>

namespace Plugin::InputPluginRecords {

// The longest text taken from a plug-in, in UTF-16 units; a filter list as a whole is held to it.
inline constexpr std::size_t textLimit = 65536;

// Copies a NUL-terminated text, or with `list` a filter list up to and including its empty
// string, into `out` (room for textLimit units). Answers the number of units before the final
// NUL, or -1 when there is none within textLimit units.
std::int64_t copyUnits(const char16_t* text, char16_t* out, bool list) noexcept;

// The label and pattern pairs of a copied filter list (its units without the final NUL); a label
// without patterns is dropped.
System::FileFilter parseFilterList(std::u16string_view units);

// The DXGI format number of an accepted frame layout, 0 for any other.
int videoFormatOf(const BITMAPINFOHEADER& format);

// The media description of a file from INPUT_INFO and copies of the records it points at (null
// when it points at none). False when the records describe video or audio the program cannot
// read: an unaccepted frame layout or audio tag, sizes out of range, negative counts. The fields
// of `file` are then partly set.
bool describeMedia(const INPUT_INFO& info, const BITMAPINFOHEADER* format, const WAVEFORMATEX* audioFormat,
                   InputFile& file);

} // namespace Plugin::InputPluginRecords
