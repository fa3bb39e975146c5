// The SDL calls of the program, opening the library on first use: SDL brings the sound servers'
// client libraries and the display back-ends it would otherwise have the dynamic loader map and
// relocate before the window appears, although the sound system is first touched when playback
// starts. The program links these definitions instead of the library.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace {

void* openSdl() {
    // Opened once, by the first caller; the others wait for it.
    static void* const handle = [] {
        void* opened = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!opened) {
            // As the dynamic loader would have ended the program at start.
            const char* text = ::dlerror();
            std::fprintf(stderr, "lumora2: cannot load SDL: %s\n", text ? text : "dlopen failed");
            std::abort();
        }
        return opened;
    }();
    return handle;
}

void* resolveSdl(const char* name) {
    void* symbol = ::dlsym(openSdl(), name);
    if (!symbol) {
        std::fprintf(stderr, "lumora2: SDL has no %s\n", name);
        std::abort();
    }
    return symbol;
}

} // namespace

// Each definition looks its function up once and calls it from then on.
#define LUMORA_SDL_FORWARD(result, name, parameters, arguments)                                                        \
    result SDLCALL name parameters {                                                                                   \
        static const auto real = reinterpret_cast<decltype(&::name)>(resolveSdl(#name));                               \
        return real arguments;                                                                                         \
    }

extern "C" {

LUMORA_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags))
LUMORA_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
LUMORA_SDL_FORWARD(const char*, SDL_GetError, (void), ())
LUMORA_SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
                   (const char* device, int capture, const SDL_AudioSpec* wanted, SDL_AudioSpec* obtained,
                    int allowedChanges),
                   (device, capture, wanted, obtained, allowedChanges))
LUMORA_SDL_FORWARD(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID device), (device))
LUMORA_SDL_FORWARD(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID device, int pause), (device, pause))
LUMORA_SDL_FORWARD(void, SDL_LockAudioDevice, (SDL_AudioDeviceID device), (device))
LUMORA_SDL_FORWARD(void, SDL_UnlockAudioDevice, (SDL_AudioDeviceID device), (device))

} // extern "C"
