#include "ui/text/transcript.h"

#include <cstring>
#include <utility>

#include "ui/text/columns.h"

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
        if (t.sel_line >= 0) {
            t.sel_line--;
            t.sel_end_line--;
            if (t.sel_line < 0 || t.sel_end_line < 0) transcript_select_none(t);
        }
    }
    transcript_scroll(t, SCROLL_THUMB_TRACK, SCROLL_RANGE);
}

void end_line(Transcript& t) {
    t.text_lines[t.cur_line][t.cur_col] = '\0';
    t.cur_col = 0;
    t.cur_width = 0;
    t.cur_sjis = console_encoding == ConsoleEncoding::CP932;
    advance_line(t);
}

// Stores one whole character of `width` columns, wrapping first when it
// would not fit. A wrapped-to line is not emptied: its old bytes are
// overwritten from column 0 on.
void put_char(Transcript& t, const unsigned char* bytes, int length, int width) {
    if (t.cur_width + width > TRANSCRIPT_WIDTH || t.cur_col + length > TRANSCRIPT_LINE_BYTES - 1) end_line(t);
    char* line = t.text_lines[t.cur_line];
    for (int i = 0; i < length; i++) line[t.cur_col++] = static_cast<char>(bytes[i]);
    t.cur_width += width;
}

// The line turned out not to be UTF-8: its columns are counted again the
// way a Shift-JIS line is shown.
void switch_to_sjis(Transcript& t) {
    t.cur_sjis = true;
    t.cur_width = line_columns(t.text_lines[t.cur_line], static_cast<std::size_t>(t.cur_col));
}

void put_byte(Transcript& t, unsigned char c);

// Bytes held for a character that is not UTF-8 after all are read again as
// Shift-JIS; at the end of a line what is still incomplete is kept as it is.
void flush_pending(Transcript& t, bool line_ends) {
    int n = t.pending_len;
    if (n == 0) return;
    unsigned char copy[4];
    for (int i = 0; i < n; i++) copy[i] = t.pending[i];
    t.pending_len = 0;
    if (!t.cur_sjis) switch_to_sjis(t);
    for (int i = 0; i < n; i++) put_byte(t, copy[i]);
    if (line_ends && t.pending_len > 0) {
        put_char(t, t.pending, t.pending_len, t.pending_len);
        t.pending_len = 0;
    }
}

void put_byte(Transcript& t, unsigned char c) {
    if (t.pending_len > 0) {
        t.pending[t.pending_len++] = c;
        int need = t.cur_sjis ? 2 : utf8_length(t.pending[0]);
        if (t.pending_len < need) {
            // A continuation byte that cannot be one ends the UTF-8 line.
            if (!t.cur_sjis && (c & 0xC0) != 0x80) {
                t.pending_len--;
                flush_pending(t, false);
                put_byte(t, c);
            }
            return;
        }
        int n = t.pending_len;
        t.pending_len = 0;
        if (t.cur_sjis) {
            put_char(t, t.pending, n, 2);
            return;
        }
        long code = utf8_decode(t.pending, n);
        if (code < 0) {
            t.pending_len = n;
            flush_pending(t, false);
            return;
        }
        put_char(t, t.pending, n, codepoint_columns(static_cast<char32_t>(code)));
        return;
    }
    if (c < 0x80) {
        put_char(t, &c, 1, 1);
        return;
    }
    if (!t.cur_sjis && utf8_length(c) == 0) switch_to_sjis(t);
    if (t.cur_sjis && sjis_length(c) == 1) {
        put_char(t, &c, 1, 1);
        return;
    }
    t.pending[0] = c;
    t.pending_len = 1;
}

}  // namespace

void transcript_reset(Transcript& t) {
    for (int i = 0; i < TRANSCRIPT_LINES; i++) {
        t.text_lines[i] = t.store[i];
        t.store[i][0] = '\0';
    }
    t.cur_line = t.cur_col = t.cur_width = t.top_line = t.thumb = t.pending_len = 0;
    t.cur_sjis = console_encoding == ConsoleEncoding::CP932;
    transcript_select_none(t);
}

