#include "io/image_file_reader.h"

#include "media/image_service.h"

namespace Plugin {

ImageFileReader::ImageFileReader()
    : InputPlugin("WIC image file reader",
                  {
                      {"PngFile (*.png)", "*.png"},
                      {"JpegFile (*.jpg)", "*.jpg"},
                      {"BmpFile (*.bmp)", "*.bmp"},
                      {"GifFile (*.gif)", "*.gif"},
                  },
                  "", deliversVideo | readsImages) {}

std::shared_ptr<InputFile> ImageFileReader::openFile(const std::string& path, unsigned) {
    auto file = std::make_shared<InputImageFile>(path);
    const auto image = Media::ImageService::get().loadFromFile(path);
    file->flag = InputFile::hasVideo;
    file->frameNum = 1;
    file->rate = 1;
    file->scale = 1;
    file->videoFormat = static_cast<int>(image->format);
    file->width = static_cast<int>(image->width);
    file->height = static_cast<int>(image->height);
    return file;
}

std::shared_ptr<Media::ImageBuffer> ImageFileReader::InputImageFile::readVideo(int) {
    // A file changed on disk since the open reads as it is now; keeping pixels is the image cache's work.
    return Media::ImageService::get().loadFromFile(path_);
}

} // namespace Plugin
