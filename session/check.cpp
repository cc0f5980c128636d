/*
 * Reads program files the way load would, without running them, and reports text that load would
 * cut or skip and calls that look wrong. FileReader turns a source into Node trees and notes
 * trouble in the text itself. collect_definitions gathers the names defined in those trees into
 * one Known shared by the sources, and CodeChecker walks the trees only after the last source is
 * read, so a call may precede its definition or sit in another file. Both stages add to one
 * findings list per file, which is sorted by position before it joins the result.
 */
#include "session/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "session/registry.h"

namespace velk {

namespace {

// A datum as the reader would build it, with where each part starts.
struct Node {
    enum Kind { LIST, SYMBOL, STRING, NUMBER, QUOTE } kind;
    // A string's text has no quotes around it but keeps its backslashes; a string left open on its
    // line is a SYMBOL whose text starts with the quote. Lists and quotes leave this empty.
    std::string text;  // a token's characters
    // Line and column both count from 1, as editors do, and point at the first character of the
    // part: the parenthesis of a list, the apostrophe of a quote.
    int line = 0;
    int column = 0;
    // A QUOTE node holds exactly one item, since read_item puts the symbol nil there when no datum
    // follows the apostrophe; quoted() and form() take items[0] without a test because of that.
    std::vector<Node> items;  // a list's elements; a quote's one datum
};

// A line that load reads: cut at its first semicolon, without line ends,
// never empty (load skips those).
struct LoadLine {
    // The line's number in the source file, counted before empty lines are left out, so it can
    // differ from the index in lines_ by more than one.
    int number;
    std::string text;
};

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// The token classes of the line source: a plain token ends at a blank, a
// parenthesis or the end of the line.
inline bool ends_plain_token(char c) { return c == '\0' || blank(c) || c == '(' || c == ')'; }

// Must accept the same tokens as the tokenizer's function of this name, or a token would be a
// number here and a symbol to load. "1.5e3", "-.5" and "1e" are numbers; ".5" and "1+" are
// symbols.
bool is_number_token(const std::string& t) {
    std::size_t i = 0;
    char first = t[0];
    if (first != '+' && first != '-' && !(first >= '0' && first <= '9')) return false;
    auto digits = [&] {
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
    };
    // The first character, a sign or a digit, is already accepted, so the scan starts behind it.
    i = 1;
    digits();
    if (i < t.size() && t[i] == '.') {
        i++;
        digits();
    }
    // i is still 1 when neither a digit nor a point followed the sign. Without this test "+" would
    // pass as a number, and so would "+e5", whose exponent part runs to the end of the token.
    if ((first == '+' || first == '-') && i == 1) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        i++;
        if (i < t.size() && (t[i] == '+' || t[i] == '-' || (t[i] >= '0' && t[i] <= '9'))) {
            i++;
            digits();
        }
    }
    return i == t.size();
}

// Follows the reader's grammar over lines cut beforehand. index_ and position_ are the one cursor
// that its methods move: read_item and read_rest call each other for nested lists and step to
// further lines through next_line.
class FileReader {
public:
    FileReader(const CheckSource& source, std::vector<Finding>& findings) : source_(source), findings_(findings) {
        split_lines();
    }

