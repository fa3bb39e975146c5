// A native output plug-in for the tests. What it does is read from a side file beside the file it
// is to write ("<file>.plan", one command a line); it writes what it fetched to the file, one line
// a command, so that a test sees the frames, samples and answers as the plug-in saw them. A few
// broken variants are chosen by definitions.
#include "io/plugin/output_plugin_abi.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::atomic<int> configCalls{0};
std::atomic<void*> configOwner{nullptr}, configModule{nullptr};

// A writer that a program sets in place of the side file (a benchmark fetching frames itself).
using Writer = bool (*)(OUTPUT_INFO* info, void* context);
std::atomic<Writer> writer{nullptr};
std::atomic<void*> writerContext{nullptr};

template <typename T>
void crashWith() {
    volatile T* volatile nowhere = nullptr; // not known to be null, so the write stays
    *nowhere = T{1};
}

std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += char(*text < 0x80 ? *text : '?');
    return out;
}

// Bytes of one frame of the scene in the layout of a fetch code, rows padded to 4.
std::size_t frameBytes(const OUTPUT_INFO& info, std::uint32_t code) {
    int bits = 64;
    if (code == OUTPUT_COMPRESSION_RGB) bits = 24;
    if (code == OUTPUT_FOURCC_YUY2) bits = 16;
    if (code == OUTPUT_FOURCC_YC48) bits = 48;
    const std::size_t row = (std::size_t(info.width) * bits / 8 + 3) & ~std::size_t(3);
    return row * std::size_t(info.height);
}

std::string hex(const void* data, std::size_t size) {
    if (!data) return "null";
    std::string out;
    char pair[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<const unsigned char*>(data)[i]);
        out += pair;
    }
    return out;
}

std::string fetchVideo(const OUTPUT_INFO& info, int frame, std::uint32_t code) {
    const void* data = info.func_fetch_video(frame, code);
    return "video " + std::to_string(frame) + " " + hex(data, frameBytes(info, code));
}

std::string fetchAudio(const OUTPUT_INFO& info, int start, int length, std::uint32_t code) {
    std::int32_t read = -1;
    const void* data = info.func_fetch_audio(start, length, &read, code);
    // The sum of the left channel's samples, as integers (16-bit) or in 1/32768 (float).
    long long sum = 0;
    for (int i = 0; i < read; ++i) {
        if (code == OUTPUT_WAVE_FORMAT_PCM)
            sum += static_cast<const std::int16_t*>(data)[2 * i];
        else
            sum += (long long)(static_cast<const float*>(data)[2 * i] * 32768.0f);
    }
    return "audio " + std::to_string(read) + " " + std::to_string(sum) + (data ? "" : " null");
}

// Calls every callback from a thread of its own once func_output has returned, and writes what
// they answered to "<file>.late".
void callLate(OUTPUT_INFO info, std::string file) {
    std::thread([info, file] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ostringstream out;
        // The whole frame the record promised is read, as a writer finishing its file would.
        const auto* video = static_cast<const unsigned char*>(info.func_fetch_video(0, 0));
        std::int32_t read = -1;
        info.func_fetch_audio(0, 100, &read, OUTPUT_WAVE_FORMAT_PCM);
        bool zero = true;
        if (video)
            for (std::size_t i = 0, size = frameBytes(info, 0); i < size; ++i) zero = zero && video[i] == 0;
        out << "video " << (!video ? "null" : zero ? "zero" : "nonzero") << "\n";
        out << "audio " << read << "\n";
        out << "abort " << info.func_check_abort() << "\n";
        info.func_show_progress(1, 2);
        info.func_set_preload(3, 3);
        std::ofstream(file + ".late") << out.str();
    }).detach();
}

bool output(OUTPUT_INFO* info) {
    if (const Writer set = writer.load()) return set(info, writerContext.load());
    const std::string file = narrow(info->save_file);
    std::ifstream plan(file + ".plan");
    std::ofstream out(file);
    std::string line;
    while (std::getline(plan, line)) {
        std::istringstream command(line);
        std::string verb;
        command >> verb;
        if (verb == "info") {
            out << "info " << info->flag << " " << info->width << " " << info->height << " " << info->rate << " "
                << info->scale << " " << info->frame_count << " " << info->audio_rate << " " << info->audio_channels
                << " " << info->audio_samples << "\n";
        } else if (verb == "video") {
            int frame = 0;
            std::string code;
            command >> frame >> code;
            std::uint32_t value = 0;
            if (code != "0") value = OUTPUT_FOURCC(code[0], code[1], code[2], code[3]);
            out << fetchVideo(*info, frame, value) << "\n";
        } else if (verb == "audio") {
            int start = 0, length = 0;
            std::uint32_t code = 0;
            command >> start >> length >> code;
            out << fetchAudio(*info, start, length, code) << "\n";
        } else if (verb == "preload") {
            int video = 0, audio = 0;
            command >> video >> audio;
            info->func_set_preload(video, audio);
        } else if (verb == "frames") {
            // Every frame with its progress until the user aborts.
            int wait = 0;
            command >> wait;
            for (int i = 0; i < info->frame_count; ++i) {
                if (info->func_check_abort()) {
                    out << "aborted " << i << "\n";
                    return false;
                }
                info->func_fetch_video(i, 0);
                info->func_show_progress(i + 1, info->frame_count);
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }
            out << "frames " << info->frame_count << "\n";
        } else if (verb == "fault") {
            out.flush();
            crashWith<int>();
        } else if (verb == "late") {
            callLate(*info, file);
        } else if (verb == "fail") {
            return false;
        }
    }
    return true;
}

[[maybe_unused]] bool config(void* owner, void* module) {
    configOwner.store(owner);
    configModule.store(module);
    ++configCalls;
#ifdef TEST_PLUGIN_FAULT_IN_CONFIG
    crashWith<int>();
#endif
    return true;
}

[[maybe_unused]] const char16_t* configText() {
#ifdef TEST_PLUGIN_FAULT_IN_CONFIG
    crashWith<int>();
#endif
    return u"test setting";
}

OUTPUT_PLUGIN_TABLE table = {
    OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO,
    0,
    TEST_PLUGIN_NAME,
    u"Test output (*.tout)\0*.tout\0",
    u"test output plugin 1.0",
    output,
#ifdef TEST_PLUGIN_NO_CONFIG
    nullptr,
    nullptr,
#else
    config,
    configText,
#endif
};

} // namespace

extern "C" {

#ifndef TEST_PLUGIN_NO_EXPORT
__attribute__((visibility("default"))) OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void) {
#ifdef TEST_PLUGIN_FAULT_IN_TABLE
    crashWith<int>();
#endif
    return &table;
}
#endif

// How many times func_config ran, and what its last call was given.
__attribute__((visibility("default"))) int test_output_plugin_config_calls(void** owner, void** module) {
    *owner = configOwner.load();
    *module = configModule.load();
    return configCalls.load();
}

// Makes func_output call `function` (with `context`) instead of reading the side file; null undoes it.
__attribute__((visibility("default"))) void test_output_plugin_set_writer(Writer function, void* context) {
    writerContext.store(context);
    writer.store(function);
}

} // extern "C"
