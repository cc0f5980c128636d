/*
 * Serves velk's editor features over standard input and output, one JSON-RPC message after
 * another. The main loop reads a framed message and hands it to the dispatcher, which answers from
 * a shared map of analysed documents keyed by URI. The initial workspace scan, opening, changing
 * and closing a document are what fill that map, and each replaces a whole entry rather than
 * patching it. The initialize request settles the column unit and loads the workspace, so requests
 * that depend on either must follow it.
 */
#include "ui/lsp/server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "core/console.h"
#include "core/symbols.h"
#include "session/check.h"
#include "session/registry.h"
#include "ui/lsp/document.h"
#include "ui/reference_file.h"

namespace velk::lsp {

namespace {

using nlohmann::json;

// The symbols the interpreter makes before any built-in.
const char* const PREDEFINED[] = {"nil", "t", "f", "quote", "lambda", "self", "super", "oblist"};

// The analysis is derived from text, so the two are replaced together; changing text alone would
// leave ranges pointing at the wrong bytes.
struct Document {
    bool open = false;  // else read from the workspace's folder
    std::string text;
    Analysis analysis;
};

// Keyed by URI exactly as spelled. Pointers and references into an entry stay good while other
// entries come and go, but not once that entry itself is assigned or erased.
std::map<std::string, Document> documents;
// UTF-16 is the protocol's default, so this stays false unless initialize finds utf-8 among the
// client's encodings.
bool utf8_positions = false;
bool shut_down = false;
// Filled in initialize. A name without a row here is still completed, only without call and
// description.
std::map<std::string, IndexRow> index_rows;

// --- Transport: messages framed by a Content-Length header.

bool read_message(std::string& body) {
    // -1 means that no length has been seen yet, so a blank line ahead of the headers is skipped
    // instead of ending them.
    long length = -1;
    char header[1024];
    for (;;) {
        if (!std::fgets(header, sizeof header, stdin)) return false;
        std::string line(header);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) {
            if (length >= 0) break;
            continue;
        }
        const std::string key = "content-length:";
        // Only the header's name is lowered for the comparison. The number is read from the
        // original line, and strtol skips the blank after the colon: "Content-Length: 52" gives
        // 52.
        std::string lower = line.substr(0, key.size());
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == key) length = std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    // No message this large is sent by an editor; a bad header must not
    // make the server take all memory.
    if (length > (256L << 20)) return false;
    // The string is sized first because fread writes straight into it. A short read means the
    // input ended inside a message, and false then ends the session.
    body.resize(static_cast<std::size_t>(length));
    return std::fread(body.data(), 1, body.size(), stdin) == body.size();
}

// Source text may hold bytes that are not UTF-8, and dump would throw on them by default; replace
// puts a substitute character there. The header counts the bytes of the finished text, so it can
// only be written after the dump. Without the flush a reply could sit in the buffer while the
// client waits for it.
void send(const json& message) {
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fprintf(stdout, "Content-Length: %zu\r\n\r\n", text.size());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void respond(const json& id, const json& result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

void respond_error(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Carries no id, which tells the client that no answer is expected.
void notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// --- URIs and positions.

std::string path_of(const std::string& uri) {
    // A URI of another scheme gives an empty path: initialize skips such a root, and
    // close_document finds no file to fall back on.
    if (uri.rfind("file://", 0) != 0) return "";
    std::string path;
    for (std::size_t i = 7; i < uri.size(); i++) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            path += static_cast<char>(std::strtol(uri.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// The inverse of path_of, working on bytes: a two-byte letter becomes two escapes, as "é" gives
// "%C3%A9". The bytes are unsigned because isalnum is undefined for negative values.
std::string uri_of(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

// Byte columns inside the server; the client counts UTF-16 units unless it
// agreed to UTF-8.
int to_client_column(const std::string& line, int column) {
    // Counts the units of the characters that start before the byte column. After "é", byte column
    // 2 becomes 1; after a four-byte emoji, byte column 4 becomes 2.
    if (utf8_positions) return column;
    int units = 0;
    for (int i = 0; i < column && i < static_cast<int>(line.size()); i++) {
        unsigned char c = line[i];
        // Continuation bytes belong to a character already counted at its lead byte.
        if ((c & 0xC0) == 0x80) continue;
        // A lead byte from 0xF0 up starts a four-byte character, which UTF-16 writes as a
        // surrogate pair.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The inverse of to_client_column, stopping at the line's end when units is too large. It steps
// over whole characters, so a count that falls inside a surrogate pair lands after the character:
// 1 unit into a leading emoji gives byte 4.
int from_client_column(const std::string& line, int units) {
    if (utf8_positions) return std::min<int>(units, line.size());
    int i = 0;
    while (i < static_cast<int>(line.size()) && units > 0) {
        unsigned char c = line[i];
        units -= c >= 0xF0 ? 2 : 1;
        i++;
        while (i < static_cast<int>(line.size()) && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) i++;
    }
    return i;
}

json position_json(const Analysis& doc, Position p) {
    // A line past the end of the text is treated as empty. The conditional yields a temporary
    // string, which the reference keeps alive to the end of the function.
    const std::string& line = p.line < static_cast<int>(doc.lines.size()) ? doc.lines[p.line] : std::string();
    return {{"line", p.line}, {"character", to_client_column(line, p.column)}};
}

json range_json(const Analysis& doc, Range r) {
    return {{"start", position_json(doc, r.start)}, {"end", position_json(doc, r.end)}};
}

// Missing members count as 0. A line outside the text keeps column 0, since there is no line to
// convert against.
Position position_from(const Analysis& doc, const json& p) {
    Position at{p.value("line", 0), 0};
    if (at.line >= 0 && at.line < static_cast<int>(doc.lines.size()))
        at.column = from_client_column(doc.lines[at.line], p.value("character", 0));
    return at;
}

// --- Documents.

// The definitions of a document as a text the checker reads: what other
// files define counts as defined, and costs no more than this.
std::string definitions_text(const Analysis& doc) {
    std::string text;
    // Writes one line for each definition with its body reduced to nil: add with the list "(x y)"
    // in form de becomes "(de 'add '(lambda (x y) nil))". An empty lambda list is written as "()"
    // so that the form stays readable.
    for (const Definition& def : doc.definitions)
        text += def.form == "class" ? "(class '" + def.name + " '(nil nil nil nil nil))\n"
                                    : "(" + def.form + " '" + def.name + " '(lambda " +
                                          (def.lambda_list.empty() ? "()" : def.lambda_list) + " nil))\n";
    return text;
}

// A finding's place: from its column to the end of the token there.
Range finding_range(const Analysis& doc, const Finding& f) {
    // Findings count lines and columns from 1, the ranges here from 0. A finding that gives 0 is
    // held at 0 instead of turning negative.
    int line = std::max(0, f.line - 1);
    if (line >= static_cast<int>(doc.lines.size())) return {{line, 0}, {line, 0}};
    const std::string& text = doc.lines[line];
    int start = std::min<int>(std::max(0, f.column - 1), text.size()), end = start;
    while (end < static_cast<int>(text.size()) && !std::strchr(" \t()\r", text[end])) end++;
    // On a blank or parenthesis the token is empty, so one character is marked to give the editor
    // something to show.
    if (end == start) end = std::min<int>(start + 1, text.size());
    // A mark of at most one character at the line's start is widened to the whole line. For
    // "(foo)" at column 1, start is 0 and end goes from 0 to 1 and then to 5.
    if (start == 0 && end <= 1) end = text.size();
    return {{line, start}, {line, end}};
}

void publish(const std::string& uri) {
    const Document& doc = documents[uri];
    // The reader drops what follows a NUL on its line; so does the text
    // the checker is given.
    std::string text;
    // Each line is cut at its first NUL but keeps its line feed, so the line numbers of findings
    // still match the document. With no NUL left, find gives npos, which is never below end, and
    // the line is copied whole.
    for (std::size_t at = 0; at < doc.text.size();) {
        std::size_t feed = doc.text.find('\n', at);
        std::size_t end = feed == std::string::npos ? doc.text.size() : feed;
        std::size_t nul = doc.text.find('\0', at);
        text.append(doc.text, at, (nul < end ? nul : end) - at);
        if (feed == std::string::npos) break;
        text += '\n';
        at = feed + 1;
    }
    // The published document goes in with its full text, the others only as their definitions,
    // which is enough for calls across files.
    std::vector<CheckSource> sources{{uri, text}};
    for (const auto& [other, d] : documents)
        if (other != uri && !d.analysis.definitions.empty()) sources.push_back({other, definitions_text(d.analysis)});
    json list = json::array();
    for (const Finding& f : check_sources(sources)) {
        // A finding in another source refers to the generated definitions, whose lines are not
        // those of the real file.
        if (f.file != uri) continue;
        list.push_back({{"range", range_json(doc.analysis, finding_range(doc.analysis, f))},
                        {"severity", f.error ? 1 : 2},
                        {"source", "velk"},
                        {"message", f.message}});
    }
    // Sent even when the list is empty, because that is what clears the marks of an earlier check.
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", list}});
}

// Binary mode keeps the bytes as they are on disk, line ends included. When the file can't be
// opened, text is left as it was.
bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The .vk files under the workspace's folders, so that definitions in files
// not open are found too.
void scan_folder(const std::string& root) {
    namespace fs = std::filesystem;
    // The count is of files taken into the map, not of entries visited.
    constexpr int MOST_FILES = 2000;
    constexpr std::uintmax_t LARGEST = 4u << 20;
    std::error_code ec;
    int files = 0;
    // The error_code forms keep a folder that can't be read from throwing out of initialize. The
    // step at the loop's head sets ec anew, so an error on a single entry below doesn't stop the
    // walk.
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && walk != end && files < MOST_FILES; walk.increment(ec)) {
        const fs::path& p = walk->path();
        std::string name = p.filename().string();
        if (walk->is_directory(ec)) {
            // Hidden folders, names starting with "build" and folders at depth 7 or more are not
            // entered; entries directly under root have depth 0.
            if ((!name.empty() && name[0] == '.') || name.rfind("build", 0) == 0 || walk.depth() > 6)
                walk.disable_recursion_pending();
            continue;
        }
        // On failure file_size gives the largest value of its type, so a file whose size can't be
        // read is skipped as too large.
        if (p.extension() != ".vk" || !walk->is_regular_file(ec) || walk->file_size(ec) > LARGEST) continue;
        // The path is made absolute and normalised so that one file gets one key, however root was
        // written.
        std::string uri = uri_of(fs::absolute(p, ec).lexically_normal().string()), text;
        // An entry already held is kept, so a file reached through two overlapping folders is read
        // and counted once.
        if (documents.count(uri) || !read_file(p.string(), text)) continue;
        documents[uri] = Document{false, text, analyze(text)};
        files++;
    }
}

// The end column is included, so a cursor just behind the last letter still finds the symbol. The
// result points into doc and is good only while that analysis is.
const Occurrence* symbol_at(const Analysis& doc, Position at) {
    for (const Occurrence& o : doc.symbols)
        if (o.range.start.line == at.line && o.range.start.column <= at.column && at.column <= o.range.end.column)
            return &o;
    return nullptr;
}

// Ordered by URI and then by place in the text, so the first entry is the same from call to call.
// The pointers lead into documents and must not be kept across a change to it.
std::vector<std::pair<std::string, const Definition*>> definitions_of(const std::string& name) {
    std::vector<std::pair<std::string, const Definition*>> found;
    for (const auto& [uri, d] : documents)
        for (const Definition& def : d.analysis.definitions)
            if (def.name == name) found.push_back({uri, &def});
    return found;
}

bool is_predefined(const std::string& name) {
    for (const char* p : PREDEFINED)
        if (name == p) return true;
    return false;
}

const BuiltinEntry* builtin_named(const std::string& name) {
    for (int i = 0; i < BUILTIN_COUNT; i++)
        if (name == builtin_table[i].name) return &builtin_table[i];
    return nullptr;
}

// Builds Markdown for hover. A list "(x y)" of add is shown as "(add x y)"; "()" has only its two
// parentheses and gives "(add)"; a class is shown by its bare name.
std::string definition_text(const std::string& uri, const Definition& def) {
    std::string call = def.form == "class" ? def.name : "(" + def.name;
    if (def.form != "class" && def.lambda_list.size() > 2)
        call += " " + def.lambda_list.substr(1, def.lambda_list.size() - 2);
    if (def.form != "class") call += ")";
    std::string text = "```velk\n" + call + "\n```\n";
    if (!def.comment.empty()) text += "\n" + def.comment + "\n";
    // Only the file's name is shown. Without a slash rfind gives npos, and adding 1 wraps to 0,
    // which keeps the whole path.
    std::string path = path_of(uri);
    text += "\nDefined with `" + def.form + "` in " + path.substr(path.rfind('/') + 1) + ", line " +
            std::to_string(def.whole.start.line + 1) + ".";
    return text;
}

// Parentheses only separate, so nesting is flattened: "(f (x y) z)" gives f, x, y and z.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '(' || c == ')') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// --- Requests.

json initialize(const json& params) {
    const json* encodings = nullptr;
    // Each level is tested before it is entered, because indexing a constant JSON object with an
    // absent key is undefined.
    if (params.contains("capabilities") && params["capabilities"].contains("general") &&
        params["capabilities"]["general"].contains("positionEncodings"))
        encodings = &params["capabilities"]["general"]["positionEncodings"];
    if (encodings && encodings->is_array())
        for (const json& e : *encodings)
            if (e == "utf-8") utf8_positions = true;
    std::vector<std::string> roots;
    // The single root is used only when no folder list is given, so the same tree isn't walked
    // twice.
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
        for (const json& f : params["workspaceFolders"])
            if (f.contains("uri") && f["uri"].is_string()) roots.push_back(path_of(f["uri"]));
    } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
        roots.push_back(path_of(params["rootUri"]));
    }
    for (const std::string& root : roots)
        if (!root.empty()) scan_folder(root);
    for (IndexRow& row : reference_index()) index_rows[row.name] = row;
    // A change value of 1 asks the client for the full text at each edit. The didChange branch in
    // handle depends on that, as it takes a change's text for the whole document.
    json capabilities = {
        {"positionEncoding", utf8_positions ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
        {"hoverProvider", true},
        {"completionProvider", {{"triggerCharacters", {"("}}}},
        {"signatureHelpProvider", {{"triggerCharacters", {"(", " "}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"foldingRangeProvider", true},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "velk"}, {"version", VELK_VERSION}}}};
}

// A name defined in several places shows them all, parted by a rule. The reference entry is used
// only when no document defines the name, and a null result tells the client there is nothing to
// show.
json hover(const Analysis& doc, Position at) {
    const Occurrence* o = symbol_at(doc, at);
    if (!o) return nullptr;
    std::string text;
    auto defs = definitions_of(o->name);
    for (const auto& [uri, def] : defs) text += (text.empty() ? "" : "\n---\n") + definition_text(uri, *def);
    if (text.empty() && (builtin_named(o->name) || is_predefined(o->name))) text = reference_entry(o->name);
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_json(doc, o->range)}};
}

json completion(const Analysis& doc, Position at) {
    std::string prefix = prefix_at(doc, at);
    // Typing "(app" at the start of a line puts the cursor at column 4 with prefix "app", so
    // columns 1 to 4 are replaced. Stating the range keeps the client from applying its own idea
    // of a word.
    Range replaced{{at.line, at.column - static_cast<int>(prefix.size())}, at};
    json items = json::array();
    std::set<std::string> seen;
    auto add = [&](const std::string& name, int kind, const std::string& detail, const std::string& docs) {
        // Names match with case, and an empty prefix admits every name. The first call for a name
        // wins, so the order of the loops below matters: a user's definition hides a built-in of
        // the same name.
        if (name.compare(0, prefix.size(), prefix) != 0 || !seen.insert(name).second) return;
        json item = {
            {"label", name}, {"kind", kind}, {"textEdit", {{"range", range_json(doc, replaced)}, {"newText", name}}}};
        if (!detail.empty()) item["detail"] = detail;
        if (!docs.empty()) item["documentation"] = docs;
        items.push_back(item);
    };
    for (const auto& [uri, d] : documents)
        for (const Definition& def : d.analysis.definitions)
            add(def.name, def.form == "class" ? 7 : 3, def.form + " " + def.lambda_list, def.comment);
    for (int i = 0; i < BUILTIN_COUNT; i++) {
        const BuiltinEntry& b = builtin_table[i];
        auto row = index_rows.find(b.name);
        // The protocol's completion kinds are 3 for a function, 7 for a class, 14 for a keyword
        // and 21 for a constant.
        add(b.name, b.kind == FSUBR ? 14 : 3, row == index_rows.end() ? "" : row->second.call,
            row == index_rows.end() ? "" : row->second.answers);
    }
    for (const char* p : PREDEFINED) add(p, 21, "", "");
    // Calling the list complete lets the client narrow it by itself as typing goes on.
    return {{"isIncomplete", false}, {"items", items}};
}

json signature_help(const Analysis& doc, Position at) {
    std::string head;
    int argument = 0;
    if (!enclosing_call(doc, at, head, argument) || head.empty()) return nullptr;
    std::string label, docs;
    auto defs = definitions_of(head);
    // Only the first definition is shown, unlike in hover. If that is a class, the reference index
    // is tried instead.
    if (!defs.empty() && defs[0].second->form != "class") {
        label = "(" + head +
                (defs[0].second->lambda_list.size() > 2
                     ? " " + defs[0].second->lambda_list.substr(1, defs[0].second->lambda_list.size() - 2)
                     : "") +
                ")";
        docs = defs[0].second->comment;
    } else if (auto row = index_rows.find(head); row != index_rows.end()) {
        label = row->second.call;
        docs = row->second.answers;
    } else {
        return nullptr;
    }
    json parameters = json::array();
    std::vector<std::string> w = words(label);
    // Word 0 is the head and no parameter, so counting starts at 1.
    for (std::size_t i = 1; i < w.size(); i++) parameters.push_back({{"label", w[i]}});
    // argument counts the head as 0, parameters start after it. In "(add x y)" argument 2 gives
    // index 1, and argument 3 stays at 1, the last. On the head, or with no parameters at all, the
    // result is held at 0.
    int active = std::max(0, std::min<int>(argument - 1, static_cast<int>(parameters.size()) - 1));
    json signature = {{"label", label}, {"parameters", parameters}};
    if (!docs.empty()) signature["documentation"] = docs;
    return {{"signatures", {signature}}, {"activeSignature", 0}, {"activeParameter", active}};
}

json definition(const Analysis& doc, Position at) {
    json out = json::array();
    const Occurrence* o = symbol_at(doc, at);
    if (!o) return out;
    // The range is converted with the lines of the document that holds the definition, since its
    // columns count that document's characters. The lookup adds no entry, as uri comes from the
    // map itself.
    for (const auto& [uri, def] : definitions_of(o->name))
        out.push_back({{"uri", uri}, {"range", range_json(documents[uri].analysis, def->name_range)}});
    return out;
}

// Matches by name alone across all the documents, so a parameter that shares the name is listed
// too.
json references(const Analysis& doc, Position at, bool declaration) {
    json out = json::array();
    const Occurrence* o = symbol_at(doc, at);
    if (!o) return out;
    std::string name = o->name;
    for (const auto& [uri, d] : documents) {
        for (const Occurrence& r : d.analysis.symbols) {
            if (r.name != name) continue;
            bool is_definition = false;
            // An occurrence is the definition itself when it starts exactly where a definition's
            // name does; those are left out unless the client asks for declarations.
            for (const Definition& def : d.analysis.definitions)
                is_definition = is_definition || (def.name == name && def.name_range.start.line == r.range.start.line &&
                                                  def.name_range.start.column == r.range.start.column);
            if (is_definition && !declaration) continue;
            out.push_back({{"uri", uri}, {"range", range_json(d.analysis, r.range)}});
        }
    }
    return out;
}

// Symbol kinds are numbered apart from completion kinds: here 5 is a class and 12 a function.
json document_symbols(const Analysis& doc) {
    json out = json::array();
    for (const Definition& def : doc.definitions)
        out.push_back({{"name", def.name},
                       {"detail", def.form + (def.lambda_list.empty() ? "" : " " + def.lambda_list)},
                       {"kind", def.form == "class" ? 5 : 12},
                       {"range", range_json(doc, def.whole)},
                       {"selectionRange", range_json(doc, def.name_range)}});
    return out;
}

// Folds cover whole lines, so no columns need converting.
json folding_ranges(const Analysis& doc) {
    json out = json::array();
    for (const Fold& f : doc.folds) {
        json range = {{"startLine", f.start_line}, {"endLine", f.end_line}};
        if (f.comment) range["kind"] = "comment";
        out.push_back(range);
    }
    return out;
}

// Serves both opening and changing, as either brings the full text.
void open_document(const std::string& uri, const std::string& text) {
    // A definition is known by form, name and lambda list. An edit inside a body leaves the set
    // equal and spares the other open documents a new check.
    auto names = [](const Analysis& a) {
        std::set<std::string> out;
        for (const Definition& def : a.definitions) out.insert(def.form + " " + def.name + " " + def.lambda_list);
        return out;
    };
    auto found = documents.find(uri);
    // Must be taken before the entry is replaced, or the comparison below would set the new
    // definitions against themselves.
    std::set<std::string> before = found == documents.end() ? std::set<std::string>() : names(found->second.analysis);
    documents[uri] = Document{true, text, analyze(text)};
    publish(uri);
    // What the other files may call has changed: their findings too.
    if (names(documents[uri].analysis) != before)
        for (const auto& [other, d] : documents)
            if (other != uri && d.open) publish(other);
}

// Clears the client's marks, then goes back to the text on disk so that its definitions still
// count for other files. Unsaved edits are dropped with the old entry, and a file that can't be
// read leaves the map.
void close_document(const std::string& uri) {
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    std::string text;
    if (read_file(path_of(uri), text)) {
        documents[uri] = Document{false, text, analyze(text)};
    } else {
        documents.erase(uri);
    }
}

// Answers false once the client has said exit.
bool handle(const json& message, int& status) {
    // A message without a method, such as a response from the client, needs no action.
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) return true;
    const std::string method = message["method"];
    // An id marks a request that must be answered; a notification has none and must get no reply,
    // not even an error.
    const bool request = message.contains("id");
    const json id = request ? message["id"] : json();
    const json params = message.value("params", json::object());
    try {
        if (method == "exit") {
            // The protocol asks for status 0 only when shutdown came before exit.
            status = shut_down ? 0 : 1;
            return false;
        }
        // respond returns nothing; the comma sends the answer first and then returns true to keep
        // the loop going.
        if (method == "initialize") return respond(id, initialize(params)), true;
        if (method == "shutdown") {
            shut_down = true;
            return respond(id, nullptr), true;
        }
        if (method == "textDocument/didOpen") {
            open_document(params["textDocument"]["uri"], params["textDocument"]["text"]);
            return true;
        }
        if (method == "textDocument/didChange") {
            const json& changes = params["contentChanges"];
            if (changes.is_array() && !changes.empty())
                open_document(params["textDocument"]["uri"], changes.back()["text"]);
            return true;
        }
        if (method == "textDocument/didClose") {
            close_document(params["textDocument"]["uri"]);
            return true;
        }
        // Notifications not handled above end here, before any branch that would reply.
        if (!request) return true;
        if (method.rfind("textDocument/", 0) == 0 && params.contains("textDocument")) {
            auto found = documents.find(params["textDocument"].value("uri", ""));
            // A document that is not in the map gets a null result rather than an error.
            if (found == documents.end()) return respond(id, nullptr), true;
            const Analysis& doc = found->second.analysis;
            Position at = params.contains("position") ? position_from(doc, params["position"]) : Position{};
            if (method == "textDocument/hover") return respond(id, hover(doc, at)), true;
            if (method == "textDocument/completion") return respond(id, completion(doc, at)), true;
            if (method == "textDocument/signatureHelp") return respond(id, signature_help(doc, at)), true;
            if (method == "textDocument/definition") return respond(id, definition(doc, at)), true;
            if (method == "textDocument/references") {
                bool declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
                return respond(id, references(doc, at, declaration)), true;
            }
            if (method == "textDocument/documentSymbol") return respond(id, document_symbols(doc)), true;
            if (method == "textDocument/foldingRange") return respond(id, folding_ranges(doc)), true;
        }
        // -32601 is JSON-RPC's code for an unknown method. A textDocument request of a kind not
        // listed above falls through to here too.
        respond_error(id, -32601, "velk does not serve " + method);
    } catch (const json::exception& e) {
        // -32602 stands for invalid parameters. A JSON error in a notification is swallowed, and
        // the server goes on to the next message.
        if (request) respond_error(id, -32602, std::string("bad parameters: ") + e.what());
    }
    return true;
}

}  // namespace

int run_server() {
    // Standard output carries the protocol: whatever the interpreter would
    // say while reading goes nowhere.
    set_console({[](const char*) {}, [] {}, [] { console_closed(); }});
    std::string body;
    // Stays 1 when the input ends without an exit message.
    int status = 1;
    while (read_message(body)) {
        // With false as the last argument a malformed body gives a discarded value instead of an
        // exception.
        json message = json::parse(body, nullptr, false);
        if (message.is_discarded()) {
            // The id is null because none could be read. The loop can go on, as the whole framed
            // body has been consumed and the next header follows.
            send({{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "not JSON"}}}});
            continue;
        }
        if (!handle(message, status)) return status;
    }
    return status;
}

}  // namespace velk::lsp
