#include "ui/windowed/loaddialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "builtins/windows_paths.h"

namespace velk {

// While last_dir is empty, the pattern open_file builds has no directory part, so the dialog lists
// the current working directory.
std::string last_dir, last_file;

namespace {

// The result is never empty, because a failed getcwd gives "/"; load_ok relies on that when it
// looks at the last character.
std::string working_directory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

bool is_directory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Keeps at most `limit` characters of UTF-8 text.
void cut_to_characters(std::string& s, size_t limit) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); i++) {
        // Bytes of the form 10xxxxxx continue a character, so only first bytes are counted and a
        // cut falls between characters. With limit 1 and the bytes C3 A9 61, C3 is counted, A9 is
        // skipped, and 61 at index 2 finds the limit reached, leaving two bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars++ == limit) {
            s.resize(i);
            return;
        }
    }
}

// Lists the working directory: files matching `pattern`, then the parent
// and the other directories. Hidden entries stay out, as in a file manager.
// Answers how many files matched.
int fill_entries(LoadDialog& d, const std::string& pattern) {
    std::vector<std::string> files, dirs;
    if (DIR* dir = opendir(".")) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || name[0] == '.') continue;
            // Directories are tested before the pattern, so they are listed whatever the filter
            // is. For the rest, fnmatch comes first and spares a stat of names that do not match.
            if (is_directory(name))
                dirs.push_back(name + "/");
            else if (fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0 && is_regular_file(name))
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    d.path_field = working_directory();
    d.entries = files;
    if (d.path_field != "/") d.entries.push_back("../");
    d.entries.insert(d.entries.end(), dirs.begin(), dirs.end());
    return static_cast<int>(files.size());
}

// Lists a pattern that may carry a directory part, which becomes the
// working directory. On success `wanted` is left holding the file part;
// when the directory cannot be entered nothing changes.
bool list_pattern(LoadDialog& d, std::string& wanted, int* matched = nullptr) {
    size_t slash = wanted.rfind('/');
    if (slash != std::string::npos) {
        std::string dir = slash == 0 ? "/" : wanted.substr(0, slash);
        if (chdir(dir.c_str()) != 0) return false;
        wanted.erase(0, slash + 1);
    }
    // A text ending in a slash, such as "src/", has no file part and takes the current pattern, or
    // "*" when there is none.
    if (wanted.empty()) wanted = d.load_pattern.empty() ? "*" : d.load_pattern;
    int n = fill_entries(d, wanted);
    if (matched) *matched = n;
    return true;
}

// A name typed the Windows way: a pattern's folder part, or a whole name
// that names nothing as typed, is found as the file built-ins find it.
std::string typed_name(const std::string& text) {
    if (!windows_paths) return text;
    if (!has_wildcard(text)) return host_path(text, PathUse::READ);
    std::string form = text.find('\\') == std::string::npos ? text : windows_form(text);
    size_t slash = form.rfind('/');
    if (slash == std::string::npos || slash == 0) return form;
    return host_path(form.substr(0, slash), PathUse::READ) + form.substr(slash);
}

// Every change of name_field goes through here, which keeps ok_enabled in step with it.
void set_name_field(LoadDialog& d, const std::string& text) {
    d.name_field = text;
    cut_to_characters(d.name_field, LOAD_NAME_LIMIT);
    d.ok_enabled = !d.name_field.empty();
}

// The text an entry puts into the name: a directory followed by the pattern.
std::string entry_name(const LoadDialog& d, int entry) {
    if (entry < 0 || entry >= static_cast<int>(d.entries.size())) return std::string();
    const std::string& e = d.entries[entry];
    return e.back() == '/' ? e + d.load_pattern : e;
}

}  // namespace

void load_open(LoadDialog& d, const std::string& pattern, const std::string& default_ext) {
    // Read before list_pattern, which may already move the working directory.
    d.saved_dir = working_directory();
    d.default_ext = default_ext;
    d.chosen_dir.clear();
    std::string wanted = pattern;
    size_t slash = wanted.rfind('/');
    d.load_pattern = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    // A remembered directory that has gone: list the working directory.
    if (!list_pattern(d, wanted)) {
        // This pattern has no slash, so the second call changes no directory and cannot fail.
        wanted = d.load_pattern;
        list_pattern(d, wanted);
    }
    d.load_pattern = wanted;
    d.name_text = last_file;
    set_name_field(d, last_file);
}

void load_name_edited(LoadDialog& d, const std::string& text) { set_name_field(d, text); }

void load_select(LoadDialog& d, int entry) {
    std::string name = entry_name(d, entry);
    if (name.empty()) return;
    d.name_text = name;
    set_name_field(d, name);
}

LoadStep load_double_click(LoadDialog& d, int entry) {
    std::string name = entry_name(d, entry);
    if (name.empty()) return LoadStep::Stay;
    d.name_text = name;
    if (d.entries[entry].back() == '/') {
        if (!list_pattern(d, d.name_text)) return LoadStep::Beep;
        set_name_field(d, d.load_pattern);
        return LoadStep::Stay;
    }
    set_name_field(d, name);
    return load_ok(d);
}

