/*
 * Draws every picture the main window uses, painting them onto transparent pixmaps at fixed sizes
 * instead of loading image files. Small shape helpers (speaker, sheet, star, error disc, arrow,
 * gear, modem box) draw into a given rectangle, most of them scaled on a 16-unit grid. The
 * list-image, tool-glyph and animation builders layer these helpers onto a fresh blank pixmap
 * through an antialiased painter. The public functions wrap the builders: tool icons gain a
 * per-pixel grey copy for their disabled state, list images come in a fixed order of kind, newness
 * and error, and the program icon reuses the lit Blink frame. TImageList keeps a named list of
 * pixmaps that is read by index.
 */
#include "mainapp/MainPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <cmath>

#include "platform/Checked.h"
#include "support/Palette.h"

// The name is kept as the Qt object name, so the list can be looked up by name among its owner's
// children.
TImageList::TImageList(const QString& Name, QList<QPixmap> Images, QObject* Owner)
    : QObject(Owner), images_(std::move(Images)) {
    setObjectName(Name);
}

// Goes through the checked At helper, not a bare index, so an out-of-range index is reported
// instead of read.
const QPixmap& TImageList::Image(int Index) const { return At(images_, Index); }

namespace pictures {
namespace {

using namespace palette;
// Colours of this file's own; outline, paper, new, go and modem body come from the palette.
const QColor kVoice(30, 70, 160);
const QColor kError(210, 20, 20);
const QColor kLedOff(90, 90, 80);
const QColor kLedGreen(40, 230, 60);
const QColor kLedRed(240, 40, 30);

// A new QPixmap's pixels are uninitialised, so the transparent fill keeps undrawn areas clear.
QPixmap Blank(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// Every picture is antialiased; the painter ends its painting when it goes out of scope.
struct Painter : QPainter {
    explicit Painter(QPixmap& pm) : QPainter(&pm) { setRenderHint(QPainter::Antialiasing, true); }
};

// A loudspeaker with sound waves: the picture of voice mail.
void Speaker(QPainter& p, const QRectF& r, const QColor& c, int waves) {
    // One unit is a sixteenth of the width, and heights use the same unit, so the rectangle is
    // taken as square; a 16-pixel rectangle gives u = 1.
    const double u = r.width() / 16.0;
    p.setPen(QPen(kOutline, 0.8 * u));
    p.setBrush(c);
    QPolygonF cone;
    cone << QPointF(r.left() + 1 * u, r.top() + 6 * u) << QPointF(r.left() + 4 * u, r.top() + 6 * u)
         << QPointF(r.left() + 8 * u, r.top() + 2 * u) << QPointF(r.left() + 8 * u, r.top() + 14 * u)
         << QPointF(r.left() + 4 * u, r.top() + 10 * u) << QPointF(r.left() + 1 * u, r.top() + 10 * u);
    p.drawPolygon(cone);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 1.3 * u, Qt::SolidLine, Qt::RoundCap));
    // With waves = 0 only the cone is drawn; wave i has radius 3 + 2.5·i units (3, 5.5, 8),
    // centred on the cone's tip at (8, 8).
    for (int i = 0; i < waves; ++i) {
        const double rad = (3.0 + 2.5 * i) * u;
        const QRectF arc(r.left() + 8 * u - rad, r.top() + 8 * u - rad, 2 * rad, 2 * rad);
        // Qt angles are in sixteenths of a degree: an arc from -50° spanning 100°, facing right.
        p.drawArc(arc, -50 * 16, 100 * 16);
    }
}

// A sheet with a folded corner and text lines: the picture of a fax.
void Sheet(QPainter& p, const QRectF& r) {
    const double u = r.width() / 16.0;
    QPainterPath page;
    page.moveTo(r.left() + 3 * u, r.top() + 1 * u);
    page.lineTo(r.left() + 10 * u, r.top() + 1 * u);
    page.lineTo(r.left() + 14 * u, r.top() + 5 * u);
    page.lineTo(r.left() + 14 * u, r.top() + 15 * u);
    page.lineTo(r.left() + 3 * u, r.top() + 15 * u);
    // The outline skips the corner from (10, 1) to (14, 5); the two lines below draw the fold
    // inside it.
    page.closeSubpath();
    p.setPen(QPen(kOutline, 0.9 * u));
    p.setBrush(kPaper);
    p.drawPath(page);
    p.drawLine(QPointF(r.left() + 10 * u, r.top() + 1 * u), QPointF(r.left() + 10 * u, r.top() + 5 * u));
    p.drawLine(QPointF(r.left() + 10 * u, r.top() + 5 * u), QPointF(r.left() + 14 * u, r.top() + 5 * u));
    p.setPen(QPen(QColor(60, 60, 60), 1.0 * u));
    for (int i = 0; i < 4; ++i) {
        const double y = r.top() + (7 + 2 * i) * u;
        // Text lines at 7, 9, 11 and 13 units; the last ends at 9 instead of 12, like the end of a
        // paragraph.
        p.drawLine(QPointF(r.left() + 5 * u, y), QPointF(r.left() + (i == 3 ? 9 : 12) * u, y));
    }
}

// The mark of a new message: a small star at the top left.
void NewMark(QPainter& p, const QRectF& r) {
    const double u = r.width() / 16.0;
    const QPointF c(r.left() + 3.5 * u, r.top() + 3.5 * u);
    QPolygonF star;
    // Ten points 36° apart, starting straight up, alternating outer radius 3.4 and inner radius
    // 1.4 units, make a five-pointed star.
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rad = (i % 2 ? 1.4 : 3.4) * u;
        star << QPointF(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
    }
    p.setPen(QPen(QColor(150, 90, 0), 0.6 * u));
    p.setBrush(kNew);
    p.drawPolygon(star);
}

// The mark of a reception error: a red disc with a white bar at the bottom right.
void ErrorMark(QPainter& p, const QRectF& r) {
    const double u = r.width() / 16.0;
    // A disc 7 units wide at (9, 9) reaches the corner at 16; the bar and the point below it form
    // a white exclamation mark.
    const QRectF disc(r.left() + 9 * u, r.top() + 9 * u, 7 * u, 7 * u);
    p.setPen(QPen(Qt::white, 0.7 * u));
    p.setBrush(kError);
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 1.4 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(disc.center().x(), disc.top() + 1.6 * u), QPointF(disc.center().x(), disc.top() + 3.8 * u));
    p.drawPoint(QPointF(disc.center().x(), disc.top() + 5.4 * u));
}

