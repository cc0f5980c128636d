/*
 * Builds each window from a Qt top-level widget, a child drawing area and up to two scroll bars,
 * and turns their Qt events into WindowEvents for one handler. The Window record ties the parts
 * together: the widgets reach it through their owner pointers, and events pass through it to the
 * handler. A paint event lends its painter to the record while Repaint is being handled, and
 * paint_surface draws through that. Destruction cuts the links from the widgets first, because Qt
 * deletes them only later, from its event loop.
 */
#include "platform/window.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "platform/qt.h"

namespace velk::platform {

namespace {

class View;
class Canvas;

}  // namespace

// The drawing area and the bars are children of the view, so Qt deletes them along with it. A null
// bar means the style did not ask for one.
struct Window {
    View* view;
    Canvas* canvas;
    QScrollBar* hbar;
    QScrollBar* vbar;
    EventHandler proc;
    bool sizable;
    QPainter* painter = nullptr;  // set during a Repaint event
    bool in_scroll = false;       // a scroll event is being handled
};

namespace {

// Widgets can still receive events after destroy_window has cleared their owner, so a null window
// is accepted and the event dropped.
void send(Window* w, const WindowEvent& m) {
    if (w && w->proc) w->proc(w, m);
}

int buttons_of(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? LEFT_BUTTON : 0) | (b & Qt::RightButton ? RIGHT_BUTTON : 0);
}

// The drawing area: the window's client area less its scroll bars.
class Canvas : public QWidget {
public:
    Canvas(QWidget* parent, Window* owner) : QWidget(parent), owner(owner) {
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        // Tells Qt not to erase the background before painting, so paintEvent has to cover the
        // whole area itself, which its white fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    Window* owner;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!owner) return;
        owner->painter = &p;
        send(owner, {Event::Repaint});
        // The handler may have called destroy_window during Repaint, which clears owner, so it is
        // tested a second time.
        if (owner) owner->painter = nullptr;
    }
    void resizeEvent(QResizeEvent*) override { send(owner, {Event::Resized}); }
    // The pointer is not captured: moves outside the drawing area are not
    // reported. A release is, wherever it happens, so no button stays down.
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint p = e->position().toPoint();
        // Qt keeps sending moves to the widget a button was pressed in, even from outside it;
        // those are dropped here.
        if (!rect().contains(p)) return;
        send(owner, {Event::PointerMoved, p.x(), p.y(), buttons_of(e->buttons())});
    }
    void mousePressEvent(QMouseEvent* e) override { button(e, Event::LeftPressed, Event::RightPressed); }
    void mouseReleaseEvent(QMouseEvent* e) override { button(e, Event::LeftReleased, Event::RightReleased); }
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so a
    // handler sees pressed, released, double-clicked, released.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        button(e, Event::LeftDoubleClicked, Event::RightDoubleClicked);
    }
    void enterEvent(QEnterEvent*) override { send(owner, {Event::Other}); }

private:
    // The flags describe the state after the change: a lone left press carries LEFT_BUTTON, its
    // release 0. Other buttons, such as the middle one, send nothing.
    void button(QMouseEvent* e, Event left, Event right) {
        QPoint p = e->position().toPoint();
        int buttons = buttons_of(e->buttons());
        if (e->button() == Qt::LeftButton)
            send(owner, {left, p.x(), p.y(), buttons});
        else if (e->button() == Qt::RightButton)
            send(owner, {right, p.x(), p.y(), buttons});
    }
};

class View : public QWidget {
public:
    explicit View(Window* owner)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), owner(owner) {}
    Window* owner;

protected:
    void resizeEvent(QResizeEvent*) override { lay_out(); }
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps the window open; whether it goes away is up to the handler, by
        // calling destroy_window.
        e->ignore();
        send(owner, {Event::CloseRequested});
    }
    bool event(QEvent* e) override {
        if (owner && (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)) send(owner, {Event::Other});
        return QWidget::event(e);
    }

public:
    // Gives the bars their preferred thickness and the drawing area the rest: 300 wide with a 16
    // wide vertical bar leaves 284, and the bar starts at x 284. The size stops at 0 when the
    // window is smaller than its bars.
    void lay_out() {
        if (!owner) return;
        int vw = owner->vbar ? owner->vbar->sizeHint().width() : 0;
        int hh = owner->hbar ? owner->hbar->sizeHint().height() : 0;
        int cw = std::max(0, width() - vw), ch = std::max(0, height() - hh);
        owner->canvas->setGeometry(0, 0, cw, ch);
        if (owner->vbar) owner->vbar->setGeometry(cw, 0, vw, ch);
        if (owner->hbar) owner->hbar->setGeometry(0, ch, cw, hh);
    }
};

Event scroll_event(bool vertical) { return vertical ? Event::VerticalScroll : Event::HorizontalScroll; }

int request_of(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SCROLL_LINE_UP;
    case QAbstractSlider::SliderSingleStepAdd: return SCROLL_LINE_DOWN;
    case QAbstractSlider::SliderPageStepSub: return SCROLL_PAGE_UP;
    case QAbstractSlider::SliderPageStepAdd: return SCROLL_PAGE_DOWN;
    case QAbstractSlider::SliderMove: return SCROLL_THUMB_DRAGGED;
    case QAbstractSlider::SliderToMinimum: return SCROLL_TO_START;
    case QAbstractSlider::SliderToMaximum: return SCROLL_TO_END;
    default: return SCROLL_ENDED;
    }
}

