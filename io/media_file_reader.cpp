#include "io/media_file_reader.h"

namespace Plugin {

MediaFileReader::MediaFileReader()
    : InputPlugin("Media Foundation file reader",
                  {
                      {"AviFile (*.avi)", "*.avi"},
                      {"Mp4File (*.mp4)", "*.mp4"},
                      {"MpgFile (*.mpg)", "*.mpg"},
                      {"WavFile (*.wav)", "*.wav"},
                      {"Mp3File (*.mp3)", "*.mp3"},
                  },
                  "", deliversVideo | deliversAudio) {}

std::shared_ptr<InputFile> MediaFileReader::openFile(const std::string&, unsigned) { return {}; }

} // namespace Plugin
