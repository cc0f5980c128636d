// The reader on arbitrary bytes: as console lines, as the lines of a file,
// and as the text given to s2l.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/error.h"
#include "core/filetable.h"
#include "core/storage.h"
#include "core/strings.h"
#include "harness.h"
#include "reader/printer.h"
#include "reader/reader.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::start(data, size);
    try {
        while (!fatal_flag) print_value(PRINT_CONSOLE, read_line_datum(CONSOLE_SOURCE));
        fatal_flag = false;

        std::FILE* f = std::tmpfile();
        std::fwrite(data, 1, size, f);
        std::rewind(f);
        file_table[0] = {f, SLOT_READ};
        while (read_line_datum(0) != &nil_cell) {
        }

        std::string text(reinterpret_cast<const char*>(data), size);
        Cell* s = make_string(text.c_str());
        Protect keep(s);
        print_value(PRINT_CONSOLE, read_string_datum(car_cell(s)));
    } catch (const LispError&) {
    } catch (const FatalStop&) {
    }
    fuzz::finish();
    return 0;
}