// The bar reports the request; the thumb goes where the handler puts it.
QScrollBar* make_bar(Window* w, bool vertical) {
    auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, w->view);
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [w, bar, vertical](int action) {
        // Moving the thumb from the handler makes Qt emit this signal again; the flag keeps that
        // from being reported as a new request.
        if (w->in_scroll) return;
        // During this signal the slider position already includes the action while value() is
        // still the old one: a page down from 40 reads 50 here.
        int pos = bar->sliderPosition();
        w->in_scroll = true;
        send(w, {scroll_event(vertical), 0, 0, 0, request_of(action), std::clamp(pos, 0, 100)});
        w->in_scroll = false;
    });
    // Letting go of the thumb is no slider action in Qt, so it is reported from a signal of its
    // own.
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [w, bar, vertical] {
        if (w->in_scroll) return;
        w->in_scroll = true;
        send(w, {scroll_event(vertical), 0, 0, 0, SCROLL_THUMB_RELEASED, bar->value()});
        w->in_scroll = false;
    });
    return bar;
}

}  // namespace

Window* create_window(const char* class_name, const char* title, int width, int height, WindowStyle style,
                      EventHandler proc) {
    auto* w = new Window{nullptr, nullptr, nullptr, nullptr, proc, style.sizable};
    w->view = new View(w);
    w->view->setObjectName(class_name);
    w->view->setWindowTitle(QString::fromUtf8(title));
    w->canvas = new Canvas(w->view, w);
    if (style.hscroll) w->hbar = make_bar(w, false);
    if (style.vscroll) w->vbar = make_bar(w, true);
    // The handler runs here before the caller has the returned pointer, and before the requested
    // size is applied.
    send(w, {Event::Created});
    resize_window(w, width, height);
    return w;
}

void place_beside_anchor(Window* w, int slot) {
    QWidget* anchor = window_anchor();
    if (!anchor || !anchor->isVisible()) return;
    constexpr int CASCADE = 30;
    QRect beside = anchor->frameGeometry();
    // QRect's right() is the last column inside, hence the + 1: with the anchor ending at column
    // 799, slot 0 opens at x 800 and slot 2 at 860.
    QPoint at(beside.right() + 1 + CASCADE * slot, beside.top() + CASCADE * slot);
    if (QScreen* screen = anchor->screen()) {
        QRect room = screen->availableGeometry();
        QSize size = w->view->frameGeometry().size();
        // The left and top limits are applied last, so a window larger than the screen still shows
        // its top-left corner.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    }
    w->view->move(at);
}

void show_window(Window* w) {
    w->view->show();
    w->view->lay_out();
}

void destroy_window(Window* w) {
    // The links go before hide(), which can itself raise events, so none of them reaches the
    // handler.
    w->view->owner = nullptr;
    w->canvas->owner = nullptr;
    w->proc = nullptr;
    if (w->hbar) w->hbar->disconnect();
    if (w->vbar) w->vbar->disconnect();
    w->view->hide();
    // Deferred because this may be called from a handler running inside one of these widgets' own
    // event functions.
    w->view->deleteLater();
    if (!w->painter) delete w;
}

// Ends up in the view's closeEvent, so the handler gets CloseRequested just as it does from the
// frame.
void request_close(Window* w) { w->view->close(); }

void client_size(const Window* w, int* width, int* height) {
    *width = w->canvas->width();
    *height = w->canvas->height();
}

// A window has at least one pixel each way.
void resize_window(Window* w, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (w->sizable) {
        w->view->setMinimumSize(1, 1);
        w->view->resize(width, height);
    } else {
        // Sets the minimum and maximum along with the size, so the user cannot drag the frame to
        // another one.
        w->view->setFixedSize(width, height);
    }
    // Qt holds back resize events of a hidden widget until it is shown; laying out here makes
    // client_size right before that.
    w->view->lay_out();
}

void invalidate(Window* w) { w->canvas->update(); }

void repaint_now(Window* w, Rect area) {
    if (area.left >= area.right || area.top >= area.bottom) return;
    // Qt clips painting to this rectangle, so the white fill and whatever the handler copies leave
    // the other pixels as they were.
    w->canvas->repaint(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));
}

void set_scroll_pos(Window* w, bool vertical, int pos) {
    QScrollBar* bar = vertical ? w->vbar : w->hbar;
    if (!bar) return;
    // Saved and restored because the handler may call this in the middle of a scroll event, where
    // the flag has to stay set afterwards.
    bool was = w->in_scroll;
    w->in_scroll = true;
    // Qt takes the slider position as the new value once a scroll action's signal returns, so
    // setting it here overrides where the action would have put the thumb.
    bar->setSliderPosition(pos);
    bar->setValue(pos);
    w->in_scroll = was;
}

int scroll_pos(const Window* w, bool vertical) {
    QScrollBar* bar = vertical ? w->vbar : w->hbar;
    return bar ? bar->value() : 0;
}

void paint_surface(Window* w, const Surface* s, int sx, int sy, int width, int height) {
    if (!w->painter) return;
    QImage image = surface_image(s);
    // Clipping can move the source's corner, and the target shifts by the same amount: with sx -10
    // the copy starts at surface column 0 and lands at x 10.
    QRect source = QRect(sx, sy, std::max(width, 0), std::max(height, 0)).intersected(image.rect());
    if (source.isEmpty()) return;
    w->painter->drawImage(QPoint(source.x() - sx, source.y() - sy), image, source);
}

QWidget* drawing_area(Window* w) { return w->canvas; }
QWidget* top_level_widget(Window* w) { return w->view; }
QScrollBar* scroll_bar(Window* w, bool vertical) { return vertical ? w->vbar : w->hbar; }

}  // namespace velk::platform
