#pragma once
// Media files made by the ffmpeg command-line tool for these tests, once per test program, in a
// temporary folder removed at exit.
#include <filesystem>
#include <string>
#include <vector>

namespace LocalMedia {

// The file made by `ffmpeg -y <arguments> <folder>/<name>`; throws when ffmpeg fails.
std::filesystem::path makeMedia(const std::string& name, const std::vector<std::string>& arguments);

} // namespace LocalMedia
