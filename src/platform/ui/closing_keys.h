#pragma once
// The rest of a keystroke that closed a modal window. A dialog closes on
// the press of its key (Enter on its default button, Esc); while the key
// is still held, its repeated presses and at last its release go to the
// window that has the focus then, the one the dialog covered. There a
// default button or a key handler would act on a key the user meant for
// the dialog: Enter on a focused open button opens again, and its message
// comes back. The watch drops these events, from the hiding of a modal
// window until the keys held then are released or pressed anew.
//
// A modal window can also go by itself (a message whose time ran out) just
// as the user presses its key: then the stroke of Enter, Esc or Space that
// begins right after it went (kGoneByItselfGraceMs), before any other key
// or mouse button, was meant for it and ends there as well.

// Starts the watch for the application (once; nothing without one). The
// modal loops call it before they show their window.
void WatchClosingKeys();

class QWidget;
// Set on a modal window's widget while it is hidden when the window went by
// itself (TCustomForm::ClosesByItself); the watch reads it at the hiding.
void MarkClosedByItself(QWidget* window, bool byItself);

inline constexpr int kGoneByItselfGraceMs = 1500;
