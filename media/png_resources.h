#pragma once
// The PNG pictures compiled into the program, from resources/pictures/<id>.png.
#include <string_view>

namespace Media {

// The file's bytes; empty when no picture has that id.
std::string_view findPngResource(int id);

} // namespace Media
