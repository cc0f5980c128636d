// The text window: the console's transcript on screen, its scroll bar and
// the program's menu. The transcript's rules live in ui/transcript.
#pragma once

#include <string>
#include <vector>

class QWidget;
class QScrollBar;
class QPainter;
class QString;

namespace velk {

// Commands of the menu.
enum TextCommand {
    CMD_OPEN_FILE = 101,
    CMD_EXIT = 102,
    CMD_STOP = 103,
    CMD_HELP = 201,
    CMD_ABOUT = 202,
};

constexpr int TEXT_WINDOW_WIDTH = 640;
constexpr int TEXT_WINDOW_HEIGHT = 336;

extern bool text_window_open;
// Where Help looks for the language reference, first match wins.
extern std::vector<std::string> reference_paths;

void create_text_window();
QWidget* text_window();
QWidget* text_view();
QScrollBar* text_scroll_bar();
// Brings the window up to date with the transcript (thumb and repaint).
void sync_text_window(bool paint_now);
void text_window_command(int command);
// Opens menu `index` of the menu bar (0 File, 1 Help), as its mnemonic does.
void open_text_menu(int index);
// The selected part of the transcript, lines joined by line breaks.
QString transcript_selection_text();
// The transcript's cell: a narrow character's width and the line pitch.
int transcript_cell_width();
// Draws the transcript's view as the text window shows it, on a view of
// the given size.
void paint_transcript(QPainter& p, int width, int height);
// The Open File command's line: the `load` form naming dir + name, or an
// empty string when the path cannot be written into one.
std::string compose_load_line(const std::string& dir, const std::string& name);

}  // namespace velk
