// The platform layer's Qt side: start-up, text decoding, and the widgets and
// images behind windows and surfaces, for the Qt front end and its tests.
#pragma once

#include <QImage>
#include <QString>
#include <cstddef>

#include "platform/platform.h"
#include "platform/window.h"

class QScrollBar;
class QSocketNotifier;
class QWidget;

namespace velk::platform {

// Starts Qt once: the offscreen platform when no display is named, falling
// back to it when the named display cannot be reached. False, with a
// one-line reason, when Qt cannot start.
bool start_qt(char* why, int why_size);
bool qt_started();
// Closes every remaining top-level window and ends Qt.
void stop_qt();

// The text of a byte string: UTF-8 when it is valid UTF-8 (a sequence cut
// off at the end is dropped), else Shift-JIS.
QString decode_bytes(const char* bytes, std::size_t length);
// The text of Shift-JIS bytes (Latin-1 where the codec is missing). A
// half-width katakana byte alone is one, although it would start UTF-8.
QString decode_shift_jis(const char* bytes, std::size_t length);

// The window new windows open beside (the text window); null for the
// window manager's choice.
void set_window_anchor(QWidget* anchor);
QWidget* window_anchor();

// Fires after each Ctrl-C (null when Ctrl-C is not caught): local event
// loops connect to it so that the interrupt ends their wait.
QSocketNotifier* interrupt_notifier();

// The surface's pixels as an image that shares them: valid until the
// surface is freed, and showing every later drawing.
QImage surface_image(const Surface* s);

// For tests and the screen check: the widgets behind a window (the scroll
// bar is null when the window has none).
QWidget* drawing_area(Window* w);
QWidget* top_level_widget(Window* w);
QScrollBar* scroll_bar(Window* w, bool vertical);

}  // namespace velk::platform
