// Looks on the X server's screen for the text window's view as it should
// show a transcript: the text of standard input is written into a
// transcript of our own and drawn as the text window draws it, and the
// screen must hold exactly those pixels somewhere. Retries for a while, as
// the program under test takes time to show its output.
//   windowed_screen_check SECONDS FAILURE.png < transcript
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/text/transcript.h"
#include "ui/windowed/textwindow.h"

using namespace velk;

namespace {

bool matches_at(const QImage& screen, const QImage& want, int x0, int y0) {
    for (int y = 0; y < want.height(); y++) {
        const QRgb* s = reinterpret_cast<const QRgb*>(screen.constScanLine(y0 + y)) + x0;
        const QRgb* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < want.width(); x++)
            if ((s[x] & 0xFFFFFF) != (w[x] & 0xFFFFFF)) return false;
    }
    return true;
}

bool find(const QImage& screen, const QImage& want) {
    for (int y = 0; y + want.height() <= screen.height(); y++)
        for (int x = 0; x + want.width() <= screen.width(); x++)
            if (matches_at(screen, want, x, y)) {
                std::printf("found the transcript at (%d, %d)\n", x, y);
                return true;
            }
    return false;
}

// The view is the text window's width less its scroll bar; the lines in
// use are compared, and a white band below them.
QImage drawn_transcript(const std::string& text, const QApplication& app) {
    transcript_reset(transcript);
    transcript_write(transcript, text.c_str());
    int width = TEXT_WINDOW_WIDTH - app.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int height = (transcript_view_count(transcript) + 1) * VIEW_LINE_PITCH;
    QImage want(width, height, QImage::Format_RGB32);
    QPainter p(&want);
    paint_transcript(p, width, VIEW_LINES * VIEW_LINE_PITCH);
    return want;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: windowed_screen_check SECONDS FAILURE.png < transcripts\n");
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<QImage> wanted;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find("\f\n", start);
        if (end == std::string::npos) end = text.size();
        wanted.push_back(drawn_transcript(text.substr(start, end - start), app));
        start = end + 2;
    }
    QImage screen;
    for (int tries = 0; tries < std::atoi(argv[1]) * 4; tries++) {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        for (const QImage& want : wanted)
            if (find(screen, want)) return 0;
        QThread::msleep(250);
    }
    screen.save(argv[2]);
    for (std::size_t i = 0; i < wanted.size(); i++)
        wanted[i].save(QString(argv[2]) + ".expected" + QString::number(i) + ".png");
    std::fprintf(stderr, "the screen does not show the transcript; see %s\n", argv[2]);
    return 1;
}