QPixmap ListImage(bool voice, bool isNew, bool error) {
    QPixmap pm = Blank(ListImageSize, ListImageSize);
    Painter p(pm);
    const QRectF r(0, 0, ListImageSize, ListImageSize);
    // adjusted(1, 0, 1, 0) moves both edges, so the speaker shifts one pixel right and keeps its
    // width and unit.
    if (voice) Speaker(p, r.adjusted(1, 0, 1, 0), kVoice, 2);
    else Sheet(p, r);
    // The marks are drawn after the base picture so that they lie on top of it.
    if (isNew) NewMark(p, r);
    if (error) ErrorMark(p, r);
    return pm;
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double width) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // Each side of the head is set back by 2.2 widths at ±0.6 rad from the shaft's direction;
    // width 2.2 gives a head 4.84 pixels long.
    const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double head = width * 2.2;
    QPolygonF tip;
    tip << to << QPointF(to.x() - head * std::cos(a - 0.6), to.y() - head * std::sin(a - 0.6))
        << QPointF(to.x() - head * std::cos(a + 0.6), to.y() - head * std::sin(a + 0.6));
    p.setBrush(c);
    // A thin pen in the same colour keeps the filled tip's edge solid.
    p.setPen(QPen(c, 1));
    p.drawPolygon(tip);
}

// The modem of the tool pictures: a flat box with a row of lights.
void SmallModem(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kModemBody);
    p.drawRoundedRect(r, 2, 2);
    p.setPen(Qt::NoPen);
    // Three lights 4 pixels apart, the first green, the others off.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 0 ? kLedGreen : kLedOff);
        p.drawEllipse(QRectF(r.left() + 3 + i * 4, r.bottom() - 4, 2.5, 2.5));
    }
}

void Gear(QPainter& p, QPointF c, double rad, const QColor& col) {
    QPolygonF g;
    // Sixteen points 22.5° apart, alternating full and 0.72 radius, give eight teeth; the white
    // hub has 0.3 of the radius.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double rr = (i % 2) ? rad * 0.72 : rad;
        g << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(col);
    p.drawPolygon(g);
    p.setBrush(Qt::white);
    p.drawEllipse(c, rad * 0.3, rad * 0.3);
}

