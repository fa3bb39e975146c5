// An older 32-bit input plug-in for the host tests (built with -m32 as "test_input.lmi").
// The environment shapes its table; the name of the opened file picks the media it describes:
//   LUMORA2_TEST_LMI_FLAG    the table flag (default 3)
//   LUMORA2_TEST_LMI_CONFIG  when set, the table has a configuration routine, which stays open
//                            for the value's milliseconds
//   LUMORA2_TEST_LMI_TRACE   a file that gets one line per init, exit, close and config call
// File names containing: "refuse" (open fails), "noinfo" (info fails), "video16" (16-bit RGB),
// "audio" (audio only), "yuy2", "fault" (reads fault), "half" (a frame read fills half the buffer).
// Otherwise a 4x2 24-bit video of 10 frames at 30/1 with 44100 Hz 16-bit stereo audio.
#include "hosts/common/plugin_records32.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using namespace Plugin::Records32;

void trace(const char* format, int value) {
    const char* path = std::getenv("LUMORA2_TEST_LMI_TRACE");
    if (!path) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, format, value);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

constexpr int maxFiles = 64;
char openNames[maxFiles][256];
int nextHandle = 1;

const char* nameOf(int handle) { return handle > 0 && handle < maxFiles ? openNames[handle] : ""; }
bool has(int handle, const char* part) { return std::strstr(nameOf(handle), part) != nullptr; }

BitmapInfoHeader bitmap{};
WaveFormat wave{};

int init() {
    trace("init", 0);
    return 1;
}
int exitPlugin() {
    trace("exit", 0);
    return 1;
}
int openFile(const char* path) {
    if (std::strstr(path, "refuse") || nextHandle >= maxFiles) return 0;
    std::snprintf(openNames[nextHandle], sizeof openNames[0], "%s", path);
    return nextHandle++;
}
int closeFile(int handle) {
    trace("close %d", handle);
    return 1;
}
int infoGet(int handle, InputInfo* info) {
    if (has(handle, "noinfo")) return 0;
    bitmap = BitmapInfoHeader{};
    bitmap.biSize = sizeof bitmap;
    bitmap.biWidth = 4;
    bitmap.biHeight = 2;
    bitmap.biBitCount = has(handle, "video16") ? 16 : 24;
    bitmap.biCompression = has(handle, "yuy2") ? 0x32595559 : 0;
    wave = WaveFormat{1, 2, 44100, 176400, 4, 16, 0};
    info->flag = has(handle, "audio") ? 2 : 3;
    info->rate = 30;
    info->scale = 1;
    info->frame_count = 10;
    info->format = address(&bitmap);
    info->format_size = sizeof bitmap;
    info->audio_sample_count = 88200;
    info->audio_format = address(&wave);
    info->audio_format_size = sizeof wave;
    return 1;
}
// A read writes no further than the block the host allocated. The host sizes it as the program
// asks, for what the plug-in described; a command stream made up by the fuzz target asks for any
// size, and writing past that block would corrupt the host's heap in the plug-in's name.
std::size_t room(void* buffer, std::size_t wanted) { return std::min(wanted, malloc_usable_size(buffer)); }

int readVideo(int handle, int frame, void* buffer) {
    if (has(handle, "fault")) *static_cast<volatile int*>(nullptr) = frame;
    const int size = has(handle, "half") ? 12 : 24;
    // any frame number, INT32_MAX too
    std::memset(buffer, int((unsigned(frame) + 1u) & 0xFFu), room(buffer, std::size_t(size)));
    return size;
}
int readAudio(int handle, int start, int length, void* buffer) {
    if (has(handle, "fault")) *static_cast<volatile int*>(nullptr) = start;
    std::memset(buffer, 0x11, room(buffer, std::size_t(length) * 4));
    return length;
}
int config(void* window, void*) {
    trace("config %d", int(reinterpret_cast<long>(window)));
    // The dialog stays open for the variable's milliseconds.
    const long ms = std::atol(std::getenv("LUMORA2_TEST_LMI_CONFIG"));
    timespec span{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&span, nullptr);
    return 1;
}

InputPluginTable table{};

} // namespace

extern "C" __attribute__((visibility("default"))) InputPluginTable* GetInputPluginTable() {
    const char* flag = std::getenv("LUMORA2_TEST_LMI_FLAG");
    table.flag = flag ? std::uint32_t(std::strtoul(flag, nullptr, 0)) : 3;
    table.name = address("Test input");
    // Label A, pattern *.x: the list ends with an empty text.
    table.filefilter = address("A\0*.x\0");
    table.information = address("Test input plug-in 1.0");
    table.func_init = address(init);
    table.func_exit = address(exitPlugin);
    table.func_open = address(openFile);
    table.func_close = address(closeFile);
    table.func_info_get = address(infoGet);
    table.func_read_video = address(readVideo);
    table.func_read_audio = address(readAudio);
    table.func_config = std::getenv("LUMORA2_TEST_LMI_CONFIG") ? address(config) : 0;
    return &table;
}
