#pragma once
// The records of the older 32-bit plug-ins, as the i386 hosts and the plug-ins exchange them.
// Every pointer is a 32-bit address in the host process, kept as an integer so that the layout is
// the same whichever side compiles it; every function takes plain cdecl arguments.
#include <cstddef>
#include <cstdint>

namespace Plugin::Records32 {

using Address = std::uint32_t;

struct InputPluginTable {
    std::uint32_t flag; // 0x1 video, 0x2 audio, 0x8 still images
    Address name; // const char*
    Address filefilter; // const char*: pairs of NUL-terminated texts, ended by an empty text
    Address information; // const char*
    Address func_init; // int (void), may be 0
    Address func_exit; // int (void), may be 0
    Address func_open; // handle (const char* path); 0 = failure
    Address func_close; // int (handle)
    Address func_info_get; // int (handle, InputInfo*)
    Address func_read_video; // int (handle, int frame, void* buffer)
    Address func_read_audio; // int (handle, int start, int length, void* buffer)
    Address unused; // never called
    Address func_config; // int (void* parent window, void* module), may be 0
    std::uint32_t reserved[16];
};
static_assert(sizeof(InputPluginTable) == 116);
static_assert(offsetof(InputPluginTable, func_open) == 24 && offsetof(InputPluginTable, func_config) == 48);

struct InputInfo {
    std::uint32_t flag; // 0x1 video, 0x2 audio
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t frame_count;
    Address format; // const BitmapInfoHeader*
    std::int32_t format_size;
    std::int32_t audio_sample_count;
    Address audio_format; // const WaveFormat*
    std::int32_t audio_format_size;
    std::uint32_t further[8];
};
static_assert(sizeof(InputInfo) == 68);
static_assert(offsetof(InputInfo, format) == 16 && offsetof(InputInfo, audio_format) == 28);

// The Windows bitmap and wave headers, as far as the hosts read them.
#pragma pack(push, 2)
struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
struct WaveFormat {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40 && offsetof(BitmapInfoHeader, biBitCount) == 14 &&
              offsetof(BitmapInfoHeader, biCompression) == 16);
static_assert(sizeof(WaveFormat) == 18 && offsetof(WaveFormat, wBitsPerSample) == 14);

struct OutputPluginTable {
    std::uint32_t flag; // copied, not read
    Address name;
    Address filefilter;
    Address information;
    Address func_init; // int (void), may be 0
    Address func_exit; // int (void), may be 0
    Address func_output; // int (OutputInfo*)
    Address func_config; // int (void* parent window, void* module), may be 0
    Address func_config_get; // never called
    Address func_config_set; // never called
    std::uint32_t reserved[16];
};
static_assert(sizeof(OutputPluginTable) == 104);
static_assert(offsetof(OutputPluginTable, func_output) == 24 && offsetof(OutputPluginTable, func_config) == 28);

struct OutputInfo {
    std::int32_t flag; // 3
    std::int32_t width;
    std::int32_t height;
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t frame_count;
    std::int32_t frame_size;
    std::int32_t audio_rate;
    std::int32_t audio_channels; // 2
    std::int32_t audio_sample_count;
    std::int32_t audio_sample_size; // 4
    Address save_file; // const char*
    Address func_get_video; // void* (int frame)
    Address func_get_audio; // void* (int start, int length, int* count_read)
    Address func_is_abort; // int (void)
    Address func_rest_time; // int (int now, int total)
    Address func_get_flag; // int (int frame)
    Address func_update_preview; // int (void)
    Address func_get_video_ex; // void* (int frame, unsigned FourCC)
};
static_assert(sizeof(OutputInfo) == 76);
static_assert(offsetof(OutputInfo, save_file) == 44 && offsetof(OutputInfo, func_get_video_ex) == 72);

constexpr const char* inputTableExport = "GetInputPluginTable";
constexpr const char* outputTableExport = "GetOutputPluginTable";

#if defined(__i386__)
// Inside the 32-bit host and plug-ins an address is a real pointer.
template <typename T>
T* pointer(Address address) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}
template <typename Function>
Function function(Address address) {
    return reinterpret_cast<Function>(static_cast<std::uintptr_t>(address));
}
template <typename T>
Address address(T* pointer) {
    return static_cast<Address>(reinterpret_cast<std::uintptr_t>(pointer));
}
#endif

} // namespace Plugin::Records32
