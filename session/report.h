// The session's one reporter: errors that reach the top level as data, and
// where every report (these and the core's fatal messages) goes.
#pragma once

#include "core/error.h"

namespace velk {

// The console (the transcript) at the prompt; standard error in script and
// eval modes, so that standard output holds only what the program prints.
enum class ReportPlace { CONSOLE, STANDARD_ERROR };

// Set at session start-up, before anything can fail. With `frames`, an
// error's report is followed by the user functions it left.
void start_reports(ReportPlace place, bool frames);

// The form applied last, "Error! " and the code's message where reports go,
// then the lines the error gathered while it unwound (always on standard
// error, so the transcript keeps its text); the failure is noted as a fatal
// message notes it.
void report_error(const LispError& error);

}  // namespace velk
