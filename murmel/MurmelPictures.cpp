/*
 * Draws every picture of the program at run time with QPainter, with no image files. Each picture
 * is drawn on a 16 by 16 grid that Painter scales to the pixmap's size. A tray icon is a speech
 * bubble with a mark in its lower right and, for a fax, a sheet in its upper right, built at five
 * sizes. TrayIcon, ButtonBitmap and MenuBitmap pick the picture by number. An unknown number gives
 * the idle tray icon or a null pixmap.
 */
#include "murmel/MurmelPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "support/Palette.h"

namespace murmel {
namespace {

using namespace palette;
// Blue bubble when there is news, grey when idle; red for the stop button and orange for the pause
// button while paused.
const QColor kBody(70, 110, 170);
const QColor kIdleBody(120, 130, 150);
const QColor kStop(200, 40, 30);
const QColor kHold(230, 140, 20);

// A transparent square, so only the drawn shapes show.
QPixmap Blank(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// For a 32-pixel pixmap the factor is 2, so grid point (8, 8) lands on pixel (16, 16).
// Antialiasing smooths the fractional coordinates.
struct Painter : QPainter {
    explicit Painter(QPixmap& pm) : QPainter(&pm) {
        setRenderHint(QPainter::Antialiasing, true);
        // Everything is drawn on a 16 x 16 grid.
        scale(pm.width() / 16.0, pm.height() / 16.0);
    }
};

// The murmel: a round speech bubble with sound waves inside.
void Bubble(QPainter& p, const QColor& body) {
    // The ellipse and the tail are joined by simplified(), so a single outline runs around both,
    // with no line where the tail meets the bubble.
    QPainterPath bubble;
    bubble.addEllipse(QRectF(1, 1.5, 13, 10.5));
    QPolygonF tail;
    tail << QPointF(3.5, 10) << QPointF(2, 15) << QPointF(7.5, 11.5);
    bubble.addPolygon(tail);
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(body);
    p.drawPath(bubble.simplified());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.1, Qt::SolidLine, Qt::RoundCap));
    // Three arcs around (4.5, 6.75) with radii 1.4, 3.0 and 4.6. Angles are in sixteenths of a
    // degree: from -45° a span of 90° draws the right-facing quarter.
    for (int i = 0; i < 3; ++i) {
        const double r = 1.4 + 1.6 * i;
        p.drawArc(QRectF(4.5 - r, 6.75 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

// A triangle pointing right inside r, its tip at the middle of r's right edge.
void PlayMark(QPainter& p, const QRectF& r, const QColor& c) {
    QPolygonF tri;
    tri << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
    p.setPen(QPen(kOutline, 0.6));
    p.setBrush(c);
    p.drawPolygon(tri);
}

// A small sheet with lines: a fax was reported.
void FaxMark(QPainter& p) {
    p.setPen(QPen(kOutline, 0.6));
    p.setBrush(kPaper);
    p.drawRect(QRectF(10, 0.5, 5.5, 7));
    p.setPen(QPen(QColor(60, 60, 60), 0.7));
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(11, 2.5 + 1.7 * i), QPointF(14.5, 2.5 + 1.7 * i));
}

// What a tray icon shows besides the bubble.
enum class Mark { None, New, PlayingMore, PlayingNewest };

// The fax sheet is drawn last, so it lies above the bubble and the mark.
QPixmap TrayPicture(int size, Mark mark, bool fax) {
    QPixmap pm = Blank(size);
    Painter p(pm);
    Bubble(p, mark == Mark::None ? kIdleBody : kBody);
    switch (mark) {
    case Mark::None: break;
    case Mark::New:
        p.setPen(QPen(kOutline, 0.6));
        p.setBrush(kNew);
        p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
        break;
    // A large triangle with a smaller one in the new colour beside it: more messages follow the
    // one playing.
    case Mark::PlayingMore:
        PlayMark(p, QRectF(8.5, 9, 4.5, 6.5), kGo);
        PlayMark(p, QRectF(12, 10, 3.5, 4.5), kNew);
        break;
    case Mark::PlayingNewest: PlayMark(p, QRectF(9.5, 9, 5.5, 6.5), kGo); break;
    }
    if (fax) FaxMark(p);
    return pm;
}

QIcon TrayIconOf(Mark mark, bool fax) {
    QIcon icon;
    // One pixmap for each common size, so the desktop can take the nearest one.
    for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(TrayPicture(size, mark, fax));
    return icon;
}

// Lines every 2 units from 2 below the top while above bottom minus 1. Example: top 1.5 and bottom
// 11.5 give lines at 3.5, 5.5, 7.5 and 9.5.
void Sheet(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(QColor(90, 90, 90), 0.6));
    for (double y = r.top() + 2; y < r.bottom() - 1; y += 2) p.drawLine(QPointF(r.left() + 1.5, y), QPointF(r.right() - 1.5, y));
}

}  // namespace

// The numbers are those TrayIconId returns. 134, like any number not listed, gives the grey
// bubble.
QIcon TrayIcon(int Id) {
    switch (Id) {
    case 132: return TrayIconOf(Mark::New, false);
    case 133: return TrayIconOf(Mark::PlayingMore, false);
    case 138: return TrayIconOf(Mark::PlayingNewest, false);
    case 137: return TrayIconOf(Mark::None, true);
    case 135: return TrayIconOf(Mark::New, true);
    case 136: return TrayIconOf(Mark::PlayingMore, true);
    case 139: return TrayIconOf(Mark::PlayingNewest, true);
    default: return TrayIconOf(Mark::None, false);
    }
}

// The pen set before the switch outlines each shape. 138 is the play button while playing, 139 the
// pause button while paused.
QPixmap ButtonBitmap(int Id) {
    QPixmap pm = Blank(kButtonBitmapSize);
    Painter p(pm);
    p.setPen(QPen(kOutline, 0.7));
    switch (Id) {
    case 131: PlayMark(p, QRectF(5, 3, 8, 10), kGo); break;
    case 138:
        PlayMark(p, QRectF(4, 3, 7, 10), kNew);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kGo, 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(8, 5, 6, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8, 3, 8, 10), -60 * 16, 120 * 16);
        break;
    case 134:
    case 139:
        p.setBrush(Id == 139 ? kHold : QColor(90, 90, 100));
        p.drawRect(QRectF(4.5, 3, 2.5, 10));
        p.drawRect(QRectF(9, 3, 2.5, 10));
        break;
    case 129:
        p.setBrush(kStop);
        p.drawRect(QRectF(4, 4, 8, 8));
        break;
    case 132:
        PlayMark(p, QRectF(3.5, 3.5, 7, 9), kBody);
        p.setBrush(kBody);
        p.drawRect(QRectF(10.5, 3.5, 2, 9));
        break;
    case 135: {
        QPolygonF tri;
        tri << QPointF(12.5, 3.5) << QPointF(5.5, 8) << QPointF(12.5, 12.5);
        p.setBrush(kBody);
        p.drawPolygon(tri);
        p.drawRect(QRectF(3.5, 3.5, 2, 9));
        break;
    }
    case 136:
        Sheet(p, QRectF(2.5, 1.5, 8, 10));
        Sheet(p, QRectF(5.5, 4.5, 8, 10));
        break;
    case 137:
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 4, 13, 9));
        p.drawLine(QPointF(1.5, 4), QPointF(8, 9.5));
        p.drawLine(QPointF(14.5, 4), QPointF(8, 9.5));
        break;
    // The painter on pm is dropped unused and a null pixmap returned.
    default: return QPixmap();
    }
    return pm;
}