// Tool glyphs use absolute pixel coordinates for the 24-pixel size; they are not scaled.
QPixmap Tool24(Tool which) {
    const int s = ToolImageSize;
    QPixmap pm = Blank(s, s);
    Painter p(pm);
    switch (which) {
        case Tool::Reload: {
            p.setPen(QPen(kGo, 3, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // The arc starts at 60° and spans 280°, leaving the gap at the upper right where the
            // arrow tip is drawn.
            p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
            QPolygonF tip;
            tip << QPointF(13, 1) << QPointF(19, 5.5) << QPointF(12.5, 9.5);
            p.setPen(Qt::NoPen);
            p.setBrush(kGo);
            p.drawPolygon(tip);
            break;
        }
        case Tool::Play:
        case Tool::PlayNew: {
            QPolygonF tri;
            tri << QPointF(6, 3) << QPointF(21, 12) << QPointF(6, 21);
            p.setPen(QPen(kOutline, 1));
            p.setBrush(kGo);
            p.drawPolygon(tri);
            // A 16-pixel rectangle at (-1, -1) gives u = 1 and puts the star's centre at (2.5,
            // 2.5).
            if (which == Tool::PlayNew) NewMark(p, QRectF(-1, -1, 16, 16));
            break;
        }
        case Tool::Release: {
            p.setPen(QPen(kOutline, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(2, 6, 20, 14));
            p.drawLine(QPointF(2, 6), QPointF(12, 14));
            p.drawLine(QPointF(22, 6), QPointF(12, 14));
            p.setPen(QPen(kGo, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF() << QPointF(9, 15) << QPointF(13, 20) << QPointF(22, 9));
            break;
        }
        case Tool::Erase: {
            p.setPen(QPen(kError, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(19, 19));
            p.drawLine(QPointF(19, 5), QPointF(5, 19));
            break;
        }
        case Tool::ModemSettings:
            SmallModem(p, QRectF(1, 9, 18, 10));
            // The gear overlaps the modem's top right corner.
            Gear(p, QPointF(17, 8), 6.5, QColor(160, 160, 170));
            break;
        case Tool::About: {
            SmallModem(p, QRectF(1, 11, 18, 10));
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(kVoice);
            // A blue disc with a white point above a bar, an information sign.
            p.drawEllipse(QRectF(11, 1, 12, 12));
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(QPointF(17, 4.2));
            p.drawLine(QPointF(17, 7), QPointF(17, 10.5));
            break;
        }
    }
    return pm;
}

// The modem of the animations with its front lights; lit gives the colour
// of each of the four lights (transparent = off).
QPixmap ModemFrame(const std::array<QColor, 4>& lit, bool grey) {
    // The modem fills the left 30 pixels of the 40-pixel frame; Frames draws its overlays in the
    // space to the right.
    QPixmap pm = Blank(AnimationWidth, AnimationHeight);
    Painter p(pm);
    const QColor body = grey ? QColor(170, 170, 170) : kModemBody;
    QPolygonF top;
    top << QPointF(4, 10) << QPointF(26, 10) << QPointF(29, 13) << QPointF(1, 13);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(body.lighter(112));
    p.drawPolygon(top);
    p.setBrush(body);
    p.drawRect(QRectF(1, 13, 28, 11));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // A colour with zero alpha means the light is off and is drawn in the off colour; this is
        // why kOff is transparent.
        p.setBrush(lit[static_cast<std::size_t>(i)].alpha() ? lit[static_cast<std::size_t>(i)] : kLedOff);
        p.drawEllipse(QRectF(4 + i * 6, 18, 3.5, 3.5));
    }
    return pm;
}

using Leds = std::array<QColor, 4>;
const QColor kOff = Qt::transparent;

QList<QPixmap> Frames(Animation which) {
    QList<QPixmap> out;
    switch (which) {
        case Animation::NotConnected:
            // Two frames of a red cross on a grey modem, the second in a lighter red, so the cross
            // seems to flash.
            for (int f = 0; f < 2; ++f) {
                QPixmap pm = ModemFrame({kOff, kOff, kOff, kOff}, true);
                Painter p(pm);
                p.setPen(QPen(f == 0 ? kError : kError.lighter(150), 3, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(29, 4), QPointF(38, 13));
                p.drawLine(QPointF(38, 4), QPointF(29, 13));
                out << pm;
            }
            break;
        case Animation::Search:
            for (int f = 0; f < 4; ++f) {
                Leds l{kOff, kOff, kOff, kOff};
                // Each frame lights the next of the four lights in turn.
                l[static_cast<std::size_t>(f)] = kNew;
                QPixmap pm = ModemFrame(l, false);
                Painter p(pm);
                // The magnifier's centre visits (31, 7), (33, 7), (31, 9) and (33, 9).
                const QPointF c(31 + (f % 2) * 2, 7 + (f / 2) * 2);
                p.setPen(QPen(kOutline, 1.6));
                p.setBrush(QColor(200, 230, 255));
                p.drawEllipse(c, 4.5, 4.5);
                p.setPen(QPen(kOutline, 2.5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(c + QPointF(3.3, 3.3), c + QPointF(6.5, 6.5));
                out << pm;
            }
            break;
        case Animation::Download:
        case Animation::Upload: {
            const bool down = which == Animation::Download;
            const QColor c = down ? QColor(20, 90, 200) : QColor(230, 120, 0);
            for (int f = 0; f < 4; ++f) {
                // Light 0 stays green; lights 1 and 3 take turns, light 1 on odd frames and light
                // 3 on even frames.
                Leds l{kLedGreen, f % 2 ? kLedGreen : kOff, kOff, f % 2 ? kOff : kLedGreen};
                QPixmap pm = ModemFrame(l, false);
                Painter p(pm);
                // y runs 3, 8, 13, 18: the download arrow goes from y to y + 8; the upload arrow
                // goes from 26 − y to 18 − y (23 to 15 first), so it climbs frame by frame.
                const double y = 3 + f * 5;
                if (down) Arrow(p, QPointF(35, y), QPointF(35, y + 8), c, 2.2);
                else Arrow(p, QPointF(35, 26 - y), QPointF(35, 18 - y), c, 2.2);
                out << pm;
            }
            break;
        }
        case Animation::Play:
            for (int f = 0; f < 4; ++f) {
                QPixmap pm = ModemFrame({kLedGreen, kOff, kLedGreen, kOff}, false);
                Painter p(pm);
                // The frame number is the wave count, so the waves grow from 0 to 3.
                Speaker(p, QRectF(24, 0, 16, 16), kVoice, f);
                out << pm;
            }
            break;
        case Animation::Blink:
        {
            // The message light and the star come and go together.
            QPixmap on = ModemFrame({kLedGreen, kOff, kOff, kLedRed}, false);
            {
                Painter p(on);
                // The star is painted and its painter closed before `on` is copied into the list.
                NewMark(p, QRectF(25, -1, 16, 16));
            }
            out << on << ModemFrame({kLedGreen, kOff, kOff, kOff}, false);
            break;
        }
        case Animation::Still:
            out << ModemFrame({kLedGreen, kOff, kOff, kOff}, false);
            break;
    }
    return out;
}

}  // namespace

QIcon ToolPicture(Tool Which) {
    QIcon icon(Tool24(Which));
    // The glyph is drawn a second time, greyed, and registered for the Disabled mode, so Qt shows
    // it instead of greying the glyph itself.
    icon.addPixmap(DisabledPicture(Tool24(Which)), QIcon::Disabled);
    return icon;
}

QPixmap DisabledPicture(const QPixmap& Picture) {
    // Grey in the light tones of disabled text, each pixel after its own
    // brightness: outlines stay darker than what they enclose, so the
    // picture keeps its shape and lines; the toolbar's own greying, or one
    // flat grey, would leave a blob.
    QImage image = Picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            // Fully transparent pixels stay untouched.
            if (alpha == 0) continue;
            // Brightness 0–255 maps onto 96–236: a black outline becomes 96 and white becomes 236,
            // so outlines stay darker than their fill; alpha is kept.
            const int grey = 96 + qGray(line[x]) * 140 / 255;
            line[x] = qRgba(grey, grey, grey, alpha);
        }
    }
    return QPixmap::fromImage(image);
}

QList<QPixmap> ListImages() {
    QList<QPixmap> out;
    for (int error = 0; error < 2; ++error) {
        // Each pass adds new voice, new fax, voice and fax; error 0 fills indices 0–3 and error 1
        // fills indices 4–7.
        out << ListImage(true, true, error) << ListImage(false, true, error);
        out << ListImage(true, false, error) << ListImage(false, false, error);
    }
    return out;
}

QList<QPixmap> AnimationFrames(Animation Which) { return Frames(Which); }

QIcon ProgramIcon() {
    QIcon icon;
    // Blink always yields two frames; the first is the lit one with the star.
    icon.addPixmap(Frames(Animation::Blink).front());
    return icon;
}

}  // namespace pictures
