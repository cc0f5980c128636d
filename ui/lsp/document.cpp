#include "ui/lsp/document.h"

#include <cstdio>
#include <cstring>

#include "builtins/files.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/storage.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "reader/reader.h"
#include "reader/tokenizer.h"
#include "session/embed.h"
#include "session/registry.h"

namespace velk::lsp {

namespace {

// A datum as the reader built it, copied out of the heap before the next
// read may collect it.
struct Datum {
    enum Type { LIST, SYMBOL, STRING, NUMBER, OTHER } type = OTHER;
    std::string text;
    std::vector<Datum> items;
    bool dotted = false;  // the last item is the tail
};

// Deeper data is left out: nothing the server looks at lies that deep, and
// the copy must not exhaust the machine stack.
constexpr int DATUM_DEPTH = 64;
// Lists nested deeper are read past without places for their tokens.
constexpr std::size_t NODE_DEPTH = 256;

Datum copy_half(std::uint8_t tag, Word word, int depth) {
    Datum d;
    if (tag == TAG_SYMBOL) {
        d.type = Datum::SYMBOL;
        d.text = chain_string(sym_of(word)->name);
    } else if (tag == TAG_STRING) {
        d.type = Datum::STRING;
        d.text = chain_string(cell_of(word));
    } else if (tag == TAG_FLOAT) {
        d.type = Datum::NUMBER;
    } else if (tag == TAG_CELL && depth < DATUM_DEPTH) {
        d.type = Datum::LIST;
        const Cell* c = cell_of(word);
        for (;;) {
            d.items.push_back(copy_half(c->car_tag, c->car, depth + 1));
            if (c->cdr_tag == TAG_CELL) {
                c = cell_of(c->cdr);
                continue;
            }
            if (!(c->cdr_tag == TAG_SYMBOL && is_nil_word(c->cdr))) {
                d.items.push_back(copy_half(c->cdr_tag, c->cdr, depth + 1));
                d.dotted = true;
            }
            break;
        }
    }
    return d;
}

std::string printed(const Datum& d) {
    switch (d.type) {
    case Datum::SYMBOL: return d.text;
    case Datum::STRING: return "\"" + d.text + "\"";
    case Datum::NUMBER: return "0";
    case Datum::LIST: {
        std::string out = "(";
        for (std::size_t i = 0; i < d.items.size(); i++) {
            if (i) out += d.dotted && i + 1 == d.items.size() ? " . " : " ";
            out += printed(d.items[i]);
        }
        return out + ")";
    }
    default: return "...";
    }
}

// The datum inside (quote X), or null.
const Datum* unquoted(const Datum& d) {
    if (d.type == Datum::LIST && !d.dotted && d.items.size() == 2 && d.items[0].type == Datum::SYMBOL &&
        d.items[0].text == "quote")
        return &d.items[1];
    return nullptr;
}

// A datum with the places of its tokens, scanned from the lines the reader
// read it from, by the tokenizer's rules.
struct Node {
    enum Type { LIST, TOKEN, QUOTE } type = TOKEN;
    std::string text;
    bool symbol = false;
    Range range;
    std::vector<Node> items;
};

// The text of a line as the file reader takes it: cut at the first
// semicolon, without carriage returns and line feeds at its end.
std::string code_of(const std::string& line) {
    std::size_t n = line.find(';');
    if (n == std::string::npos) n = line.size();
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) n--;
    return line.substr(0, n);
}

bool ends_token(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '(' || c == ')'; }

// Where the token that starts at `i` ends, by the line source's rules: a
// string runs to a double quote no backslash stands before, or to the end
// of the line (then it is no string); a plain token to a blank or a
// parenthesis. `string` tells whether it was a closed string.
std::size_t token_end(const std::string& text, std::size_t i, bool& string) {
    string = false;
    if (text[i] != '"') {
        while (i < text.size() && !ends_token(text[i])) i++;
        return i;
    }
    std::size_t start = i;
    for (i++; i < text.size(); i++) {
        if (text[i] == '"' && text[i - 1] != '\\') {
            string = i > start;
            return i + 1;
        }
    }
    return i;
}

// Scans one datum from `line` (zero-based) on, as the reader reads it;
// `last` is the last line it may take.
Node scan_datum(const std::vector<std::string>& code, int line, int last) {
    std::vector<Node> open;  // the lists and quotes not yet complete
    int deep = 0;            // lists open beyond NODE_DEPTH
    Node top;
    bool done = false;
    // Attaches a complete item to what is open; true when the datum is done.
    auto complete = [&](Node item) {
        for (;;) {
            if (open.empty()) {
                top = std::move(item);
                return true;
            }
            Node& parent = open.back();
            if (parent.type == Node::LIST) {
                parent.items.push_back(std::move(item));
                return false;
            }
            parent.items.push_back(std::move(item));
            parent.range.end = parent.items.back().range.end;
            item = std::move(parent);
            open.pop_back();
        }
    };
    for (; line <= last && !done; line++) {
        const std::string& text = code[line];
        std::size_t i = 0;
        while (!done && i < text.size()) {
            char c = text[i];
            Position here{line, static_cast<int>(i)};
            if (c == ' ' || c == '\t') {
                i++;
            } else if (deep > 0 && c != '"') {
                if (c == '(') deep++;
                if (c == ')') deep--;
                i++;
            } else if (c == '(' && open.size() >= NODE_DEPTH) {
                deep++;
                i++;
            } else if (c == '(') {
                Node list;
                list.type = Node::LIST;
                list.range.start = here;
                open.push_back(std::move(list));
                i++;
            } else if (c == ')') {
                // A quote with nothing left to quote quotes nil.
                while (!open.empty() && open.back().type == Node::QUOTE) {
                    Node q = std::move(open.back());
                    open.pop_back();
                    if (complete(std::move(q))) done = true;
                }
                if (done || open.empty()) {
                    done = true;
                    break;
                }
                Node list = std::move(open.back());
                open.pop_back();
                list.range.end = {line, static_cast<int>(i + 1)};
                i++;
                done = complete(std::move(list));
            } else if (c == '\'') {
                Node q;
                q.type = Node::QUOTE;
                q.range = {here, {line, static_cast<int>(i + 1)}};
                open.push_back(std::move(q));
                i++;
            } else {
                std::size_t start = i;
                bool string;
                i = token_end(text, i, string);
                Node token;
                token.text = text.substr(start, i - start);
                bool point =
                    token.text == "." && !open.empty() && open.back().type == Node::LIST && !open.back().items.empty();
                token.symbol = !string && !point && (c == '"' || !is_number_token(token.text.c_str()));
                if (deep > 0) continue;
                token.text = text.substr(start, i - start);
                token.range = {here, {line, static_cast<int>(i)}};
                done = complete(std::move(token));
            }
        }
    }
    // The end of the file closes what is still open.
    while (!done && !open.empty()) {
        Node n = std::move(open.back());
        open.pop_back();
        if (n.range.end.line == 0 && n.range.end.column == 0) n.range.end = {last, static_cast<int>(code[last].size())};
        done = complete(std::move(n));
    }
    return top;
}

void collect_symbols(const Node& n, std::vector<Occurrence>& out) {
    if (n.type == Node::TOKEN) {
        if (n.symbol) out.push_back({n.text, n.range});
        return;
    }
    for (const Node& item : n.items) collect_symbols(item, out);
}

// The symbol token a definition names: 'name or (quote name).
const Node* name_token(const Node& n) {
    if (n.type == Node::QUOTE && n.items.size() == 1 && n.items[0].type == Node::TOKEN) return &n.items[0];
    if (n.type == Node::LIST && n.items.size() == 2 && n.items[1].type == Node::TOKEN) return &n.items[1];
    return nullptr;
}

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool comment_line(const std::string& line) {
    std::string t = trimmed(line);
    return !t.empty() && t[0] == ';';
}

std::string comment_text(const std::string& line) {
    std::size_t at = line.find(';');
    std::size_t from = line.find_first_not_of(';', at);
    return from == std::string::npos ? "" : trimmed(line.substr(from));
}

// The first comment within [line, last], else the comment lines just
// above `line`.
std::string comment_for(const std::vector<std::string>& lines, int line, int last) {
    for (int i = line; i <= last; i++)
        if (lines[i].find(';') != std::string::npos) return comment_text(lines[i]);
    int first = line;
    while (first > 0 && comment_line(lines[first - 1])) first--;
    std::string out;
    for (int i = first; i < line; i++) out += (out.empty() ? "" : "\n") + comment_text(lines[i]);
    return out;
}

void note_definition(Analysis& doc, const Datum& datum, const Node& node, int first, int last) {
    if (datum.type != Datum::LIST || datum.items.size() < 2 || datum.items[0].type != Datum::SYMBOL) return;
    const std::string& head = datum.items[0].text;
    if (head != "de" && head != "df" && head != "dm" && head != "class") return;
    const Datum* name = unquoted(datum.items[1]);
    if (!name || name->type != Datum::SYMBOL || node.type != Node::LIST || node.items.size() < 2) return;
    const Node* token = name_token(node.items[1]);
    if (!token) return;
    Definition def;
    def.name = name->text;
    def.form = head;
    def.name_range = token->range;
    def.whole = node.range;
    if (head != "class" && datum.items.size() > 2) {
        const Datum* lambda = unquoted(datum.items[2]);
        if (lambda && lambda->type == Datum::LIST && lambda->items.size() > 1 &&
            lambda->items[0].type == Datum::SYMBOL && lambda->items[0].text == "lambda")
            def.lambda_list = printed(lambda->items[1]);
        if (def.lambda_list == "nil") def.lambda_list = "()";
    }
    def.comment = comment_for(doc.lines, first, last);
    doc.definitions.push_back(std::move(def));
}

// The interpreter's state is built afresh for each text, so that the
// symbols one version of a file made do not pile up.
bool start_interpreter() {
    read_depth = 0;
    return start_session();
}

void fold_comments(Analysis& doc) {
    for (int i = 0; i < static_cast<int>(doc.lines.size());) {
        int j = i;
        while (j < static_cast<int>(doc.lines.size()) && comment_line(doc.lines[j])) j++;
        if (j - i > 1) doc.folds.push_back({i, j - 1, true});
        i = j > i ? j : i + 1;
    }
}

}  // namespace