QPixmap MenuBitmap(int Id) {
    // Only 145 and 146 are drawn; any other number gets a null pixmap without painting.
    if (Id != 145 && Id != 146) return QPixmap();
    QPixmap pm = Blank(kMenuBitmapSize);
    Painter p(pm);
    if (Id == 145) {
        // Pellow: the modem with its message light.
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(kModemBody);
        p.drawRoundedRect(QRectF(1, 5, 14, 7), 1.5, 1.5);
        p.setBrush(kGo);
        p.drawEllipse(QRectF(3, 7.5, 2, 2));
        p.setBrush(kNew);
        p.drawEllipse(QRectF(6.5, 7.5, 2, 2));
    } else {
        // Echolet: the greeting going out as sound waves.
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(kBody);
        QPolygonF cone;
        cone << QPointF(1, 6) << QPointF(4, 6) << QPointF(8, 2) << QPointF(8, 14) << QPointF(4, 10) << QPointF(1, 10);
        p.drawPolygon(cone);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kBody, 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 2; ++i) {
            const double r = 3.0 + 2.5 * i;
            p.drawArc(QRectF(8 - r, 8 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
        }
    }
    return pm;
}

// The same picture as the tray icon for new voice mail without a fax.
QIcon ProgramIcon() { return TrayIconOf(Mark::New, false); }

}  // namespace murmel