    // The data load reads, in order; traps of the text itself reported.
    std::vector<Node> read_all() {
        std::vector<Node> data;
        // read_item moves index_ on when a datum spans lines, so the increment here goes to the
        // line after the datum's last one. What is left on that last line is skipped, as load
        // skips it.
        for (index_ = 0; index_ < lines_.size(); index_++) {
            position_ = 0;
            skip_blanks();
            const LoadLine& line = lines_[index_];
            if (peek() == '\0') {
                // The reader finds no datum here, and load ends.
                if (index_ + 1 < lines_.size() && data_after(index_ + 1))
                    warn(line.number, 1,
                         "load stops at this line of blanks (or indented comment): the lines after it are never read");
                // The check goes on with the following lines although load would stop, so one run
                // reports what is wrong further down too.
                continue;
            }
            if (peek() == ')') {
                error(line.number, column(), "a ')' that closes no list: load stops here");
                continue;
            }
            // Cleared for the datum about to be read; next_line sets it when an open list runs out
            // of lines.
            unclosed_ = false;
            std::optional<Node> datum;
            try {
                datum = read_item(0);
            } catch (const TooDeep&) {
                // Unwinding destroys the Nesting objects that were completed, but the one whose
                // constructor threw has no destructor run, so its increment would stay in the
                // count.
                nesting_ = 0;
                // Reported at the line where the datum began; by now index_ may stand many lines
                // further down, where the limit was passed.
                error(line.number, 1,
                      "lists nested more than " + std::to_string(MAX_DEPTH) +
                          " deep: the rest of the file is not checked");
                break;
            }
            if (!datum) continue;
            if (unclosed_) {
                error(datum->line, datum->column, "this list is not closed before the end of the file");
                // The unclosed list is kept, so its forms are still checked and its definitions
                // still count. Leaving the loop loses nothing: the file had no further line to
                // give.
                data.push_back(std::move(*datum));
                break;
            }
            skip_blanks();
            if (peek() == ')') {
                error(lines_[index_].number, column(), "a ')' that closes no list");
            } else if (peek() != '\0') {
                warn(lines_[index_].number, column(),
                     "text after the datum on this line is never read: load takes one datum a line");
            }
            data.push_back(std::move(*datum));
        }
        return data;
    }

private:
    // Does to the text what load's line fetch does, in the same order: NUL, final Ctrl-Z,
    // semicolon, line ends. Lines left with only blanks stay in lines_, because they matter to
    // read_all.
    void split_lines() {
        std::istringstream in(source_.text);
        std::string raw;
        int number = 0;
        while (std::getline(in, raw)) {
            // Counted for each raw line, before one can be skipped, so that findings name the line
            // as it stands in the file.
            number++;
            // A first line starting with #! names the program to run the file with.
            if (number == 1 && raw.compare(0, 2, "#!") == 0) continue;
            // The reader drops what follows a NUL byte on a line.
            if (std::size_t nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
            // eof is set here only when the last line has no line feed after it, so a Ctrl-Z
            // elsewhere in the text stays part of its line.
            if (in.eof() && !raw.empty() && raw.back() == '\x1A') raw.pop_back();
            // Has to see the line before the cut below, which removes the semicolon it looks for.
            note_semicolon_in_string(raw, number);
            // The cut pays no heed to quotes, as load's does not: (print "a;b") becomes (print "a
            // and the list stays open into the next line.
            std::size_t n = raw.find(';');
            if (n == std::string::npos) n = raw.size();
            while (n > 0 && (raw[n - 1] == '\r' || raw[n - 1] == '\n')) n--;
            if (n > 0) lines_.push_back({number, raw.substr(0, n)});
        }
    }

    // Strings never span lines, so each line starts outside one.
    void note_semicolon_in_string(const std::string& raw, int number) {
        // Walks the raw line token by token, just closely enough to know whether the first
        // semicolon lies inside a string. One outside a string starts a comment and ends the walk
        // without a finding.
        std::size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            if (c == ';') return;
            if (blank(c) || c == '(' || c == ')' || c == '\'') {
                i++;
                continue;
            }
            if (c != '"') {
                // A double quote in the middle of a plain token is an ordinary character, so a"b;c
                // holds no string and its semicolon is a plain comment start.
                while (i < raw.size() && !ends_plain_token(raw[i])) {
                    if (raw[i] == ';') return;
                    i++;
                }
                continue;
            }
            for (i++; i < raw.size(); i++) {
                if (raw[i] == ';') {
                    warn(number, static_cast<int>(i) + 1,
                         "a ';' inside a string: load cuts the line here, and the string with it");
                    return;
                }
                // A quote after a backslash does not close the string. At the first character i -
                // 1 is the opening quote itself, so the empty string "" closes properly.
                if (raw[i] == '"' && raw[i - 1] != '\\') break;
            }
            i++;
        }
    }

    // Lines of blanks do not count, so the warning about load stopping early appears only when
    // something is really lost.
    bool data_after(std::size_t from) const {
        for (std::size_t i = from; i < lines_.size(); i++)
            for (char c : lines_[i].text)
                if (!blank(c)) return true;
        return false;
    }