Analysis analyze(const std::string& text) {
    Analysis doc;
    for (std::size_t at = 0;;) {
        std::size_t feed = text.find('\n', at);
        doc.lines.push_back(text.substr(at, feed == std::string::npos ? std::string::npos : feed - at));
        if (feed == std::string::npos) break;
        at = feed + 1;
    }
    std::vector<std::string> code;
    for (const std::string& line : doc.lines) code.push_back(code_of(line));
    fold_comments(doc);
    if (text.empty()) return doc;

    // Without a heap the text is not read: it is only lines then.
    if (!start_interpreter()) return doc;
    std::string buffer = text;
    std::FILE* stream = fmemopen(buffer.data(), buffer.size(), "rb");
    if (!stream) return doc;
    FileSlot& file = file_table[0];
    file.stream = stream;
    file.status = SLOT_READ;
    file.lines_read = 0;
    skip_interpreter_line(file);
    const int last_line = static_cast<int>(doc.lines.size()) - 1;
    try {
        for (;;) {
            Cell* read = read_line_datum(0);
            if (read == &nil_cell) break;
            int first = file.datum_line - 1, last = std::min(file.fetched_line - 1, last_line);
            Datum datum = copy_half(read->car_tag, read->car, 0);
            Node node = scan_datum(code, first, last);
            collect_symbols(node, doc.symbols);
            note_definition(doc, datum, node, first, last);
            if (last > first) doc.folds.push_back({first, last, false});
        }
    } catch (const LispError&) {
        // What was read so far is kept; the checker reports the file.
    } catch (const FatalStop&) {
    }
    std::fclose(stream);
    file = FileSlot{};
    return doc;
}

