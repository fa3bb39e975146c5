#pragma once
// Keys as the program stores them (keyboard.ini, system.conf): Windows virtual-key numbers, made
// from GDK's key values by one fixed table. Punctuation keys go by their place on a US keyboard,
// so that a stored key means the same key on every layout.
#include <string>

namespace System {

// The virtual key of a key event: `keyval` as the event has it, `baseKeyval` the key's value
// without modifiers (group 0, no Shift), `hardwareKeycode` the X keycode. 0 for keys without one.
unsigned virtualKeyFromGdk(unsigned keyval, unsigned baseKeyval, unsigned hardwareKeycode);

// The UTF-16 text a key press yields: Backspace 8, Tab 9, Enter 13, Escape 27, Ctrl with a letter
// 1 to 26, else the key's character (a surrogate pair above the basic plane). Empty when the key
// yields no character (arrows, function keys, Ctrl with other keys).
std::u16string characterFromKey(unsigned keyval, bool control);

} // namespace System