    // '\0' stands for the end of the line. It can't be a character of the text, because
    // split_lines cut the line at its first NUL.
    char peek() const {
        const std::string& t = lines_[index_].text;
        return position_ < t.size() ? t[position_] : '\0';
    }
    char peek_second() const {
        const std::string& t = lines_[index_].text;
        return position_ + 1 < t.size() ? t[position_ + 1] : '\0';
    }
    int column() const { return static_cast<int>(position_) + 1; }
    void skip_blanks() {
        while (blank(peek())) position_++;
    }
    // The next line of the datum; false at the end of the file.
    bool next_line() {
        // index_ stays on the last line when there is no next one, so findings and at_here still
        // have a valid line to refer to.
        if (index_ + 1 >= lines_.size()) {
            unclosed_ = true;
            return false;
        }
        index_++;
        position_ = 0;
        return true;
    }

    // Call it before moving position_ past the opening character, as the position is taken from
    // the cursor.
    Node at_here(Node::Kind kind) const { return Node{kind, "", lines_[index_].number, column(), {}}; }

    // The walks over a datum recurse once a level, so the depth is bounded.
    struct TooDeep {};
    // Holds for the later walks too: collect_definitions, form and data go down the same trees and
    // have no limit of their own.
    static constexpr int MAX_DEPTH = 2000;

    // Counts the nested reads (lists, quotes, dotted tails) under way.
    struct Nesting {
        explicit Nesting(int& n) : n_(n) {
            if (++n_ > MAX_DEPTH) throw TooDeep{};
        }
        ~Nesting() { n_--; }
        int& n_;
    };

    // One datum from the cursor, or nullopt at a ')' or the end of the text. depth is the number
    // of open lists: at 0 the end of the line ends the datum, above 0 the next line continues it.
    // The ')' is left for the caller to take.
    std::optional<Node> read_item(int depth) {
        Nesting nest(nesting_);
        for (;;) {
            char c = peek();
            if (c == '\0') {
                if (depth > 0 && next_line()) continue;
                return std::nullopt;
            }
            if (blank(c)) {
                position_++;
                continue;
            }
            if (c == '(') {
                Node list = at_here(Node::LIST);
                position_++;
                // No first element means an empty list or the end of the file. For () the cursor
                // is still on the ')', which is taken here because read_rest, which takes it for
                // other lists, is not called.
                std::optional<Node> first = read_item(depth + 1);
                if (!first) {
                    if (peek() == ')') position_++;
                    return list;
                }
                list.items.push_back(std::move(*first));
                read_rest(depth + 1, list);
                return list;
            }
            if (c == ')') return std::nullopt;
            if (c == '\'') {
                Node quote = at_here(Node::QUOTE);
                position_++;
                // Same depth, as an apostrophe opens no list: inside a list the quoted datum may
                // stand on the next line, outside one it may not. In (a ') the quote gets nil and
                // the ')' still closes the list.
                std::optional<Node> datum = read_item(depth);
                quote.items.push_back(datum ? std::move(*datum)
                                            : Node{Node::SYMBOL, "nil", quote.line, quote.column, {}});
                return quote;
            }
            return token();
        }
    }

    // Adds elements until the list's ')' or the end of the file, and takes the ')' itself.
    void read_rest(int depth, Node& list) {
        for (;;) {
            char c = peek();
            if (c == '\0') {
                if (next_line()) continue;
                return;
            }
            if (blank(c)) {
                position_++;
                continue;
            }
            if (c == ')') {
                position_++;
                return;
            }
            if (c == '.' && ends_plain_token(peek_second())) {
                // A dotted tail: kept as the last element, which the checks
                // never take for an argument.
                position_++;
                Node tail = at_here(Node::LIST);
                // A tail can hold another point, and that path calls read_rest again without going
                // through read_item, so the level has to be counted here.
                Nesting nest(nesting_);
                // The tail is read up to and including the ')' of the list it belongs to, so the
                // outer call returns straight after. Only its first datum is kept, as in the
                // reader: (a . b c) gives the items a and b.
                read_rest(depth, tail);
                if (!tail.items.empty()) list.items.push_back(std::move(tail.items[0]));
                return;
            }
            std::optional<Node> element = read_item(depth);
            if (element) list.items.push_back(std::move(*element));
        }
    }

