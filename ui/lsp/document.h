// What the language server knows of one source text: read through the
// interpreter's own reader, as load reads it, and never evaluated.
#pragma once

#include <string>
#include <vector>

namespace velk::lsp {

// Zero-based line and byte column.
struct Position {
    int line = 0;
    int column = 0;
};
struct Range {
    Position start, end;
};

// A symbol token of a datum that load reads.
struct Occurrence {
    std::string name;
    Range range;
};

struct Definition {
    std::string name;
    std::string form;         // de, df, dm or class
    std::string lambda_list;  // printed, as "(x y)"; empty for a class
    std::string comment;      // the comment just above it, else its first one
    Range name_range;
    Range whole;
};

struct Fold {
    int start_line, end_line;
    bool comment;
};

struct Analysis {
    std::vector<std::string> lines;  // the text's lines without line ends
    std::vector<Occurrence> symbols;
    std::vector<Definition> definitions;
    std::vector<Fold> folds;
};

Analysis analyze(const std::string& text);

// The open list around `at`, from the start of the text: its first token
// and the index of the argument `at` is in (0 for the head itself). False
// outside every list.
bool enclosing_call(const Analysis& doc, Position at, std::string& head, int& argument);

// The token text before `at` on its line, back to a blank or parenthesis.
std::string prefix_at(const Analysis& doc, Position at);

}  // namespace velk::lsp
