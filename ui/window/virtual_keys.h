#pragma once
// Virtual-key codes the controls and panels answer (the key record's codes).

namespace Control {

namespace Key {
constexpr unsigned tab = 0x09;
constexpr unsigned enter = 0x0D;
constexpr unsigned shift = 0x10;
constexpr unsigned control = 0x11;
constexpr unsigned escape = 0x1B;
constexpr unsigned pageUp = 0x21;
constexpr unsigned pageDown = 0x22;
constexpr unsigned end = 0x23;
constexpr unsigned home = 0x24;
constexpr unsigned left = 0x25;
constexpr unsigned up = 0x26;
constexpr unsigned right = 0x27;
constexpr unsigned down = 0x28;
constexpr unsigned insert = 0x2D;
constexpr unsigned del = 0x2E;
} // namespace Key

} // namespace Control