    // Expects the cursor on a character that starts a token, which read_item makes sure of, and
    // leaves it just behind the token.
    Node token() {
        Node node = at_here(Node::SYMBOL);
        const std::string& t = lines_[index_].text;
        std::size_t start = position_;
        if (t[start] == '"') {
            std::size_t i = start + 1;
            while (i < t.size() && !(t[i] == '"' && t[i - 1] != '\\')) i++;
            if (i < t.size()) {
                node.kind = Node::STRING;
                node.text = t.substr(start + 1, i - start - 1);
                position_ = i + 1;
                return node;
            }
            // A shorter text means that the line was cut, so the missing quote may be behind the
            // cut; the warning is kept for lines that are whole.
            if (t.size() == source_line_length(lines_[index_].number))
                warn(node.line, node.column, "a string not closed on its line reads as a symbol");
            node.text = t.substr(start);
            position_ = t.size();
            return node;
        }
        while (!ends_plain_token(peek())) position_++;
        // An apostrophe does not end a plain token, so a'b is one symbol.
        node.text = t.substr(start, position_ - start);
        if (is_number_token(node.text)) node.kind = Node::NUMBER;
        return node;
    }

    // The length of a load line's source line without its line end, to
    // tell a line cut at a semicolon (reported already) from a whole one.
    std::size_t source_line_length(int number) const {
        std::size_t begin = 0;
        // Each step moves past one line feed: for number 3 two steps put begin at the start of the
        // third line. The numbers come from split_lines, so the line exists.
        for (int n = 1; n < number; n++) begin = source_.text.find('\n', begin) + 1;
        std::size_t end = source_.text.find('\n', begin);
        std::string line = source_.text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        return line.size();
    }

    void warn(int line, int column, std::string message) {
        findings_.push_back({source_.name, line, column, false, std::move(message)});
    }
    void error(int line, int column, std::string message) {
        findings_.push_back({source_.name, line, column, true, std::move(message)});
    }

    // Both belong to the caller and must outlive the reader, which keeps references only.
    const CheckSource& source_;
    std::vector<Finding>& findings_;
    std::vector<LoadLine> lines_;
    std::size_t index_ = 0;
    std::size_t position_ = 0;
    bool unclosed_ = false;
    int nesting_ = 0;
};

using Arity = BuiltinArity;

// clang-format off
constexpr Arity ARITIES[] = {
    {"car", 1, 1}, {"cdr", 1, 1}, {"caar", 1, 1}, {"cadr", 1, 1}, {"cdar", 1, 1}, {"cddr", 1, 1},
    {"caaar", 1, 1}, {"caadr", 1, 1}, {"cadar", 1, 1}, {"caddr", 1, 1}, {"cdaar", 1, 1}, {"cdadr", 1, 1},
    {"cddar", 1, 1}, {"cdddr", 1, 1}, {"caaaar", 1, 1}, {"caaadr", 1, 1}, {"caadar", 1, 1}, {"caaddr", 1, 1},
    {"cadaar", 1, 1}, {"cadadr", 1, 1}, {"caddar", 1, 1}, {"cadddr", 1, 1}, {"cdaaar", 1, 1}, {"cdaadr", 1, 1},
    {"cdadar", 1, 1}, {"cdaddr", 1, 1}, {"cddaar", 1, 1}, {"cddadr", 1, 1}, {"cdddar", 1, 1}, {"cddddr", 1, 1},
    {"first", 1, 1}, {"second", 1, 1}, {"third", 1, 1}, {"fourth", 1, 1}, {"fifth", 1, 1}, {"sixth", 1, 1},
    {"seventh", 1, 1}, {"eighth", 1, 1}, {"ninth", 1, 1}, {"tenth", 1, 1},
    {"nth", 2, 2}, {"nthcdr", 2, 2}, {"cons", 2, 2}, {"reverse", 1, 1}, {"rplaca", 2, -1}, {"rplacd", 2, -1},
    {"delete", 2, -1}, {"subst", 3, -1}, {"evlis", 1, 1}, {"mapc", 2, 2}, {"mapcar", 2, 2}, {"mapcan", 2, 2},
    {"eq", 2, 2}, {"equal", 2, 2}, {"apply", 1, -1}, {"make-array", 1, -1}, {"vector", 1, -1}, {"dir", 1, 1},
    {"cd", 1, 1}, {"gr_close", 1, -1}, {"de", 2, 2}, {"df", 2, 2}, {"dm", 2, 2}, {"set", 2, 2}, {"setq", 2, 2},
    {"setf", 2, 2}, {"putprop", 3, 3}, {"get", 2, 2}, {"getex", 1, 1}, {"getfex", 1, 1}, {"getm", 1, 1},
    {"class", 2, 2}, {"instance", 2, 2}, {"add_cmethod", 2, 2}, {"add_imethod", 2, 2}, {"if", 2, -1},
    {"catch", 2, -1},
};
// clang-format on

const Arity* arity_of(const std::string& name) {
    // Null means that the table gives no count for the name, and form then checks none. A most of
    // -1 sets no upper limit: "if" with 2 and -1 takes two arguments or more.
    for (const Arity& a : ARITIES)
        if (name == a.name) return &a;
    return nullptr;
}

// The symbols set up before any program: the built-ins and the constants.
struct Known {
    // Shared by the checks of the sources and filled in two steps: the constructor enters the
    // built-ins, then collect_definitions adds what the files define.
    std::set<std::string> builtins;
    std::set<std::string> special;               // built-ins that take their argument forms unevaluated
    std::map<std::string, std::string> defined;  // name -> "de", "df", "dm", "class", "instance"

