// The transcript's rules: wrapping, tabs, recycling and the scroll bar's
// arithmetic.
#include <QTest>
#include <cstring>
#include <string>

#include "core/console_encoding.h"
#include "ui/text/transcript.h"

using namespace velk;

namespace {

Transcript t;

void fresh() { transcript_reset(t); }

void write_lines(int n) {
    for (int i = 0; i < n; i++) transcript_write(t, (std::to_string(i) + "\n").c_str());
}

}  // namespace

class WindowedTranscript : public QObject {
    Q_OBJECT
private slots:
    void wraps_at_78_characters() {
        fresh();
        std::string full(78, 'a');
        transcript_write(t, full.c_str());
        QCOMPARE(t.cur_line, 0);
        QCOMPARE(t.cur_col, 78);
        transcript_write(t, "b");
        QCOMPARE(t.cur_line, 1);
        QCOMPARE(std::string(t.text_lines[0]), full);
        QCOMPARE(std::string(t.text_lines[1]), std::string("b"));
    }

    // A wrapped line overwrites the recycled buffer from column 0 and ends
    // where the new text ends.
    void wrap_into_a_used_buffer() {
        fresh();
        std::string old(50, 'y');
        old += "\n";
        for (int i = 0; i < 400; i++) transcript_write(t, old.c_str());
        std::string full(80, 'x');
        transcript_write(t, full.c_str());
        QCOMPARE(std::string(t.text_lines[t.cur_line]), std::string("xx"));
    }

    // The wrap counts display columns: a wide character two, whether the
    // line is UTF-8 or Shift-JIS, and never splits a character.
    void wrap_counts_columns_data() {
        QTest::addColumn<QByteArray>("wide");  // one wide character
        QTest::newRow("utf-8") << QByteArray("\xe3\x81\x82");
        QTest::newRow("shift-jis") << QByteArray("\x82\xa0");
    }
    void wrap_counts_columns() {
        QFETCH(QByteArray, wide);
        fresh();
        QByteArray line = "a";
        for (int i = 0; i < 39; i++) line += wide;
        line += "\tb";
        transcript_write(t, line.constData());
        // 1 + 38 * 2 = 77 columns fit; the 39th wide character would end at 79.
        QByteArray first = "a";
        for (int i = 0; i < 38; i++) first += wide;
        QCOMPARE(QByteArray(t.text_lines[0]), first);
        QCOMPARE(t.cur_line, 1);
        // The tab after a wide character at column 2 adds 2 spaces.
        QCOMPARE(QByteArray(t.text_lines[1]), wide + "  b");
        QCOMPARE(t.cur_width, 5);
    }

    // With the console speaking CP932 a line is Shift-JIS even where its
    // bytes are also UTF-8: E6 97 A5 is a kanji and a half-width kana, three
    // columns, not one wide character.
    void cp932_console_counts_shift_jis_columns_data() {
        QTest::addColumn<bool>("cp932");
        QTest::addColumn<int>("line");
        QTest::newRow("utf-8 console") << false << 0;
        QTest::newRow("cp932 console") << true << 1;
    }
    void cp932_console_counts_shift_jis_columns() {
        QFETCH(bool, cp932);
        QFETCH(int, line);
        console_encoding = cp932 ? ConsoleEncoding::CP932 : ConsoleEncoding::UTF8;
        fresh();
        std::string text;
        for (int i = 0; i < 26; i++) text += "\xe6\x97\xa5";
        transcript_write(t, (text + "b").c_str());
        console_encoding = ConsoleEncoding::UTF8;
        QCOMPARE(t.cur_line, line);
    }

    // A character written in pieces is stored whole once complete.
    void character_split_across_writes() {
        fresh();
        transcript_write(t, std::string(77, 'x').c_str());
        transcript_write(t, "\xe6\x97");
        QCOMPARE(t.cur_line, 0);
        transcript_write(t, "\xa5z");
        QCOMPARE(std::string(t.text_lines[0]), std::string(77, 'x'));
        QCOMPARE(std::string(t.text_lines[1]), std::string("\xe6\x97\xa5z"));
    }

