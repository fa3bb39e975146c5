/*
 * The binary interface between the editor and native output plug-ins (".lmo2" files in the plug-in
 * folder): ELF shared objects for x86-64 that export GetOutputPluginTable. Plain C, so that plug-ins
 * may be written in C or C++. Every record keeps the layout checked at the end of this file.
 *
 * Texts are UTF-16 (char16_t), NUL-terminated. `bool` is one byte. The owner window handed to
 * func_config is the save dialog's GtkWindow* (or null); the module handle is the plug-in's own
 * dlopen handle.
 *
 * func_output runs on the editor's output thread and pulls the frames and samples it writes through
 * the callbacks of OUTPUT_INFO. A pointer a callback answers stays valid until the next call of the
 * same callback; the callbacks may be called only while func_output runs.
 */
#ifndef LUMORA2_OUTPUT_PLUGIN_ABI_H
#define LUMORA2_OUTPUT_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Handed to func_output; lives on the editor's stack for that call only. */
typedef struct OUTPUT_INFO {
    int32_t flag; /* OUTPUT_INFO_FLAG_ bits */
    int32_t width; /* the scene's size */
    int32_t height;
    int32_t rate, scale; /* frames per second = rate / scale */
    int32_t frame_count; /* frames to write */
    int32_t audio_rate; /* samples per second */
    int32_t audio_channels; /* always 2 */
    int32_t audio_samples; /* samples per channel to write */
    int32_t reserved; /* not set */
    const char16_t* save_file;
    /* Frame `frame` (0 is the first to write) in the layout of `format`: 0 gives 24-bit RGB rows
       (B, G, R; bottom-up), the OUTPUT_FOURCC_ codes their own rows; rows padded to 4 bytes. A
       frame that cannot be had, or an unknown code, answers zeros. */
    void* (*func_fetch_video)(int32_t frame, uint32_t format);
    /* `length` interleaved stereo samples from sample `start` on, 16-bit integers for
       OUTPUT_WAVE_FORMAT_PCM or 32-bit floats for OUTPUT_WAVE_FORMAT_IEEE_FLOAT; *read_count receives
       how many came (fewer at the end). */
    void* (*func_fetch_audio)(int32_t start, int32_t length, int32_t* read_count, uint32_t format);
    /* True once the user aborted: stop and answer false. */
    bool (*func_check_abort)(void);
    /* Frames done out of all; shown in the editor's footer. */
    void (*func_show_progress)(int32_t done, int32_t total);
    /* How many frames and audio blocks the editor renders ahead (below 2 means 1). */
    void (*func_set_preload)(int32_t video_count, int32_t audio_count);
} OUTPUT_INFO;

/* What GetOutputPluginTable answers; the editor copies it once, with its three texts. */
typedef struct OUTPUT_PLUGIN_TABLE {
    int32_t flag; /* OUTPUT_PLUGIN_FLAG_ bits */
    int32_t reserved; /* not read */
    const char16_t* name;
    /* Pairs of a label and a ";"-separated list of "*.ext" patterns, each NUL-terminated, ended by
       an empty string. */
    const char16_t* filefilter;
    const char16_t* information;
    /* Writes info->save_file; true when it was written. */
    bool (*func_output)(OUTPUT_INFO* info);
    /* Null when the plug-in has no setting dialog. */
    bool (*func_config)(void* owner_window, void* module);
    /* The text shown beside the setting button; may be null. */
    const char16_t* (*func_get_config_text)(void);
} OUTPUT_PLUGIN_TABLE;

/* OUTPUT_PLUGIN_TABLE.flag */
#define OUTPUT_PLUGIN_FLAG_VIDEO 0x1
#define OUTPUT_PLUGIN_FLAG_AUDIO 0x2

/* OUTPUT_INFO.flag */
#define OUTPUT_INFO_FLAG_VIDEO 0x1
#define OUTPUT_INFO_FLAG_AUDIO 0x2

#define OUTPUT_FOURCC(a, b, c, d)                                                                                      \
    ((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 | (uint32_t)(uint8_t)(d) << 24)
#define OUTPUT_COMPRESSION_RGB 0u
#define OUTPUT_FOURCC_YUY2 OUTPUT_FOURCC('Y', 'U', 'Y', '2') /* Y0, U, Y1, V per two pixels */
#define OUTPUT_FOURCC_PA64 OUTPUT_FOURCC('P', 'A', '6', '4') /* four 16-bit unsigned channels */
#define OUTPUT_FOURCC_HF64 OUTPUT_FOURCC('H', 'F', '6', '4') /* four 16-bit float channels */
#define OUTPUT_FOURCC_YC48 OUTPUT_FOURCC('Y', 'C', '4', '8') /* three 16-bit signed values */

/* func_fetch_audio formats */
#define OUTPUT_WAVE_FORMAT_PCM 1
#define OUTPUT_WAVE_FORMAT_IEEE_FLOAT 3

/* The one export of a plug-in. */
__attribute__((visibility("default"))) OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void);
typedef OUTPUT_PLUGIN_TABLE* (*GetOutputPluginTableFunction)(void);

#ifdef __cplusplus
} /* extern "C" */
#define LUMORA2_ABI_ASSERT static_assert
#else
#define LUMORA2_ABI_ASSERT _Static_assert
#endif

LUMORA2_ABI_ASSERT(sizeof(bool) == 1, "bool is one byte");
LUMORA2_ABI_ASSERT(sizeof(char16_t) == 2, "texts are UTF-16");
LUMORA2_ABI_ASSERT(sizeof(void*) == 8, "the interface is for 64-bit plug-ins");

LUMORA2_ABI_ASSERT(sizeof(OUTPUT_INFO) == 88, "OUTPUT_INFO");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, width) == 4, "width");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, height) == 8, "height");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, rate) == 12, "rate");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, scale) == 16, "scale");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, frame_count) == 20, "frame_count");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, audio_rate) == 24, "audio_rate");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, audio_channels) == 28, "audio_channels");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, audio_samples) == 32, "audio_samples");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, save_file) == 40, "save_file");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, func_fetch_video) == 48, "func_fetch_video");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, func_fetch_audio) == 56, "func_fetch_audio");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, func_check_abort) == 64, "func_check_abort");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, func_show_progress) == 72, "func_show_progress");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_INFO, func_set_preload) == 80, "func_set_preload");

LUMORA2_ABI_ASSERT(sizeof(OUTPUT_PLUGIN_TABLE) == 56, "OUTPUT_PLUGIN_TABLE");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, name) == 8, "name");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, filefilter) == 16, "filefilter");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, information) == 24, "information");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, func_output) == 32, "func_output");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, func_config) == 40, "func_config");
LUMORA2_ABI_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, func_get_config_text) == 48, "func_get_config_text");

#undef LUMORA2_ABI_ASSERT

#endif /* LUMORA2_OUTPUT_PLUGIN_ABI_H */