LoadStep load_ok(LoadDialog& d) {
    d.name_text = d.name_field;
    cut_to_characters(d.name_text, LOAD_NAME_LIMIT - 1);
    if (d.name_text.empty()) return LoadStep::Stay;
    d.name_text = typed_name(d.name_text);
    size_t typed = d.name_text.size();
    if (d.name_text.back() == '/') d.name_text += d.load_pattern;

    if (has_wildcard(d.name_text)) {
        int matched = 0;
        if (!list_pattern(d, d.name_text, &matched)) return LoadStep::Beep;
        d.load_pattern = d.name_text;
        set_name_field(d, d.load_pattern);
        return matched > 0 ? LoadStep::Stay : LoadStep::Beep;
    }
    if (is_directory(d.name_text)) {
        if (chdir(d.name_text.c_str()) != 0) return LoadStep::Beep;
        fill_entries(d, d.load_pattern);
        set_name_field(d, d.load_pattern);
        return LoadStep::Stay;
    }

    d.name_text.resize(typed);
    if (!is_regular_file(d.name_text)) {
        d.name_text = host_path(d.name_text + d.default_ext, PathUse::READ);
        if (!is_regular_file(d.name_text)) {
            d.name_text.resize(typed);
            return LoadStep::Beep;
        }
    }
    // The file is named by its directory and its bare name, also when a
    // directory part or an absolute path was typed.
    std::string dir = working_directory();
    size_t slash = d.name_text.rfind('/');
    if (slash != std::string::npos) {
        std::string part = d.name_text.substr(0, slash + 1);
        dir = part[0] == '/' ? part : (dir == "/" ? "/" : dir + "/") + part;
        d.name_text.erase(0, slash + 1);
    }
    if (dir.back() != '/') dir += '/';
    d.chosen_dir = dir;
    if (chdir(d.saved_dir.c_str()) != 0) {
        // The directory we came from has gone; nothing better to go back to.
    }
    return LoadStep::Chosen;
}

LoadStep load_cancel(LoadDialog& d) {
    if (chdir(d.saved_dir.c_str()) != 0) {
        // As above: the directory we came from has gone.
    }
    return LoadStep::Cancelled;
}

namespace {

// The Qt view of a LoadDialog. Every user action calls one step and then
// shows the record again.
class LoadWindow : public QDialog {
public:
    LoadWindow(QWidget* owner, LoadDialog& d) : QDialog(owner), d_(d) {
        setWindowTitle("File load");
        setObjectName("LOAD");
        auto* grid = new QGridLayout(this);
        name_ = new QLineEdit(this);
        name_->setObjectName("name");
        name_->setMaxLength(LOAD_NAME_LIMIT);
        path_ = new QLineEdit(this);
        path_->setObjectName("path");
        path_->setReadOnly(true);
        list_ = new QListWidget(this);
        list_->setObjectName("list");
        cancel_ = new QPushButton("CANCEL", this);
        ok_ = new QPushButton("OK", this);
        ok_->setDefault(true);
        grid->addWidget(new QLabel("File name:", this), 0, 0);
        grid->addWidget(name_, 0, 1, 1, 2);
        grid->addWidget(new QLabel("Path:", this), 1, 0);
        grid->addWidget(path_, 1, 1, 1, 2);
        grid->addWidget(list_, 2, 0, 3, 2);
        grid->addWidget(cancel_, 2, 2);
        grid->addWidget(ok_, 3, 2);
        grid->setRowStretch(4, 1);
        resize(380, 300);

        // setText in show_state emits this signal too; showing_ keeps it from being taken for
        // typing.
        QObject::connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (showing_) return;
            load_name_edited(d_, text.toStdString());
            ok_->setEnabled(d_.ok_enabled);
        });
        // Clearing the list can report row -1. The list is not rebuilt after a selection, as that
        // would lose the current row.
        QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (showing_ || row < 0) return;
            load_select(d_, row);
            show_state(false);
        });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, this,
                         [this](QListWidgetItem* item) { finish(load_double_click(d_, list_->row(item))); });
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] { finish(load_cancel(d_)); });
        QObject::connect(ok_, &QPushButton::clicked, this, [this] { finish(load_ok(d_)); });
        show_state(true);
    }

    // The close box cancels, as a desktop user expects of a dialog.
    void reject() override { finish(load_cancel(d_)); }

protected:
    // Escape does not end the dialog: only CANCEL and OK do.
    void keyPressEvent(QKeyEvent* event) override {
        // QDialog would turn Escape into reject, which cancels here.
        if (event->key() == Qt::Key_Escape) return;
        QDialog::keyPressEvent(event);
    }

private:
    void finish(LoadStep step) {
        switch (step) {
        case LoadStep::Chosen: done(1); return;
        case LoadStep::Cancelled: done(0); return;
        case LoadStep::Beep: QApplication::beep(); break;
        case LoadStep::Stay: break;
        }
        show_state(true);
    }

    void show_state(bool with_list) {
        showing_ = true;
        if (with_list) {
            list_->clear();
            for (const std::string& e : d_.entries) list_->addItem(QString::fromStdString(e));
        }
        path_->setText(QString::fromStdString(d_.path_field));
        // Writing an equal text again would move the cursor to the end.
        if (name_->text().toStdString() != d_.name_field) name_->setText(QString::fromStdString(d_.name_field));
        ok_->setEnabled(d_.ok_enabled);
        showing_ = false;
    }

    LoadDialog& d_;
    QLineEdit* name_;
    QLineEdit* path_;
    QListWidget* list_;
    QPushButton* cancel_;
    QPushButton* ok_;
    bool showing_ = false;
};

}  // namespace

bool run_load_dialog(QWidget* owner, const std::string& pattern, const std::string& default_ext, std::string& dir,
                     std::string& name) {
    // load_open has to fill the record before the window is built, because the constructor already
    // shows it. The window keeps a reference, so the record is declared first and outlives it.
    LoadDialog d;
    load_open(d, pattern, default_ext);
    LoadWindow window(owner, d);
    window.setWindowModality(Qt::WindowModal);
    if (window.exec() != 1) return false;
    dir = d.chosen_dir;
    name = d.name_text;
    return true;
}

}  // namespace velk