bool enclosing_call(const Analysis& doc, Position at, std::string& head, int& argument) {
    struct Open {
        std::string head;
        int items = 0;
        bool after_item = false;  // the last thing seen ended an item
    };
    std::vector<Open> open;
    for (int line = 0; line <= at.line && line < static_cast<int>(doc.lines.size()); line++) {
        std::string text = code_of(doc.lines[line]);
        std::size_t end = line == at.line ? std::min<std::size_t>(at.column, text.size()) : text.size();
        for (std::size_t i = 0; i < end;) {
            char c = text[i];
            if (c == ' ' || c == '\t') {
                i++;
                continue;
            }
            if (c == '(') {
                if (!open.empty()) open.back().items++;
                open.push_back({});
                i++;
                continue;
            }
            if (c == ')') {
                if (!open.empty()) open.pop_back();
                if (!open.empty()) open.back().after_item = true;
                i++;
                continue;
            }
            if (c == '\'') {
                i++;
                continue;
            }
            std::size_t start = i;
            bool string;
            i = token_end(text, i, string);
            if (!open.empty()) {
                if (open.back().items == 0) open.back().head = text.substr(start, i - start);
                open.back().items++;
                // A token the cursor is still in is the argument being typed.
                open.back().after_item = i < end || line < at.line;
            }
        }
    }
    if (open.empty()) return false;
    head = open.back().head;
    argument = open.back().items;
    if (argument > 0 && !open.back().after_item) argument--;
    return true;
}

std::string prefix_at(const Analysis& doc, Position at) {
    if (at.line < 0 || at.line >= static_cast<int>(doc.lines.size())) return "";
    const std::string& text = doc.lines[at.line];
    std::size_t end = std::min<std::size_t>(at.column, text.size()), start = end;
    while (start > 0 && !ends_token(text[start - 1]) && text[start - 1] != '\'') start--;
    return text.substr(start, end - start);
}

}  // namespace velk::lsp
