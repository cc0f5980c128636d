// The text window's transcript: the last 400 lines of console output, the
// line being written last, and the 18-line view onto them. Plain state and
// rules; the Qt view only draws what these leave.
#pragma once

namespace velk {

constexpr int TRANSCRIPT_LINES = 400;
constexpr int TRANSCRIPT_LINE_BYTES = 80;
constexpr int TRANSCRIPT_WIDTH = 78;  // characters before a line wraps
constexpr int VIEW_LINES = 18;
constexpr int VIEW_LINE_PITCH = 16;  // pixels
constexpr int SCROLL_RANGE = 100;    // the scroll bar runs from 0 to this

// Requests of the vertical scroll bar, in the window system's numbering.
enum ScrollRequest {
    SCROLL_LINE_UP = 0,
    SCROLL_LINE_DOWN = 1,
    SCROLL_PAGE_UP = 2,
    SCROLL_PAGE_DOWN = 3,
    SCROLL_THUMB_END = 4,
    SCROLL_THUMB_TRACK = 5,
};

struct Transcript {
    // Rotated, never reallocated: recycling the oldest line when the store
    // is full moves pointers, not text.
    char* text_lines[TRANSCRIPT_LINES];
    char store[TRANSCRIPT_LINES][TRANSCRIPT_LINE_BYTES];
    int cur_line;  // the line being written, always the last one
    int cur_col;   // length of the current line
    int top_line;  // first line shown
    int thumb;     // scroll bar position, 0 to SCROLL_RANGE
};

extern Transcript transcript;

// Empties the transcript: every line empty, the view at the top.
void transcript_reset(Transcript& t);
// Appends bytes, with the wrapping, tab and recycling rules; a completed or
// wrapped line scrolls the view to the bottom.
void transcript_write(Transcript& t, const char* text);
// One request of the scroll bar; `position` is the thumb position for a
// thumb track. Leaves top_line between 0 and cur_line - 17 and sets thumb.
void transcript_scroll(Transcript& t, int request, int position);
// How many lines the view shows (fewer than 18 while the transcript is short).
int transcript_view_count(const Transcript& t);
// Line `i` of the view (0 is the top line shown).
const char* transcript_view_line(const Transcript& t, int i);

}  // namespace velk
