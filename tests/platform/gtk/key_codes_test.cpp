/*
 * Translates GTK key input in two ways and compares the results with tables. The first test turns
 * a GDK keyval, its base keyval and the hardware keycode into one stored key number; the second
 * turns a keyval and the Control state into UTF-16 text. Each row is a call of its own to a single
 * function, with no state carried from row to row, so covering another key takes just one more
 * row.
 */
#include "platform/gtk/key_codes.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace {

TEST(KeyCodes, GdkKeysBecomeTheStoredVirtualKeys) {
    struct Case {
        unsigned keyval;
        // The keyval the same key gives without Shift or Num Lock: Z comes with z, plus with
        // equal, and KP_0 with KP_Insert.
        unsigned base;
        // Tells the key by its place where the printed symbol differs between layouts: ampersand
        // at 10 must give 0x31 as the 1 key does, and odiaeresis at 47 must give 0xBA as semicolon
        // does.
        unsigned keycode;
        // Zero means no key. Different keys may share a number: Return and KP_Enter both give
        // 0x0D, so the stored value can't tell them apart.
        unsigned expected;
    };
    const Case cases[] = {
        {GDK_KEY_a, GDK_KEY_a, 38, 0x41},
        {GDK_KEY_Z, GDK_KEY_z, 52, 0x5A}, // with Shift
        {GDK_KEY_1, GDK_KEY_1, 10, 0x31},
        {GDK_KEY_exclam, GDK_KEY_1, 10, 0x31}, // Shift+1 is still the 1 key
        {GDK_KEY_0, GDK_KEY_0, 19, 0x30},
        {GDK_KEY_ampersand, GDK_KEY_ampersand, 10, 0x31}, // a layout printing & on the 1 key
        {GDK_KEY_F1, GDK_KEY_F1, 67, 0x70},
        {GDK_KEY_F12, GDK_KEY_F12, 96, 0x7B},
        {GDK_KEY_F24, GDK_KEY_F24, 202, 0x87},
        {GDK_KEY_KP_0, GDK_KEY_KP_Insert, 90, 0x60},
        {GDK_KEY_KP_9, GDK_KEY_KP_Prior, 81, 0x69},
        {GDK_KEY_KP_Add, GDK_KEY_KP_Add, 86, 0x6B},
        {GDK_KEY_KP_Divide, GDK_KEY_KP_Divide, 106, 0x6F},
        {GDK_KEY_KP_Enter, GDK_KEY_KP_Enter, 104, 0x0D},
        {GDK_KEY_KP_Home, GDK_KEY_KP_Home, 79, 0x24}, // the keypad without Num Lock
        {GDK_KEY_Left, GDK_KEY_Left, 113, 0x25},
        {GDK_KEY_Down, GDK_KEY_Down, 116, 0x28},
        {GDK_KEY_BackSpace, GDK_KEY_BackSpace, 22, 0x08},
        {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, 23, 0x09}, // Shift+Tab
        {GDK_KEY_Return, GDK_KEY_Return, 36, 0x0D},
        {GDK_KEY_Escape, GDK_KEY_Escape, 9, 0x1B},
        {GDK_KEY_space, GDK_KEY_space, 65, 0x20},
        {GDK_KEY_Delete, GDK_KEY_Delete, 119, 0x2E},
        {GDK_KEY_Insert, GDK_KEY_Insert, 118, 0x2D},
        {GDK_KEY_Prior, GDK_KEY_Prior, 112, 0x21},
        {GDK_KEY_Shift_R, GDK_KEY_Shift_R, 62, 0x10},
        {GDK_KEY_Control_L, GDK_KEY_Control_L, 37, 0x11},
        {GDK_KEY_Alt_L, GDK_KEY_Alt_L, 64, 0x12},
        {GDK_KEY_Menu, GDK_KEY_Menu, 135, 0x5D},
        {GDK_KEY_semicolon, GDK_KEY_semicolon, 47, 0xBA},
        {GDK_KEY_plus, GDK_KEY_equal, 21, 0xBB},
        {GDK_KEY_comma, GDK_KEY_comma, 59, 0xBC},
        {GDK_KEY_minus, GDK_KEY_minus, 20, 0xBD},
        {GDK_KEY_period, GDK_KEY_period, 60, 0xBE},
        {GDK_KEY_slash, GDK_KEY_slash, 61, 0xBF},
        {GDK_KEY_grave, GDK_KEY_grave, 49, 0xC0},
        {GDK_KEY_bracketleft, GDK_KEY_bracketleft, 34, 0xDB},
        {GDK_KEY_backslash, GDK_KEY_backslash, 51, 0xDC},
        {GDK_KEY_bracketright, GDK_KEY_bracketright, 35, 0xDD},
        {GDK_KEY_apostrophe, GDK_KEY_apostrophe, 48, 0xDE},
        {GDK_KEY_odiaeresis, GDK_KEY_odiaeresis, 47, 0xBA}, // a German layout's key in the ; place
        {GDK_KEY_VoidSymbol, GDK_KEY_VoidSymbol, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(System::virtualKeyFromGdk(c.keyval, c.base, c.keycode), c.expected) << gdk_keyval_name(c.keyval);
}

TEST(KeyCodes, KeyPressesYieldTheirCharacters) {
    struct Case {
        unsigned keyval;
        // With Control, a letter in either case gives its place in the alphabet, so a is 0x01 and
        // Z, the 26th, is 0x1A. KP_Enter keeps its 0x0D.
        bool control;
        // Empty when the key types nothing. A code point above U+FFFF takes two units: U+1F600
        // arrives as 0xD83D 0xDE00.
        std::u16string expected;
    };
    const Case cases[] = {
        {GDK_KEY_a, false, u"a"},
        {GDK_KEY_A, false, u"A"},
        {GDK_KEY_a, true, u"\x01"},
        {GDK_KEY_Z, true, u"\x1A"},
        {GDK_KEY_1, true, u""}, // Ctrl with another key: none
        {GDK_KEY_BackSpace, false, u"\x08"},
        {GDK_KEY_Tab, false, u"\x09"},
        {GDK_KEY_Return, false, u"\x0D"},
        {GDK_KEY_KP_Enter, true, u"\x0D"},
        {GDK_KEY_Escape, false, u"\x1B"},
        {GDK_KEY_Left, false, u""},
        {GDK_KEY_F5, false, u""},
        {GDK_KEY_Delete, false, u""},
        {GDK_KEY_eacute, false, u"\u00E9"},
        {GDK_KEY_kana_A, false, u"\u30A2"},
        {0x0101F600, false, u"\U0001F600"}, // a Unicode keyval above the basic plane: a surrogate pair
    };
    for (const Case& c : cases) EXPECT_EQ(System::characterFromKey(c.keyval, c.control), c.expected) << c.keyval;
}

} // namespace