    Known() {
        for (int i = 0; i < BUILTIN_COUNT; i++) {
            builtins.insert(builtin_table[i].name);
            if (builtin_table[i].kind == FSUBR) special.insert(builtin_table[i].name);
        }
        // Entered by hand, so that quote counts as callable and as taking its argument unevaluated
        // without relying on the table.
        builtins.insert("quote");
        special.insert("quote");
    }
    bool callable(const std::string& name) const { return builtins.count(name) || defined.count(name); }
};

bool is_symbol(const Node& n, const char* name) { return n.kind == Node::SYMBOL && n.text == name; }
bool is_lambda(const Node& n) { return n.kind == Node::LIST && !n.items.empty() && is_symbol(n.items[0], "lambda"); }
// Sees the apostrophe form only; (quote x) is a LIST node whose first item is the symbol quote.
const Node* quoted(const Node& n) { return n.kind == Node::QUOTE ? &n.items[0] : nullptr; }
// A literal key: a number, a string, or a quoted atom.
bool is_atom_literal(const Node& n) {
    if (n.kind == Node::NUMBER || n.kind == Node::STRING) return true;
    const Node* q = quoted(n);
    return q && q->kind != Node::LIST;
}
bool is_quoted_list(const Node& n) {
    const Node* q = quoted(n);
    // An empty quoted list does not count, since '() is as likely to be nil in a key's place as a
    // list.
    return q && q->kind == Node::LIST && !q->items.empty();
}

// Definitions anywhere in the data: (de 'name ...) and its kin, quoted or not.
void collect_definitions(const Node& n, Known& known) {
    if (n.kind != Node::LIST && n.kind != Node::QUOTE) return;
    if (n.kind == Node::LIST && n.items.size() >= 2 && n.items[0].kind == Node::SYMBOL) {
        const std::string& head = n.items[0].text;
        // instance has the new name as its second argument, the others as their first: (de 'f ...)
        // defines f, (instance 'a 'b) defines b.
        std::size_t at = head == "instance" ? 2 : 1;
        if ((head == "de" || head == "df" || head == "dm" || head == "class" || head == "instance") &&
            at < n.items.size()) {
            // A name computed while the program runs can't be known here and is passed over.
            // emplace keeps the first entry, so a name defined twice keeps the kind of its first
            // definition.
            if (const Node* name = quoted(n.items[at]); name && name->kind == Node::SYMBOL)
                known.defined.emplace(name->text, head);
        }
    }
    // Goes into the parts of definitions as well, so one made inside a function body or in quoted
    // data counts for the files as a whole.
    for (const Node& item : n.items) collect_definitions(item, known);
}

// Walks a tree by what the program would do with it: form for parts that are evaluated, data for
// quoted parts, lambda for function bodies. It changes nothing in the trees or in known_.
class CodeChecker {
public:
    CodeChecker(const std::string& file, const Known& known, std::vector<Finding>& findings)
        : file_(file), known_(known), findings_(findings) {}

