// The text window's transcript: the last 400 lines of console output, the
// line being written last, and the 18-line view onto them. Plain state and
// rules, shared by the windowed front end and the page; their views only
// draw what these leave.
#pragma once

#include <string>
#include <vector>

namespace velk {

constexpr int TRANSCRIPT_LINES = 400;
constexpr int TRANSCRIPT_WIDTH = 78;  // display columns before a line wraps
// Room for 78 columns of four-byte characters; a line of zero-width marks
// wraps when it is full.
constexpr int TRANSCRIPT_LINE_BYTES = 4 * TRANSCRIPT_WIDTH + 8;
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
    int cur_line;   // the line being written, always the last one
    int cur_col;    // length of the current line, in bytes
    int cur_width;  // display columns of the current line
    bool cur_sjis;  // the current line is not UTF-8, so it is Shift-JIS
    // The start of a character whose last bytes are still to come.
    unsigned char pending[4];
    int pending_len;
    int top_line;  // first line shown
    int thumb;     // scroll bar position, 0 to SCROLL_RANGE
    // The selection, from where the mouse went down to where it is now, as
    // store lines and display columns; none while sel_line is -1. It moves
    // with the lines when the oldest is recycled.
    int sel_line, sel_col, sel_end_line, sel_end_col;
};

extern Transcript transcript;

// Empties the transcript: every line empty, the view at the top.
void transcript_reset(Transcript& t);
// Appends bytes, with the wrapping, tab and recycling rules; a completed or
// wrapped line scrolls the view to the bottom. A line wraps before the
// character that would take it past 78 display columns, so no character is
// split.
void transcript_write(Transcript& t, const char* text);
// One request of the scroll bar; `position` is the thumb position for a
// thumb track. Leaves top_line between 0 and cur_line - 17 and sets thumb.
void transcript_scroll(Transcript& t, int request, int position);
// How many lines the view shows (fewer than 18 while the transcript is short).
int transcript_view_count(const Transcript& t);
// Line `i` of the view (0 is the top line shown).
const char* transcript_view_line(const Transcript& t, int i);

// Selecting with the mouse, at view line `row` and display column `column`.
void transcript_select_start(Transcript& t, int row, int column);
void transcript_select_to(Transcript& t, int row, int column);
void transcript_select_none(Transcript& t);
bool transcript_has_selection(const Transcript& t);
// Whether the character at view line `row` from display column `column`
// is selected.
bool transcript_selected(const Transcript& t, int row, int column);
// The bytes of each selected line, whole characters only, first line first.
std::vector<std::string> transcript_selection(const Transcript& t);

}  // namespace velk
