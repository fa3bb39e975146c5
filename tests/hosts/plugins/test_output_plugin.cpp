// An older 32-bit output plug-in for the host tests (built with -m32 as "test_output.lmo").
//   LUMORA2_TEST_LMO_CONFIG     when set, the table has a configuration routine, which stays open
//                               for the value's milliseconds
//   LUMORA2_TEST_LMO_HANG_EXIT  when set, the exit routine never returns (the host ignores quit)
// The output path picks what the output routine does; it writes what it saw into that file:
//   "fault"  faults at once
//   "empty"  asks for frame 0 and reports whether the buffer holds (6w + 8) x h zero bytes
//   "hang"   asks for frame 0, then never returns
//   other    frame 0 (default layout), frame 1 as "RGBA", 4 audio samples, two abort questions,
//            a progress report; reports the record's sizes and what came back
#include "hosts/common/plugin_records32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

using namespace Plugin::Records32;

using GetVideo = void* (*)(int);
using GetVideoEx = void* (*)(int, unsigned);
using GetAudio = void* (*)(int, int, int*);
using IsAbort = int (*)();
using RestTime = int (*)(int, int);

// Waits, when the 1024-ms slot of the monotonic clock is about to end, for the next one, so that
// two calls right after this fall into one slot.
void waitForFreshSlot() {
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
        if ((ms & 1023) < 824) return;
        timespec pause{0, 20 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

int output(OutputInfo* info) {
    const char* path = pointer<const char>(info->save_file);
    if (std::strstr(path, "fault")) *static_cast<volatile int*>(nullptr) = 1;
    FILE* file = std::fopen(path, "w");
    if (!file) return 0;
    if (std::strstr(path, "hang")) {
        function<GetVideo>(info->func_get_video)(0);
        for (;;) pause();
    }
    if (std::strstr(path, "empty")) {
        auto* bytes = static_cast<unsigned char*>(function<GetVideo>(info->func_get_video)(0));
        const int size = (6 * info->width + 8) * info->height;
        int zero = 0;
        for (int i = 0; bytes && i < size; ++i) zero += bytes[i] == 0;
        std::fprintf(file, "zero=%d of %d\n", zero, size);
    } else {
        std::fprintf(file, "frame_size=%d channels=%d sample_size=%d flag=%d\n", info->frame_size, info->audio_channels,
                     info->audio_sample_size, info->flag);
        auto* frame = static_cast<unsigned char*>(function<GetVideo>(info->func_get_video)(0));
        std::fprintf(file, "frame0=%d\n", frame ? frame[0] : -1);
        function<GetVideoEx>(info->func_get_video_ex)(1, 0x41424752);
        int count = -1;
        auto* audio = static_cast<unsigned char*>(function<GetAudio>(info->func_get_audio)(0, 4, &count));
        std::fprintf(file, "audio=%d first=%d\n", count, audio ? audio[0] : -1);
        waitForFreshSlot();
        const int first = function<IsAbort>(info->func_is_abort)();
        const int second = function<IsAbort>(info->func_is_abort)();
        std::fprintf(file, "abort=%d,%d\n", first, second);
        function<RestTime>(info->func_rest_time)(1, info->frame_count);
        std::fprintf(file, "flag=%d preview=%d\n", function<int (*)(int)>(info->func_get_flag)(0),
                     function<int (*)()>(info->func_update_preview)());
    }
    std::fclose(file);
    return 1;
}

void sleepMs(long ms) {
    timespec span{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&span, nullptr);
}

int config(void*, void*) {
    sleepMs(std::atol(std::getenv("LUMORA2_TEST_LMO_CONFIG")));
    return 1;
}

int exitPlugin() {
    for (;;) pause();
}

OutputPluginTable table{};

} // namespace

extern "C" __attribute__((visibility("default"))) OutputPluginTable* GetOutputPluginTable() {
    table.name = address("Test output");
    table.filefilter = address("Test (*.tout)\0*.tout\0");
    table.information = address("Test output plug-in 1.0");
    table.func_output = address(output);
    table.func_config = std::getenv("LUMORA2_TEST_LMO_CONFIG") ? address(config) : 0;
    table.func_exit = std::getenv("LUMORA2_TEST_LMO_HANG_EXIT") ? address(exitPlugin) : 0;
    return &table;
}