    void form(const Node& n) {
        if (n.kind == Node::QUOTE) {
            // Quoted data is not evaluated, so its lists are not calls; it is searched for lambda
            // expressions alone.
            data(n.items[0], false);
            return;
        }
        if (n.kind != Node::LIST || n.items.empty()) return;
        const Node& head = n.items[0];
        // A lambda expression called on the spot, ((lambda (x) ...) arg): its body and the
        // arguments are both code.
        if (is_lambda(head)) {
            lambda(head);
            forms(n, 1);
            return;
        }
        // With a computed head the function is unknown, and so is whether the arguments are
        // evaluated; nothing below is checked.
        if (head.kind != Node::SYMBOL) return;
        const std::string& name = head.text;
        int count = static_cast<int>(n.items.size()) - 1;
        // A definition in the files checked may take other arguments than the built-in of the same
        // name, so it switches the count off. For (car a b) count is 2 and most is 1, which is
        // reported.
        if (const Arity* a = arity_of(name); a && known_.builtins.count(name) && !known_.defined.count(name)) {
            if (count < a->least || (a->most >= 0 && count > a->most))
                warn(head, name + " takes " + expected(*a) + ", not " + std::to_string(count) +
                               " (error 1: \"Argment number is wrong !\")");
        }
        if (name == "quote") {
            if (count >= 1) data(n.items[1], false);
            return;
        }
        if (code_arguments(name)) {
            // Quoted lambda expressions here are definitions or methods.
            for (std::size_t i = 1; i < n.items.size(); i++) {
                if (const Node* q = quoted(n.items[i])) {
                    // true makes the bodies of lambda expressions found in the quoted part count
                    // as code, with undefined names reported.
                    data(*q, true);
                } else {
                    form(n.items[i]);
                }
            }
            if (!known_.builtins.count(name)) undefined(head);
            // The first argument, when a quoted symbol, has to be known: a function for mapcar and
            // its like, a class for add_cmethod and its like. de, df and dm are left out, as the
            // name there is the one being defined.
            if (const Node* f =
                    count >= 1 && name != "de" && name != "df" && name != "dm" ? quoted(n.items[1]) : nullptr;
                f && f->kind == Node::SYMBOL && !known_.callable(f->text))
                undefined(*f);
            return;
        }
        if (name == "cond") {
            for (std::size_t i = 1; i < n.items.size(); i++) {
                const Node& clause = n.items[i];
                if (clause.kind != Node::LIST) continue;
                // Items 0 and 1 are the test and its form. (cond (x a b c)) has a clause of four
                // items, so the finding is put at b and counts two.
                if (clause.items.size() > 2)
                    never_run(clause.items[2], clause.items.size() - 2, "a cond clause runs only its first form");
                forms(clause, 0);
            }
            return;
        }
        if (name == "if") {
            if (n.items.size() > 4) never_run(n.items[4], n.items.size() - 4, "if runs only its then or else form");
            // Up to but not including item 4: the test, the then form and the else form.
            forms(n, 1, 4);
            return;
        }
        if (name == "catch") {
            if (n.items.size() > 3) never_run(n.items[3], n.items.size() - 3, "catch runs only its first form");
            // Item 1 is the tag and is not checked as a form; item 2 is the one form that runs.
            forms(n, 2, 3);
            return;
        }
        if (name == "throw") {
            forms(n, 2);
            return;
        }
        if (name == "go") return;
        if (name == "prog" || name == "loop") {
            // Item 1 is passed over: the (x y) of (prog (x y) ...) would otherwise be taken for a
            // call of x. Labels need no such care, as form ignores plain symbols.
            forms(n, 2);
            return;
        }
        if (name == "switch") {
            // The value switched on is a form, while the first item of a clause is its key and is
            // left alone.
            if (count >= 1) form(n.items[1]);
            for (std::size_t i = 2; i < n.items.size(); i++)
                if (n.items[i].kind == Node::LIST) forms(n.items[i], 1);
            return;
        }
        if (name == "setq" || name == "setf") {
            if (count >= 1) assignment(name, n.items[1]);
            // setq's target is a name and not evaluated. setf's may be a list such as (car x),
            // which is checked as a form; a plain symbol there passes through form without effect.
            forms(n, name == "setq" ? 2 : 1);
            return;
        }
        if (name == "assoc" && count == 2 && (is_atom_literal(n.items[1]) || is_quoted_list(n.items[2])))
            warn(n.items[1], "assoc takes the list first: (assoc alist key)");
        if (name == "nthcdr" && count == 2 && n.items[1].kind == Node::NUMBER &&
            std::atof(n.items[1].text.c_str()) == 0)
            warn(n.items[1], "(nthcdr 0 list) is (cdr list): nthcdr goes one step further than nth");
        if (name == "nthcdr" || name == "nth") {
            if (count == 2 && is_quoted_list(n.items[1]) && n.items[2].kind == Node::NUMBER)
                warn(n.items[1], name + " takes the number first: (" + name + " n list)");
        }
        // The hints above do not return, so the arguments of those calls are still checked below.
        // An undefined name is reported and its arguments are walked too, because they may hold
        // trouble of their own.
        auto defined = known_.defined.find(name);
        if (defined == known_.defined.end() && !known_.builtins.count(name)) {
            undefined(head);
        } else if (defined != known_.defined.end() && (defined->second == "df" || defined->second == "dm")) {
            return;  // its argument forms are its own business
        } else if (known_.special.count(name) && name != "and" && name != "or") {
            return;
        }
        forms(n, 1);
    }

private:
    // The built-ins whose quoted arguments are code: a definition, a
    // method list, a function to apply.
    static bool code_arguments(const std::string& name) {
        // The set is built on the first call and kept, as this is asked for nearly every call
        // form.
        static const std::set<std::string> names = {"de",          "df",   "dm",     "class",  "add_cmethod",
                                                    "add_imethod", "mapc", "mapcar", "mapcan", "apply"};
        return names.count(name) != 0;
    }

