/*
 * Translates GDK key events into Windows virtual-key codes and into UTF-16 text, by two functions
 * that do not depend on each other. The virtual key is sought in a fixed order, and the first
 * match wins: function keys, keypad digits, named keys, the key's physical place, and last the
 * letter or digit it produces. The text side handles control characters before it asks GDK for the
 * Unicode value.
 */
#include "platform/gtk/key_codes.h"

#include <gdk/gdk.h>

#include <utility>

namespace System {
namespace {

// Several keyvals may share one virtual key, so left and right Shift both give 0x10 and the side
// is lost.
constexpr std::pair<unsigned, unsigned> keyTable[] = {
    {GDK_KEY_BackSpace, 0x08},
    {GDK_KEY_Tab, 0x09},
    {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},
    {GDK_KEY_Return, 0x0D},
    {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_ISO_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},
    {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},
    {GDK_KEY_Alt_L, 0x12},
    {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Meta_L, 0x12},
    {GDK_KEY_Meta_R, 0x12},
    {GDK_KEY_ISO_Level3_Shift, 0x12},
    {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},
    {GDK_KEY_KP_Space, 0x20},
    {GDK_KEY_Prior, 0x21},
    {GDK_KEY_Next, 0x22},
    {GDK_KEY_End, 0x23},
    {GDK_KEY_Home, 0x24},
    {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},
    {GDK_KEY_Right, 0x27},
    {GDK_KEY_Down, 0x28},
    {GDK_KEY_Select, 0x29},
    {GDK_KEY_Print, 0x2C},
    {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_Help, 0x2F},
    // The keypad without Num Lock moves like the editing keys.
    {GDK_KEY_KP_Prior, 0x21},
    {GDK_KEY_KP_Next, 0x22},
    {GDK_KEY_KP_End, 0x23},
    {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_KP_Left, 0x25},
    {GDK_KEY_KP_Up, 0x26},
    {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_KP_Down, 0x28},
    {GDK_KEY_KP_Begin, 0x0C},
    {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_KP_Delete, 0x2E},
    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},
    {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Separator, 0x6C},
    {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},
    {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},
};

// X keycodes of a US keyboard (evdev + 8) and the virtual keys of what they print there.
constexpr std::pair<unsigned, unsigned> oemTable[] = {
    {47, 0xBA}, // ; :
    {21, 0xBB}, // = +
    {59, 0xBC}, // , <
    {20, 0xBD}, // - _
    {60, 0xBE}, // . >
    {61, 0xBF}, // / ?
    {49, 0xC0}, // ` ~
    {34, 0xDB}, // [ {
    {51, 0xDC}, // \ |
    {35, 0xDD}, // ] }
    {48, 0xDE}, // ' "
};

} // namespace

unsigned virtualKeyFromGdk(unsigned keyval, unsigned baseKeyval, unsigned hardwareKeycode) {
    // Both ranges are contiguous, so an offset suffices: F5 gives 0x70 + 4 = 0x74.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
    for (const auto& [gdkKey, virtualKey] : keyTable) {
        if (keyval == gdkKey) return virtualKey;
    }
    // The digit row by its place (10 to 19: 1 to 9, then 0), whatever the layout prints on it.
    if (hardwareKeycode >= 10 && hardwareKeycode <= 19)
        return hardwareKeycode == 19 ? 0x30 : 0x31 + (hardwareKeycode - 10);
    // Place is tried before letters, so keycode 47 gives 0xBA even on a layout that prints a
    // letter there.
    for (const auto& [keycode, virtualKey] : oemTable) {
        if (hardwareKeycode == keycode) return virtualKey;
    }
    // The base keyval has priority, and keyval counts only when the base is no Latin letter or
    // digit. Both cases of a letter give the same code: q and Q give 0x41 + 16 = 0x51.
    for (unsigned value : {baseKeyval, keyval}) {
        if (value >= GDK_KEY_a && value <= GDK_KEY_z) return 0x41 + (value - GDK_KEY_a);
        if (value >= GDK_KEY_A && value <= GDK_KEY_Z) return 0x41 + (value - GDK_KEY_A);
        if (value >= GDK_KEY_0 && value <= GDK_KEY_9) return 0x30 + (value - GDK_KEY_0);
    }
    // Zero means that no virtual key was found.
    return 0;
}

std::u16string characterFromKey(unsigned keyval, bool control) {
    // These keys give their control character whether or not control is held, because the switch
    // comes before that test.
    switch (keyval) {
    case GDK_KEY_BackSpace: return u"\x08";
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return u"\x09";
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return u"\x0D";
    case GDK_KEY_Escape: return u"\x1B";
    default: break;
    }
    // With control held, letters become 1 to 26, so C gives 3 in either case. Other keys give no
    // text.
    if (control) {
        if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return std::u16string(1, char16_t(1 + keyval - GDK_KEY_a));
        if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return std::u16string(1, char16_t(1 + keyval - GDK_KEY_A));
        return {};
    }
    const char32_t code = gdk_keyval_to_unicode(keyval);
    // Keys without a character and the remaining control codes yield an empty string.
    if (code == 0 || code < 0x20 || code == 0x7F) return {};
    if (code < 0x10000) return std::u16string(1, static_cast<char16_t>(code));
    // Characters past 0xFFFF need a surrogate pair, the high ten bits first. For U+1F600, v is
    // 0xF600, which gives 0xD83D and 0xDE00.
    const char32_t v = code - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

} // namespace System
