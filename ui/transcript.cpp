/*
 * Keeps console text in a fixed set of line buffers, with a scrolled view onto them.
 * transcript_write sends bytes through put_byte, which wraps, and advance_line, which moves to the
 * next buffer and calls transcript_scroll to follow the output. A zeroed Transcript has null line
 * pointers, so the first write resets it before storing anything.
 */
#include "ui/transcript.h"

namespace velk {

Transcript transcript;

namespace {

// A new line begins below the current one; when the store is full the
// oldest buffer is recycled as the new last line.
void advance_line(Transcript& t) {
    t.cur_line++;
    if (t.cur_line == TRANSCRIPT_LINES) {
        char* oldest = t.text_lines[0];
        for (int i = 1; i < TRANSCRIPT_LINES; i++) t.text_lines[i - 1] = t.text_lines[i];
        t.text_lines[TRANSCRIPT_LINES - 1] = oldest;
        t.cur_line = TRANSCRIPT_LINES - 1;
    }
    transcript_scroll(t, SCROLL_THUMB_TRACK, SCROLL_RANGE);
}

void put_byte(Transcript& t, char c) {
    char* line = t.text_lines[t.cur_line];
    // The wrap waits for the byte after the 78th, so a line of exactly 78 characters leaves no
    // empty line behind it; the terminator lands at index 78, inside the 80-byte buffer.
    if (t.cur_col >= TRANSCRIPT_WIDTH) {
        line[t.cur_col] = '\0';
        t.cur_col = 0;
        advance_line(t);
        line = t.text_lines[t.cur_line];
    }
    line[t.cur_col++] = c;
}

}  // namespace

void transcript_reset(Transcript& t) {
    for (int i = 0; i < TRANSCRIPT_LINES; i++) {
        t.text_lines[i] = t.store[i];
        t.store[i][0] = '\0';
    }
    t.cur_line = t.cur_col = t.top_line = t.thumb = 0;
}

void transcript_write(Transcript& t, const char* text) {
    if (!t.text_lines[0]) transcript_reset(t);
    for (const char* p = text; *p; p++) {
        char c = *p;
        if (c == '\n') {
            t.text_lines[t.cur_line][t.cur_col] = '\0';
            t.cur_col = 0;
            advance_line(t);
            t.text_lines[t.cur_line][0] = '\0';
        } else if (c == '\t') {
            // Not the usual tab stops: a tab adds as many spaces as the
            // column's remainder by 8, or 8 at a multiple of 8.
            int n = t.cur_col % 8;
            // At column 3 a tab adds 3 spaces and reaches column 6; at column 16 it adds 8.
            if (n == 0) n = 8;
            while (n-- > 0) put_byte(t, ' ');
        } else {
            put_byte(t, c);
        }
    }
    t.text_lines[t.cur_line][t.cur_col] = '\0';
}

void transcript_scroll(Transcript& t, int request, int position) {
    if (t.cur_line < VIEW_LINES) {
        t.top_line = 0;
    } else {
        int last_top = t.cur_line - (VIEW_LINES - 1);
        switch (request) {
        case SCROLL_LINE_UP: t.top_line = t.top_line > 2 ? t.top_line - 2 : 0; break;
        case SCROLL_LINE_DOWN: t.top_line += 2; break;
        case SCROLL_PAGE_UP: t.top_line = t.top_line > 10 ? t.top_line - 10 : 0; break;
        case SCROLL_PAGE_DOWN: t.top_line += 10; break;
        case SCROLL_THUMB_TRACK:
            if (position < 0) position = 0;
            if (position > SCROLL_RANGE) position = SCROLL_RANGE;
            t.top_line = last_top * position / SCROLL_RANGE;
            break;
        default: break;
        }
        if (t.top_line > last_top) t.top_line = last_top;
    }
    // Testing top_line for 0 first also avoids dividing by zero at cur_line 17. With cur_line 217
    // and top_line 50 the thumb is 50 * 100 / 200 = 25.
    t.thumb = t.top_line == 0 ? 0 : t.top_line * SCROLL_RANGE / (t.cur_line - (VIEW_LINES - 1));
}

int transcript_view_count(const Transcript& t) {
    return t.cur_line + 1 < VIEW_LINES ? t.cur_line + 1 : VIEW_LINES;
}

const char* transcript_view_line(const Transcript& t, int i) {
    if (!t.text_lines[0]) return "";
    return t.text_lines[t.top_line + i];
}

}  // namespace velk
