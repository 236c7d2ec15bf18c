#pragma once

class QStyle;

// What a keyboard user needs of the desktop style, for the whole run:
// - Alt pressed and let go alone puts the menu bar in keyboard mode, its first
//   title highlighted, the arrows walking it, and the mnemonics are underlined,
//   as desktop programs do; the plain desktop style leaves both off.
// - The control with the focus shows it from the moment a window opens, not
//   only after the first Tab: the desktop style draws its focus marks only in a
//   window whose focus a key has moved, so each window is marked so as it
//   first shows.
// - A focused default button (the "Print..." or "OK" that Return presses) is
//   ringed in the focus colour: the desktop style draws a default button and a
//   focused one alike, so its focus would not show.
namespace KeyboardStyle {

// Wraps the application's style and watches its windows; a second call does nothing.
void install();

// The ring's width around a focused default button, in pixels.
constexpr int defaultButtonRingWidth = 2;

} // namespace KeyboardStyle
