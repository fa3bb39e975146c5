/*
 * The binary interface between the editor and native input plug-ins (".lmi2" files in the plug-in
 * folder): ELF shared objects for x86-64 that export GetInputPluginTable. Plain C, so that plug-ins
 * may be written in C or C++. Every record keeps the layout checked at the end of this file.
 *
 * Texts are UTF-16 (char16_t), NUL-terminated. `bool` is one byte. A window handle is the editor's
 * main GtkWindow* (or null); the module handle is the plug-in's own dlopen handle.
 */
#ifndef LUMORA2_INPUT_PLUGIN_ABI_H
#define LUMORA2_INPUT_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The frame description of INPUT_INFO.format; only biWidth, biHeight, biBitCount and biCompression
   are read. */
typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; /* positive */
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; /* 0 for RGB, else one of the INPUT_FOURCC_ codes */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

/* The audio description of INPUT_INFO.audio_format (packed, 18 bytes); only wFormatTag, nChannels,
   nSamplesPerSec and wBitsPerSample are read. */
typedef struct __attribute__((packed)) WAVEFORMATEX {
    uint16_t wFormatTag; /* INPUT_WAVE_FORMAT_PCM or INPUT_WAVE_FORMAT_IEEE_FLOAT */
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;

typedef void* INPUT_HANDLE;

/* Filled by func_info_get into a record the editor has zeroed. format and audio_format must stay
   valid until func_info_get returns. */
typedef struct INPUT_INFO {
    int32_t flag; /* INPUT_INFO_FLAG_ bits */
    int32_t rate; /* frames per second = rate / scale */
    int32_t scale;
    int32_t frame_num;
    BITMAPINFOHEADER* format;
    int32_t reserved1; /* not read */
    int32_t audio_sample_num; /* samples per channel */
    WAVEFORMATEX* audio_format;
    int32_t reserved2[2]; /* not read */
} INPUT_INFO;

/* What GetInputPluginTable answers; the editor copies it once, with its three texts. */
typedef struct INPUT_PLUGIN_TABLE {
    int32_t flag; /* INPUT_PLUGIN_FLAG_ bits */
    int32_t reserved; /* not read */
    const char16_t* name;
    /* Pairs of a label and a ";"-separated list of "*.ext" patterns, each NUL-terminated, ended by
       an empty string. */
    const char16_t* filefilter;
    const char16_t* information;
    /* Null when the file cannot be opened. */
    INPUT_HANDLE (*func_open)(const char16_t* file);
    bool (*func_close)(INPUT_HANDLE handle);
    /* False when the file cannot be used. */
    bool (*func_info_get)(INPUT_HANDLE handle, INPUT_INFO* info);
    /* Writes frame `frame` into buffer: rows of the format's layout, each padded to 4 bytes. */
    int32_t (*func_read_video)(INPUT_HANDLE handle, int32_t frame, void* buffer);
    /* Writes `length` interleaved samples per channel from sample `start` on. */
    int32_t (*func_read_audio)(INPUT_HANDLE handle, int32_t start, int32_t length, void* buffer);
    /* Null when the plug-in has no setting dialog. */
    bool (*func_config)(void* owner_window, void* module);
    /* Type INPUT_TRACK_VIDEO or INPUT_TRACK_AUDIO; index -1 answers the number of tracks, any other
       selects a track and answers the track selected. Called only with INPUT_PLUGIN_FLAG_MULTI_TRACK. */
    int32_t (*func_set_track)(INPUT_HANDLE handle, int32_t type, int32_t index);
    /* The frame shown at a time in seconds; called only with INPUT_INFO_FLAG_TIME_TO_FRAME. */
    int32_t (*func_time_to_frame)(INPUT_HANDLE handle, double time);
} INPUT_PLUGIN_TABLE;

/* INPUT_PLUGIN_TABLE.flag */
#define INPUT_PLUGIN_FLAG_VIDEO 0x1
#define INPUT_PLUGIN_FLAG_AUDIO 0x2
#define INPUT_PLUGIN_FLAG_CONCURRENT 0x10 /* the functions may be called at the same time */
#define INPUT_PLUGIN_FLAG_MULTI_TRACK 0x20 /* func_set_track is implemented */

/* INPUT_INFO.flag */
#define INPUT_INFO_FLAG_VIDEO 0x1
#define INPUT_INFO_FLAG_AUDIO 0x2
#define INPUT_INFO_FLAG_TIME_TO_FRAME 0x10

/* func_set_track types */
#define INPUT_TRACK_VIDEO 0
#define INPUT_TRACK_AUDIO 1

/* BITMAPINFOHEADER.biCompression: 0 is RGB with biBitCount 24 (B, G, R; rows bottom-up) or 32
   (B, G, R, A; rows bottom-up); the codes below have rows top-down. */
#define INPUT_FOURCC(a, b, c, d)                                                                                       \
    ((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 | (uint32_t)(uint8_t)(d) << 24)
#define INPUT_COMPRESSION_RGB 0u
#define INPUT_FOURCC_YUY2 INPUT_FOURCC('Y', 'U', 'Y', '2') /* Y0, U, Y1, V per two pixels */
#define INPUT_FOURCC_PA64 INPUT_FOURCC('P', 'A', '6', '4') /* four 16-bit unsigned channels */
#define INPUT_FOURCC_HF64 INPUT_FOURCC('H', 'F', '6', '4') /* four 16-bit float channels */
#define INPUT_FOURCC_YC48 INPUT_FOURCC('Y', 'C', '4', '8') /* three 16-bit signed values */

/* WAVEFORMATEX.wFormatTag */
#define INPUT_WAVE_FORMAT_PCM 1
#define INPUT_WAVE_FORMAT_IEEE_FLOAT 3

/* The one export of a plug-in. */
__attribute__((visibility("default"))) INPUT_PLUGIN_TABLE* GetInputPluginTable(void);
typedef INPUT_PLUGIN_TABLE* (*GetInputPluginTableFunction)(void);

#ifdef __cplusplus
} /* extern "C" */
#define LUMORA2_ABI_ASSERT static_assert
#else
#define LUMORA2_ABI_ASSERT _Static_assert
#endif

LUMORA2_ABI_ASSERT(sizeof(bool) == 1, "bool is one byte");
LUMORA2_ABI_ASSERT(sizeof(char16_t) == 2, "texts are UTF-16");
LUMORA2_ABI_ASSERT(sizeof(void*) == 8, "the interface is for 64-bit plug-ins");

LUMORA2_ABI_ASSERT(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biWidth) == 4, "biWidth");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biHeight) == 8, "biHeight");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biPlanes) == 12, "biPlanes");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biBitCount) == 14, "biBitCount");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biCompression) == 16, "biCompression");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biSizeImage) == 20, "biSizeImage");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24, "biXPelsPerMeter");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == 28, "biYPelsPerMeter");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biClrUsed) == 32, "biClrUsed");
LUMORA2_ABI_ASSERT(offsetof(BITMAPINFOHEADER, biClrImportant) == 36, "biClrImportant");