    // A lambda expression in quoted data is checked for the forms it never
    // runs; its body is taken for code only where the data is (a
    // definition, a method); elsewhere it may be data for a program.
    void data(const Node& n, bool code) {
        if (is_lambda(n)) {
            lambda(n, code);
            return;
        }
        // Atoms have no items, which ends the recursion. It also stops at a lambda expression,
        // whose body lambda() deals with.
        for (const Node& item : n.items) data(item, code);
    }

    void lambda(const Node& n, bool code = true) {
        // Items 0 to 2 are the word lambda, the parameters and the body, so item 3 is the first
        // form that never runs.
        if (n.items.size() > 3)
            never_run(n.items[3], n.items.size() - 3,
                      "a lambda expression runs only its first body form (write the steps in a prog)");
        if (n.items.size() <= 2) return;
        bool was = quiet_;
        // Once quiet, nested expressions stay quiet even where code is true, and the old state
        // returns afterwards. In the data '((lambda (x) (f x) (g x))) the unused (g x) is
        // reported, but an unknown f is not.
        quiet_ = quiet_ || !code;
        form(n.items[2]);
        quiet_ = was;
    }

    // from is included and to is not; the default for to runs to the end of the list.
    void forms(const Node& n, std::size_t from, std::size_t to = SIZE_MAX) {
        for (std::size_t i = from; i < n.items.size() && i < to; i++) form(n.items[i]);
    }

    void assignment(const std::string& how, const Node& target) {
        // A list as the target names a place, not a variable, so there is no name to judge.
        if (target.kind != Node::SYMBOL) return;
        const std::string& s = target.text;
        if (s == "t" || s == "nil" || s == "f" || s == "lambda" || s == "oblist")
            warn(target, how + " of the constant " + s + " (error 2: \"Argment type is wrong !\")");
        else if (known_.builtins.count(s))
            warn(target, how + " of " + s + ", a built-in's name: it sets a variable, the built-in stays as it was");
    }