void transcript_write(Transcript& t, const char* text) {
    if (!t.text_lines[0]) transcript_reset(t);
    for (const char* p = text; *p; p++) {
        char c = *p;
        if (c == '\n') {
            flush_pending(t, true);
            end_line(t);
            t.text_lines[t.cur_line][0] = '\0';
        } else if (c == '\t') {
            flush_pending(t, true);
            // Not the usual tab stops: a tab adds as many spaces as the
            // column's remainder by 8, or 8 at a multiple of 8.
            int n = t.cur_width % 8;
            if (n == 0) n = 8;
            while (n-- > 0) put_byte(t, ' ');
        } else {
            put_byte(t, static_cast<unsigned char>(c));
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
    t.thumb = t.top_line == 0 ? 0 : t.top_line * SCROLL_RANGE / (t.cur_line - (VIEW_LINES - 1));
}

int transcript_view_count(const Transcript& t) { return t.cur_line + 1 < VIEW_LINES ? t.cur_line + 1 : VIEW_LINES; }

const char* transcript_view_line(const Transcript& t, int i) {
    if (!t.text_lines[0]) return "";
    return t.text_lines[t.top_line + i];
}

}  // namespace velk

namespace velk {

namespace {

int line_at(const Transcript& t, int row) {
    int line = t.top_line + (row < 0 ? 0 : row);
    return line > t.cur_line ? t.cur_line : line;
}

// The selection's ends in reading order, as (line, column) pairs.
void ordered(const Transcript& t, int& l1, int& c1, int& l2, int& c2) {
    l1 = t.sel_line, c1 = t.sel_col, l2 = t.sel_end_line, c2 = t.sel_end_col;
    if (l2 < l1 || (l2 == l1 && c2 < c1)) {
        std::swap(l1, l2);
        std::swap(c1, c2);
    }
}

bool in_selection(const Transcript& t, int line, int column) {
    if (!transcript_has_selection(t)) return false;
    int l1, c1, l2, c2;
    ordered(t, l1, c1, l2, c2);
    if (line < l1 || line > l2) return false;
    if (line == l1 && column < c1) return false;
    if (line == l2 && column >= c2) return false;
    return true;
}

}  // namespace

void transcript_select_start(Transcript& t, int row, int column) {
    t.sel_line = t.sel_end_line = line_at(t, row);
    t.sel_col = t.sel_end_col = column < 0 ? 0 : column;
}

void transcript_select_to(Transcript& t, int row, int column) {
    if (t.sel_line < 0) return;
    t.sel_end_line = line_at(t, row);
    t.sel_end_col = column < 0 ? 0 : column;
    // Past the last row shown, the selection takes the whole line.
    if (row >= transcript_view_count(t)) t.sel_end_col = TRANSCRIPT_WIDTH;
}

void transcript_select_none(Transcript& t) { t.sel_line = t.sel_end_line = -1; }

bool transcript_has_selection(const Transcript& t) {
    return t.sel_line >= 0 && (t.sel_line != t.sel_end_line || t.sel_col != t.sel_end_col);
}

bool transcript_selected(const Transcript& t, int row, int column) { return in_selection(t, t.top_line + row, column); }

std::vector<std::string> transcript_selection(const Transcript& t) {
    std::vector<std::string> lines;
    if (!transcript_has_selection(t)) return lines;
    int l1, c1, l2, c2;
    ordered(t, l1, c1, l2, c2);
    for (int line = l1; line <= l2 && line <= t.cur_line; line++) {
        const char* bytes = t.text_lines[line];
        std::size_t length = std::strlen(bytes);
        std::string picked;
        for (const LineChar& c : split_line(bytes, length))
            if (in_selection(t, line, c.column)) picked.append(bytes + c.offset, static_cast<std::size_t>(c.length));
        lines.push_back(picked);
    }
    return lines;
}

}  // namespace velk