LUMORA2_ABI_ASSERT(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX");
LUMORA2_ABI_ASSERT(offsetof(WAVEFORMATEX, nChannels) == 2, "nChannels");
LUMORA2_ABI_ASSERT(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4, "nSamplesPerSec");
LUMORA2_ABI_ASSERT(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8, "nAvgBytesPerSec");
LUMORA2_ABI_ASSERT(offsetof(WAVEFORMATEX, nBlockAlign) == 12, "nBlockAlign");
LUMORA2_ABI_ASSERT(offsetof(WAVEFORMATEX, wBitsPerSample) == 14, "wBitsPerSample");
LUMORA2_ABI_ASSERT(offsetof(WAVEFORMATEX, cbSize) == 16, "cbSize");

LUMORA2_ABI_ASSERT(sizeof(INPUT_INFO) == 48, "INPUT_INFO");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, rate) == 4, "rate");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, scale) == 8, "scale");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, frame_num) == 12, "frame_num");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, format) == 16, "format");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, reserved1) == 24, "reserved1");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, audio_sample_num) == 28, "audio_sample_num");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, audio_format) == 32, "audio_format");
LUMORA2_ABI_ASSERT(offsetof(INPUT_INFO, reserved2) == 40, "reserved2");

LUMORA2_ABI_ASSERT(sizeof(INPUT_PLUGIN_TABLE) == 96, "INPUT_PLUGIN_TABLE");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, name) == 8, "name");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, filefilter) == 16, "filefilter");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, information) == 24, "information");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_open) == 32, "func_open");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_close) == 40, "func_close");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_info_get) == 48, "func_info_get");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_read_video) == 56, "func_read_video");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_read_audio) == 64, "func_read_audio");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_config) == 72, "func_config");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_set_track) == 80, "func_set_track");
LUMORA2_ABI_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88, "func_time_to_frame");

#undef LUMORA2_ABI_ASSERT

#endif /* LUMORA2_INPUT_PLUGIN_ABI_H */