    static std::string expected(const Arity& a) {
        auto arguments = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
        if (a.most < 0) return "at least " + arguments(a.least);
        if (a.least == a.most) return arguments(a.least);
        return arguments(a.least).substr(0, 1) + " to " + arguments(a.most);
    }

    bool quiet_ = false;  // inside data that may not be code: the structure's traps only

    void never_run(const Node& first, std::size_t count, const std::string& why) {
        // One finding stands for the whole run of unused forms, placed at the first of them.
        warn(first, why + ": " +
                        (count == 1 ? "this form never runs" : "these " + std::to_string(count) + " forms never run"));
    }
    void undefined(const Node& name) {
        // The one check that quiet_ silences; argument counts and forms that never run are still
        // reported in such data.
        if (quiet_) return;
        warn(name, name.text + " is defined nowhere in the files checked nor built in (error 11: \"Not function !\")");
    }
    void warn(const Node& at, std::string message) {
        findings_.push_back({file_, at.line, at.column, false, std::move(message)});
    }

    // References to the caller's objects, which must outlive the checker.
    const std::string& file_;
    const Known& known_;
    std::vector<Finding>& findings_;
};

// A directory opens but is no text; errno says why a file is not read.
bool read_whole_file(const std::string& name, std::string& text) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(f);
        // Set after fclose, which may itself change errno; the caller prints its text.
        errno = EISDIR;
        return false;
    }
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    // fread answers 0 both at the end and on an error, and ferror tells them apart. It has to be
    // asked before the stream is closed. On failure text may hold the part read so far.
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) errno = EIO;
    return !failed;
}

}  // namespace

std::vector<Finding> check_sources(const std::vector<CheckSource>& sources) {
    // One list per source, sized in advance, so that what was found while reading is kept until
    // the source's code is checked in the second loop.
    std::vector<std::vector<Finding>> text_findings(sources.size());
    std::vector<std::vector<Node>> data(sources.size());
    Known known;
    for (std::size_t i = 0; i < sources.size(); i++) {
        data[i] = FileReader(sources[i], text_findings[i]).read_all();
        for (const Node& datum : data[i]) collect_definitions(datum, known);
    }
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < sources.size(); i++) {
        std::vector<Finding> file_findings = std::move(text_findings[i]);
        CodeChecker checker(sources[i].name, known, file_findings);
        for (const Node& datum : data[i]) checker.form(datum);
        // The reading stage and the code checks have both added to this list, so it is not in
        // order of position. A stable sort keeps findings at the same spot in the order they were
        // made.
        std::stable_sort(file_findings.begin(), file_findings.end(), [](const Finding& a, const Finding& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        // Sorting was done within the file, so the result keeps the files in the order they were
        // given.
        findings.insert(findings.end(), file_findings.begin(), file_findings.end());
    }
    return findings;
}

std::string format_finding(const Finding& f) {
    // Gives name:line:column: warning: message, the layout of compiler messages, which many
    // editors can follow to the spot.
    return f.file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) +
           (f.error ? ": error: " : ": warning: ") + f.message;
}

// The span refers to the constant table itself, so it stays valid for the whole run of the
// program.
std::span<const BuiltinArity> builtin_arities() { return ARITIES; }

// Answers 0 only when the files could all be read and nothing was found; a warning alone gives 1.
// Findings go to standard output and unreadable files to standard error.
int check_files(const std::vector<std::string>& names) {
    std::vector<CheckSource> sources;
    bool unreadable = false;
    for (const std::string& name : names) {
        std::string text;
        if (!read_whole_file(name, text)) {
            std::fprintf(stderr, "velk: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            unreadable = true;
            // The other files are still checked, but without this one's definitions, so calls of
            // functions it defines can show up as undefined.
            continue;
        }
        sources.push_back({name, std::move(text)});
    }
    std::vector<Finding> findings = check_sources(sources);
    for (const Finding& f : findings) std::printf("%s\n", format_finding(f).c_str());
    return findings.empty() && !unreadable ? 0 : 1;
}

}  // namespace velk
