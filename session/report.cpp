/*
 * start_reports picks where reports go, a null report_write leaving them on the console;
 * report_error prints the form and message there, then its trace lines straight to standard error.
 */
#include "session/report.h"

#include <cstdio>

#include "core/console.h"
#include "reader/printer.h"

namespace velk {

namespace {
bool report_frames = false;

void write_standard_error(const char* text) {
    // Flushed first so that buffered program output comes out ahead of the report.
    std::fflush(stdout);
    std::fputs(text, stderr);
}
}  // namespace

void start_reports(ReportPlace place, bool frames) {
    report_write = place == ReportPlace::STANDARD_ERROR ? write_standard_error : nullptr;
    report_frames = frames;
}

void report_error(const LispError& error) {
    {
        ReportScope report;
        try {
            print_value(PRINT_CONSOLE, error.form);
        } catch (const LispError&) {
            // Ctrl-C while a long form was printed: the rest of it is dropped.
            console_write("\n");
        }
        report_message(error.code);
    }
    for (const TraceLine& line : error_trace) {
        if (line.frame && !report_frames) continue;
        write_standard_error(line.text.c_str());
        std::fputc('\n', stderr);
    }
    // Emptied so that the next error's report does not repeat these lines.
    error_trace.clear();
    stopped_by_failure = true;
}

}  // namespace velk