    void tabs_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("column 0") << 0 << QString(8, ' ') + "|";
        QTest::newRow("column 3") << 3 << QString(3 + 3, ' ') + "|";
        QTest::newRow("column 9") << 9 << QString(9 + 1, ' ') + "|";
    }
    void tabs() {
        QFETCH(int, column);
        QFETCH(QString, expected);
        fresh();
        std::string text(column, ' ');
        text += "\t|";
        transcript_write(t, text.c_str());
        QCOMPARE(QString(t.text_lines[0]), expected);
    }

    // Five spaces from column 77: one ends the line, four start the next.
    void tab_at_column_77_wraps() {
        fresh();
        std::string text(77, 'a');
        text += "\t|";
        transcript_write(t, text.c_str());
        QCOMPARE(std::string(t.text_lines[0]), std::string(77, 'a') + " ");
        QCOMPARE(std::string(t.text_lines[1]), std::string("    |"));
    }

    void carriage_returns_are_stored() {
        fresh();
        transcript_write(t, "a\rb");
        QCOMPARE(std::string(t.text_lines[0]), std::string("a\rb"));
    }

    void recycles_after_400_lines() {
        fresh();
        write_lines(400);
        QCOMPARE(t.cur_line, 399);
        // Line "0" is gone; the store now starts with "1".
        QCOMPARE(std::string(t.text_lines[0]), std::string("1"));
        QCOMPARE(std::string(t.text_lines[398]), std::string("399"));
        QCOMPARE(std::string(t.text_lines[399]), std::string(""));
        QCOMPARE(t.top_line, 382);
        QCOMPARE(transcript_view_count(t), VIEW_LINES);
        QCOMPARE(std::string(transcript_view_line(t, 0)), std::string("383"));
        QCOMPARE(std::string(transcript_view_line(t, 17)), std::string(""));
        QCOMPARE(t.thumb, 100);
    }

    // Text without a line break leaves the view; the next completed line
    // brings it back to the bottom.
    void output_scrolls_when_a_line_completes() {
        fresh();
        write_lines(60);
        transcript_scroll(t, SCROLL_THUMB_TRACK, 0);
        QCOMPARE(t.top_line, 0);
        transcript_write(t, "partial");
        QCOMPARE(t.top_line, 0);
        transcript_write(t, "\n");
        QCOMPARE(t.top_line, 61 - 17);
        QCOMPARE(t.thumb, 100);
    }

    void short_transcript_never_scrolls() {
        fresh();
        write_lines(10);
        for (int request : {SCROLL_LINE_DOWN, SCROLL_PAGE_DOWN, SCROLL_THUMB_TRACK}) {
            transcript_scroll(t, request, 100);
            QCOMPARE(t.top_line, 0);
            QCOMPARE(t.thumb, 0);
        }
        QCOMPARE(transcript_view_count(t), 11);
    }

    void scroll_requests_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("thumb");
        // cur_line is 117 in every row, so the last top line is 100.
        QTest::newRow("thumb drag to 50") << 100 << int(SCROLL_THUMB_TRACK) << 50 << 50 << 50;
        QTest::newRow("thumb drag to 0") << 100 << int(SCROLL_THUMB_TRACK) << 0 << 0 << 0;
        QTest::newRow("thumb drag to 33") << 100 << int(SCROLL_THUMB_TRACK) << 33 << 33 << 33;
        QTest::newRow("line down from 99") << 99 << int(SCROLL_LINE_DOWN) << 0 << 100 << 100;
        QTest::newRow("line down at the end") << 100 << int(SCROLL_LINE_DOWN) << 0 << 100 << 100;
        QTest::newRow("line up") << 50 << int(SCROLL_LINE_UP) << 0 << 48 << 48;
        QTest::newRow("line up from 1") << 1 << int(SCROLL_LINE_UP) << 0 << 0 << 0;
        QTest::newRow("page up from 5") << 5 << int(SCROLL_PAGE_UP) << 0 << 0 << 0;
        QTest::newRow("page down") << 20 << int(SCROLL_PAGE_DOWN) << 0 << 30 << 30;
        QTest::newRow("page down past the end") << 95 << int(SCROLL_PAGE_DOWN) << 0 << 100 << 100;
        QTest::newRow("end of a drag") << 40 << int(SCROLL_THUMB_END) << 90 << 40 << 40;
    }
    void scroll_requests() {
        QFETCH(int, start);
        QFETCH(int, request);
        QFETCH(int, position);
        QFETCH(int, top);
        QFETCH(int, thumb);
        fresh();
        write_lines(117);
        QCOMPARE(t.cur_line, 117);
        t.top_line = start;
        transcript_scroll(t, request, position);
        QCOMPARE(t.top_line, top);
        QCOMPARE(t.thumb, thumb);
        QCOMPARE(std::string(transcript_view_line(t, 0)), std::to_string(top));
    }

    // The thumb is a percentage of the scrollable lines, rounded down.
    void thumb_is_a_percentage() {
        fresh();
        write_lines(217);  // last top line 200
        t.top_line = 0;
        transcript_scroll(t, SCROLL_PAGE_DOWN, 0);
        QCOMPARE(t.top_line, 10);
        QCOMPARE(t.thumb, 5);
        transcript_scroll(t, SCROLL_THUMB_TRACK, 150);
        QCOMPARE(t.top_line, 200);
    }
};

QTEST_APPLESS_MAIN(WindowedTranscript)
#include "windowed_transcript.moc"
