#include "io/avi_file_reader.h"

namespace Plugin {

AviFileReader::AviFileReader()
    : InputPlugin("AVI/AVI2 File Reader", {{"AviFile (*.avi)", "*.avi"}}, "", deliversVideo | deliversAudio) {}

std::shared_ptr<InputFile> AviFileReader::openFile(const std::string&, unsigned) { return {}; }

} // namespace Plugin
