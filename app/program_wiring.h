#pragma once
// Every hook through which a lower layer calls a higher one is installed here, one function per
// layer that offers the answers, and removed again in reverse when the program ends. The table of
// hooks (describeHooks) is read from the hooks' own registrations (foundation/hook.h): each names
// the subsystem that fills it, including those that no subsystem of the program fills yet, which
// keep their defined empty answer.
#include "model/edit_seams.h"

#include <string>
#include <vector>

namespace App {

// The settings: every thread takes its priority from the setting service's system document.
// Right after the setting service.
void wireSettings();
void unwireSettings();

// The log: the logger's outputs become the log's sink. Right after the logger.
void wireLogger();
void unwireLogger();

// FFmpeg's own log lines go into the log at VERBOSE (source "FFmpeg") instead of standard error.
// With the media service.
void wireMediaLog();
void unwireMediaLog();

// The media layer: YUV colour-space names, the font list, the figure and transition choices.
// Needs the setting, Direct2D and Direct3D services.
void wireMedia();
void unwireMedia();

// The media input layer: the input service with its readers, the media sources' file filters, the
// answers about files that the effect registry asks for, and what the media caches read. Comes
// after the window service, before the caches and the effect layer.
void wireInput();
void unwireInput();

// The media output layer: the output service with its savers, with what the service asks of the
// window and the desktop (see makeOutputWindowSeams). Comes right after the input service.
void wireOutput();
void unwireOutput();
// The script host with its two Lua engines (no runtime opened yet), installed as the effects'
// script runner. Comes right after the output service; goes after the render threads stopped.
void wireScripts();
void unwireScripts();
// A job still running when the program goes down is aborted, waited for and ended before the
// render object that it asks for frames goes.
void endOutputJob();
// The media caches with the staging buffers of the readers and the savers, which they hold. Needs
// the input wiring.
void buildMediaCaches();
void releaseMediaCaches();

// The command "キャッシュを破棄": the media caches and the images the video worker keeps between
// frames are emptied, the open files that the input service keeps are closed and its change
// counter advances, so that every media source reads its medium's facts again.
void discardCaches();
// The same command's script part, run in its edit section after discardCaches: every script found
// again replaces the text of the registered script of its name (items and labels stay).
void refreshScripts();

// The effect layer: menu definitions in the main ini, effect.conf, and the registry itself with
// the built-in movements and effects and the script files. Needs the media wiring.
void wireEffects();
void unwireEffects();

// The object model: its view of the registry, and the object frames and the scenes masks may name
// for the effect framework. Needs the effect registry.
void wireModel();
void unwireModel();

// Stores a preview view option of the edit commands in the video render settings (the level
// meter's in the player; the preview panel lays itself out again for it while it is there).
void setRenderViewOption(const std::string& key, bool enable);

// The shortcut table's answers (press cancelling, the undo recording state, the bar's commands and
// item texts) and the mouse service's key seam. Needs the window service when there is a window.
void wireShortcuts();
void unwireShortcuts();

// The tracking tooltip's answers: the mouse service hides it at moves, presses and drops, and the
// media sources show their information with it below the pointer. Only with a window.
void wireToolTips();
void unwireToolTips();

// The edit service's key holder, answered by the mouse service: Ctrl's state, the object that
// waits for a key's release, and whether a control has the keyboard focus.
void wireKeyHolder(Edit::EditSeams::KeyHolder& keys);

// The movie player's timer in the window's handle table, its cursor refresh, and the language
// change's playback stop. Needs the render service.
void wirePlayback();
void unwirePlayback();

struct HookState {
    std::string name; // the installer
    std::string filledBy; // the subsystem that offers the answer
    bool installed = false;
    // What happens while it is empty: "raises" for a hook whose absence would give wrong data,
    // otherwise the defined empty answer.
    std::string whenEmpty;
    bool awaited = false; // no subsystem of the program fills it yet
    bool aroundStartup = false; // filled by the program's entry, outside the start-up steps
};

// Every hook of the program, by name, as things stand now.
std::vector<HookState> describeHooks();
// One log line per hook: installed, or waiting for its subsystem.
void logHooks();

} // namespace App
