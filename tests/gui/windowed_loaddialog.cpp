// The load dialog's steps on a scratch directory tree, and the dialog
// itself driven by keystrokes and clicks.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <climits>
#include <string>
#include <vector>

#include "ui/windowed/loaddialog.h"

using namespace velk;

namespace {

// Tests the load dialog at two levels. Most cases call the step functions on a plain LoadDialog
// and compare its fields, while the last two run run_load_dialog with real widgets, driven from a
// zero-delay timer. One scratch tree is built once and shared; before each case the process
// returns to its root and the remembered directory and file are cleared, so cases do not depend on
// their order. Entering a directory moves the process's working directory, so each step case ends
// in a cancel or a choice, and many then compare cwd() with start_dir.
std::string cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer);
}

// Leaves an empty file behind, truncating one that exists. QVERIFY returns from this function
// alone, so a failure is recorded but the caller's loop goes on to the next name.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Linear search for the exact text, including the slash that ends a directory's entry. With the
// entries TEST.vk, b.vk, ../, Sub/, empty/ the name "Sub/" gives 3 and "Sub" gives -1. Cases use
// the -1 to prove that a name is not listed.
int entry_index(const LoadDialog& d, const std::string& name) {
    for (size_t i = 0; i < d.entries.size(); i++)
        if (d.entries[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Qt Test finds the private slots by name: initTestCase runs once, init before each case and each
// data row, and a slot ending in _data supplies the rows of the slot it is named after.
class WindowedLoadDialog : public QObject {
    Q_OBJECT

    QTemporaryDir tree;
    // Has no trailing slash, so cases append "/Sub" or "/" themselves.
    std::string root;
    // The directory that both cancelling and choosing must restore; init takes it again for each
    // case.
    std::string start_dir;

private slots:
    // root: TEST.vk, b.vk, notes.txt, .hidden.vk, Sub/ (x.TXT, y.txt, z.vk), empty/
    void initTestCase() {
        QVERIFY(tree.isValid());
        // getcwd reports a path with symbolic links resolved. The temporary directory may be
        // reached through one, so it is resolved here, or the comparisons with path_field and
        // cwd() would fail.
        root = QDir(tree.path()).canonicalPath().toStdString();
        QDir d(tree.path());
        QVERIFY(d.mkdir("Sub"));
        QVERIFY(d.mkdir("empty"));
        // Opening a file does not create its directory, so Sub has to exist by now.
        for (const char* f : {"TEST.vk", "b.vk", "notes.txt", ".hidden.vk", "Sub/x.TXT", "Sub/y.txt", "Sub/z.vk"})
            touch(tree.path() + "/" + f);
    }

    void init() {
        // A bare "*.vk" carries no directory, so its listing depends on where the process stands.
        QVERIFY(chdir(root.c_str()) == 0);
        start_dir = cwd();
        // These globals outlive a dialog. A last_file left by another case would fill the name and
        // enable OK, which the listing case expects to be off.
        last_dir.clear();
        last_file.clear();
    }

    void lists_matching_files_then_directories() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        // The order is checked too: files first, then directories with the parent leading.
        // notes.txt fails the pattern, and .hidden.vk is left out although its ending fits.
        std::vector<std::string> expected = {"TEST.vk", "b.vk", "../", "Sub/", "empty/"};
        QCOMPARE(d.entries, expected);
        QCOMPARE(d.path_field, root);
        QCOMPARE(d.load_pattern, std::string("*.vk"));
        QVERIFY(!d.ok_enabled);
        load_cancel(d);
    }

    void pattern_with_a_directory_part_enters_it() {
        LoadDialog d;
        load_open(d, root + "/Sub/*.vk", ".vk");
        QCOMPARE(d.path_field, root + "/Sub");
        QCOMPARE(d.load_pattern, std::string("*.vk"));
        // Matching files come before directories, so index 0 is the file and not "../".
        QCOMPARE(d.entries[0], std::string("z.vk"));
        QCOMPARE(load_cancel(d), LoadStep::Cancelled);
        QCOMPARE(cwd(), start_dir);
    }

    void vanished_directory_lists_the_working_one() {
        LoadDialog d;
        // The missing directory part is dropped and the listing falls back to root, but the
        // pattern after it is kept.
        load_open(d, root + "/gone/*.vk", ".vk");
        QCOMPARE(d.path_field, root);
        QCOMPARE(d.load_pattern, std::string("*.vk"));
        load_cancel(d);
    }

    void ok_enabled_only_with_a_name() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        load_name_edited(d, "b");
        QVERIFY(d.ok_enabled);
        load_name_edited(d, "");
        QVERIFY(!d.ok_enabled);
        // An empty name is not an error: the step answers Stay, not Beep, in line with the
        // disabled OK.
        QCOMPARE(load_ok(d), LoadStep::Stay);
        load_cancel(d);
    }

    void typed_directory_lists_it() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        // The name is a directory, so OK enters it rather than choosing a file. The name field
        // then goes back to the pattern, ready for the next step.
        load_name_edited(d, "Sub");
        QCOMPARE(load_ok(d), LoadStep::Stay);
        QCOMPARE(d.path_field, root + "/Sub");
        QCOMPARE(d.name_field, std::string("*.vk"));
        QCOMPARE(entry_index(d, "z.vk"), 0);
        load_cancel(d);
        QCOMPARE(cwd(), start_dir);
    }

    // Names keep their case: *.TXT lists x.TXT, not y.txt.
    void typed_pattern_becomes_the_pattern() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        // A wildcard in the last part makes it the new pattern, and the part before the slash is
        // entered first.
        load_name_edited(d, "Sub/*.TXT");
        QCOMPARE(load_ok(d), LoadStep::Stay);
        QCOMPARE(d.load_pattern, std::string("*.TXT"));
        QCOMPARE(d.name_field, std::string("*.TXT"));
        QCOMPARE(d.path_field, root + "/Sub");
        QCOMPARE(d.entries[0], std::string("x.TXT"));
        QCOMPARE(entry_index(d, "y.txt"), -1);
        load_cancel(d);
    }

    void beeps_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("missing file") << "nothere";
        QTest::newRow("pattern matching nothing") << "*.zip";
        QTest::newRow("pattern in a missing directory") << "nodir/*.vk";
        // "notes" is tried with .vk added, which does not exist; notes.txt is not guessed.
        QTest::newRow("only the default extension is tried") << "notes";
    }
    void beeps() {
        QFETCH(QString, typed);
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        load_name_edited(d, typed.toStdString());
        QCOMPARE(load_ok(d), LoadStep::Beep);
        // A beep leaves no choice behind, and the dialog is still open, so it has to be cancelled.
        QVERIFY(d.chosen_dir.empty());
        load_cancel(d);
        QCOMPARE(cwd(), start_dir);
    }

    void chosen_names_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        // Qt Test runs initTestCase before it asks for the rows, so root is already set.
        QString r = QString::fromStdString(root);
        // The expected directory ends in a slash, so directory and name joined give the full path.
        QTest::newRow("default extension added") << "TEST" << r + "/"
                                                 << "TEST.vk";
        QTest::newRow("exact name") << "b.vk" << r + "/"
                                    << "b.vk";
        QTest::newRow("other extension") << "notes.txt" << r + "/"
                                         << "notes.txt";
        QTest::newRow("directory part") << "Sub/z" << r + "/Sub/"
                                        << "z.vk";
        QTest::newRow("absolute path") << r + "/Sub/y.txt" << r + "/Sub/"
                                       << "y.txt";
        // Names written for Windows: backslashes, and another case when
        // the name as typed names nothing.
        QTest::newRow("backslash and case") << "SUB\\Y.TXT" << r + "/Sub/"
                                            << "y.txt";
        // Three rules meet in this row: the backslash separates, "sub" finds Sub, and "Z" finds
        // z.vk once the extension is added.
        QTest::newRow("case and default extension") << "sub\\Z" << r + "/Sub/"
                                                    << "z.vk";
        QTest::newRow("case of the bare name") << "test" << r + "/"
                                               << "TEST.vk";
    }
    void chosen_names() {
        QFETCH(QString, typed);
        QFETCH(QString, dir);
        QFETCH(QString, name);
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        load_name_edited(d, typed.toStdString());
        QCOMPARE(load_ok(d), LoadStep::Chosen);
        QCOMPARE(QString::fromStdString(d.chosen_dir), dir);
        QCOMPARE(QString::fromStdString(d.name_text), name);
        // No cancel is needed here, as a choice also puts the working directory back.
        QCOMPARE(cwd(), start_dir);
    }

    void selecting_entries() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        load_select(d, entry_index(d, "b.vk"));
        QCOMPARE(d.name_field, std::string("b.vk"));
        load_select(d, entry_index(d, "Sub/"));
        // Selecting a directory writes its entry followed by the pattern, "Sub/" and "*.vk", but
        // does not enter it: path_field still shows root.
        QCOMPARE(d.name_field, std::string("Sub/*.vk"));
        QCOMPARE(d.path_field, root);
        // OK on a directory followed by the pattern lists it.
        QCOMPARE(load_ok(d), LoadStep::Stay);
        QCOMPARE(d.path_field, root + "/Sub");
        load_cancel(d);
    }

    void double_click_directory_keeps_the_pattern() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        // "empty/" holds no files, yet its listing still offers "../", which the way back relies
        // on.
        QCOMPARE(load_double_click(d, entry_index(d, "empty/")), LoadStep::Stay);
        QCOMPARE(d.path_field, root + "/empty");
        QCOMPARE(d.name_field, std::string("*.vk"));
        QCOMPARE(d.load_pattern, std::string("*.vk"));
        // Up again through the parent entry.
        QCOMPARE(load_double_click(d, entry_index(d, "../")), LoadStep::Stay);
        QCOMPARE(d.path_field, root);
        QVERIFY(entry_index(d, "TEST.vk") >= 0);
        load_cancel(d);
        QCOMPARE(cwd(), start_dir);
    }

    void double_click_file_chooses_it() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        load_double_click(d, entry_index(d, "Sub/"));
        // The first double click replaced the entries, so the index has to be looked up again in
        // the new list.
        QCOMPARE(load_double_click(d, entry_index(d, "z.vk")), LoadStep::Chosen);
        QCOMPARE(d.chosen_dir, root + "/Sub/");
        QCOMPARE(d.name_text, std::string("z.vk"));
        QCOMPARE(cwd(), start_dir);
    }

    void root_has_no_parent_entry() {
        LoadDialog d;
        load_open(d, "/*.vk", ".vk");
        QCOMPARE(d.path_field, std::string("/"));
        QCOMPARE(entry_index(d, "../"), -1);
        load_cancel(d);
    }

    void last_file_fills_the_name() {
        // Has to be set before load_open, which copies it into the name and enables OK without an
        // edit.
        last_file = "b.vk";
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        QCOMPARE(d.name_field, std::string("b.vk"));
        QVERIFY(d.ok_enabled);
        load_cancel(d);
    }

    void name_field_takes_80_characters() {
        LoadDialog d;
        load_open(d, "*.vk", ".vk");
        // The 100 characters are cut to 80. No file has that name, so OK beeps.
        load_name_edited(d, std::string(100, 'n'));
        QCOMPARE(d.name_field.size(), size_t(80));
        QCOMPARE(load_ok(d), LoadStep::Beep);
        load_cancel(d);
    }

    // The dialog itself: typed keys, a click on OK, and the working
    // directory the same afterwards.
    void dialog_by_keys_and_clicks() {
        // A failed check in the lambda returns from the lambda alone; this flag shows the test
        // that its end was reached.
        bool seen = false;
        // run_load_dialog blocks in its own event loop, so the timer is started first and fires
        // inside that loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("File load"));
            auto* name = dialog->findChild<QLineEdit*>("name");
            auto* list = dialog->findChild<QListWidget*>("list");
            QPushButton* ok = nullptr;
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "OK") ok = b;
            QVERIFY(name && list && ok);
            QVERIFY(!ok->isEnabled());
            // A plain QDialog closes on Escape; this one has to stay open.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            QTest::keyClicks(name, "Sub");
            QVERIFY(ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
            QCOMPARE(name->text(), QString("*.vk"));
            // The first item shows that the click on OK replaced root's listing with that of Sub.
            QCOMPARE(list->item(0)->text(), QString("z.vk"));
            name->clear();
            QVERIFY(!ok->isEnabled());
            // The typed "z" becomes z.vk through the default extension.
            QTest::keyClicks(name, "z");
            seen = true;
            QTest::keyClick(name, Qt::Key_Return);
        });
        std::string dir, name;
        QVERIFY(run_load_dialog(nullptr, "*.vk", ".vk", dir, name));
        QVERIFY(seen);
        QCOMPARE(dir, root + "/Sub/");
        QCOMPARE(name, std::string("z.vk"));
        QCOMPARE(cwd(), start_dir);
    }

    void dialog_cancel_and_close_box() {
        // Both ways out must return false: the CANCEL button first, then the window's close box.
        for (bool close_box : {false, true}) {
            bool entered = false;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog) return;
                (void)QTest::qWaitForWindowExposed(dialog);
                auto* list = dialog->findChild<QListWidget*>("list");
                // Enter a directory first: leaving must still restore the
                // working directory.
                for (int i = 0; i < list->count(); i++)
                    if (list->item(i)->text() == "Sub/") {
                        // visualItemRect gives viewport coordinates, so the clicks go to the
                        // viewport and not to the list. Entering Sub rebuilds the list without a
                        // "Sub/" item, so the loop does not enter twice.
                        QRect r = list->visualItemRect(list->item(i));
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
                        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
                    }
                // Taken before the dialog closes, since closing restores the directory and would
                // hide whether Sub was entered.
                entered = cwd() == root + "/Sub";
                if (close_box) {
                    dialog->close();
                } else {
                    for (auto* b : dialog->findChildren<QPushButton*>())
                        if (b->text() == "CANCEL") QTest::mouseClick(b, Qt::LeftButton);
                }
                // Ends the modal loop if the chosen way out did not, so that the test cannot hang
                // there.
                if (dialog->isVisible()) dialog->done(5);
            });
            std::string dir, name;
            QVERIFY(!run_load_dialog(nullptr, "*.vk", ".vk", dir, name));
            QVERIFY(entered);
            QCOMPARE(cwd(), start_dir);
        }
    }
};

QTEST_MAIN(WindowedLoadDialog)
#include "windowed_loaddialog.moc"
