/*
 * Shows one page of a TIFF fax file in a scrolled window, and writes and prints pages of it.
 * Setting the image marks the file for reopening; ShowImage then opens it, fetches the page,
 * unpacks and turns it into bitmap_, and resets the scroll bars for a new page. TPageView paints
 * by asking the control for the scaled pixels in the exposed part, and the control keeps the whole
 * scaled page in whole_ while it is small enough; every change of zoom, turn, algorithm or page
 * clears that cache. A left-button drag in selection mode reaches DrawSelection, which stores the
 * clipped rectangle and reports it through OnSelectionRectDrawn; ZoomToRectangle then magnifies to
 * it.
 */
#include "viewer/imaging/ImgEdit.h"

#include <tiffio.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Ui.h"
#include "viewer/imaging/ImgLibrary.h"

namespace imaging {

namespace {

const QColor Backdrop(0x80, 0x80, 0x80);

// The page as Qt draws it on a printer: one bit per pixel, black and white.
QImage MonoImage(const TFaxPage& Page) {
    QImage image(Page.width, Page.height, QImage::Format_Mono);
    // Index 0 is white and index 1 black, so each set bit of the page prints black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const auto bytes = static_cast<std::size_t>(Page.stride);
    for (int32_t y = 0; y < Page.height; ++y)
        std::copy_n(Page.bits.data() + static_cast<std::size_t>(y) * bytes, bytes, image.scanLine(y));
    return image;
}

}  // namespace

// ------------------------------------------------------------------ view

TPageView::TPageView(TImgEditControl& Control) : QAbstractScrollArea(&Control), control_(Control) {
    setObjectName("PageView");
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills the exposed area itself, so the viewport need not clear it first.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QPoint TPageView::Origin() const {
    const QSize page = control_.DisplayedSize();
    const QSize window = viewport()->size();
    // A page smaller than the window stands in its middle.
    const int x = page.width() < window.width() ? (window.width() - page.width()) / 2 : -horizontalScrollBar()->value();
    const int y = page.height() < window.height() ? (window.height() - page.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

QPointF TPageView::Centre() const {
    const QSize window = viewport()->size();
    // Window centre less the origin, in page coordinates: in an 800 by 600 window with origin
    // (-300, 0), this is (700, 300).
    return QPointF(window.width() / 2.0, window.height() / 2.0) - QPointF(Origin());
}

void TPageView::Relayout() {
    const QSize window = viewport()->size();
    const QSize page = control_.DisplayedSize();
    // A page 1200 wide in a window 800 wide scrolls from 0 to 400; a page that fits gets the range
    // 0 to 0, and its bar is hidden.
    horizontalScrollBar()->setRange(0, std::max(0, page.width() - window.width()));
    verticalScrollBar()->setRange(0, std::max(0, page.height() - window.height()));
    // At least 1, so a window of no size still gets a positive page step.
    horizontalScrollBar()->setPageStep(std::max(1, window.width()));
    verticalScrollBar()->setPageStep(std::max(1, window.height()));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    viewport()->update();
}

void TPageView::CentreOn(QPointF Point) {
    const QSize window = viewport()->size();
    // Scrolling to 700 in a window 800 wide gives the value 300; the bars keep the value inside
    // their ranges, so points near an edge stop at the end.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(Point.x() - window.width() / 2.0)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(Point.y() - window.height() / 2.0)));
}

void TPageView::paintEvent(QPaintEvent* Event) {
    QPainter painter(viewport());
    painter.fillRect(Event->rect(), Backdrop);
    if (!control_.displayed_) return;
    const QPoint origin = Origin();
    const QRect page(origin, control_.DisplayedSize());
    // Only the part of the page that has to be repainted is scaled, shifted into page coordinates
    // for Rendered.
    const QRect exposed = Event->rect() & page;
    if (!exposed.isEmpty()) {
        const QRect area = exposed.translated(-origin);
        painter.drawImage(exposed.topLeft(), control_.Rendered(area));
    }
    QRect band;
    // While the mouse is dragging, its band is drawn instead of the stored selection; both are in
    // page coordinates and shifted by the origin.
    if (dragFrom_) band = QRect(*dragFrom_, dragTo_).normalized();
    else if (control_.selection_) band = *control_.selection_;
    if (!band.isNull()) {
        painter.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.translated(origin));
    }
}

void TPageView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    Relayout();
}

// Origin reads the scroll bar values at each paint, so a repaint of the whole viewport is enough
// for a scroll.
void TPageView::scrollContentsBy(int, int) { viewport()->update(); }

void TPageView::mousePressEvent(QMouseEvent* Event) {
    // Other buttons, selection mode off, or no page shown: the press gets the normal handling.
    if (Event->button() != Qt::LeftButton || !control_.selectionRectangle_ || !control_.displayed_) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    control_.selection_.reset();
    // The start is kept in page coordinates, so a scroll during the drag keeps it on the same page
    // pixel.
    dragFrom_ = Event->position().toPoint() - Origin();
    dragTo_ = *dragFrom_;
    viewport()->update();
}

void TPageView::mouseMoveEvent(QMouseEvent* Event) {
    if (!dragFrom_) return;
    dragTo_ = Event->position().toPoint() - Origin();
    viewport()->update();
}

void TPageView::mouseReleaseEvent(QMouseEvent* Event) {
    if (!dragFrom_ || Event->button() != Qt::LeftButton) return;
    const QPoint from = *dragFrom_;
    dragFrom_.reset();
    // The start goes back into window coordinates because DrawSelection takes window points and
    // subtracts the origin itself.
    control_.DrawSelection(from + Origin(), Event->position().toPoint());
}

// --------------------------------------------------------------- control

TImgEditControl::TImgEditControl(QWidget* Parent) : TImgEdit(Parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TPageView(*this);
    layout->addWidget(view_);
}

TImgEditControl::~TImgEditControl() = default;

TScale TImgEditControl::Scale() const {
    // With no page shown, an aspect of 1.0 is used.
    return ScaleOf(zoom_, shownPage_ ? shownPage_->PixelAspect() : 1.0, quarters_);
}

// Only algorithm 0 is unsmoothed; values 1 to 4 all smooth.
bool TImgEditControl::Smooth() const { return algorithm_ != 0; }

QSize TImgEditControl::DisplayedSize() const {
    if (!displayed_) return {};
    return DisplaySize(bitmap_, Scale());
}

QImage TImgEditControl::Rendered(const QRect& Area) {
    const QSize size = DisplayedSize();
    // The product is taken in 64 bits so that it cannot overflow int. With WholeRenderPixels at 2
    // << 20 = 2097152, a displayed page of 1000 by 1000 is scaled once and cut from the cache,
    // while one of 2000 by 2000 is scaled for each exposed area.
    if (qint64{size.width()} * size.height() <= WholeRenderPixels) {
        // The cache is filled at the first paint after each change that cleared it.
        if (whole_.isNull()) whole_ = Render(bitmap_, Scale(), QRect(QPoint(0, 0), size), Smooth());
        return whole_.copy(Area);
    }
    return Render(bitmap_, Scale(), Area, Smooth());
}

void TImgEditControl::SetZoom(float Value) {
    // Written as a negation so that NaN is rejected too.
    if (!(Value >= MinZoom && Value <= MaxZoom))
        throw EOleException("A zoom of " + std::to_string(Value) + " percent is outside 2 to 6554 percent.");
    // An unchanged zoom skips the recentring below.
    if (Value == zoom_) return;
    // The point of the page in the middle of the window stays there.
    const QSizeF before = DisplayedSize();
    // Taken before zoom_ changes, since Centre depends on the displayed size through Origin.
    const QPointF centre = view_->Centre();
    zoom_ = Value;
    whole_ = QImage();
    if (!displayed_) return;
    const QSizeF after = DisplayedSize();
    view_->Relayout();
    // The centre grows with the page: (400, 300) on a page of 1000 by 800 becomes (800, 600) once
    // the page is 2000 by 1600.
    view_->CentreOn({centre.x() * after.width() / before.width(), centre.y() * after.height() / before.height()});
}

void TImgEditControl::SetPage(int32_t Value) {
    if (Value < 1) throw EOleException("There is no page " + std::to_string(Value) + ".");
    // Only stored; the page is fetched, and a number beyond the document found out, at the next
    // ShowImage.
    page_ = Value;
}

void TImgEditControl::SetDisplayScaleAlgorithm(int16_t Value) {
    if (Value < 0 || Value > 4) throw EOleException("Scale algorithm " + std::to_string(Value) + " does not exist.");
    if (Value == algorithm_) return;
    algorithm_ = Value;
    // The cached page was scaled with the old algorithm, so it is dropped and the view repainted.
    whole_ = QImage();
    view_->viewport()->update();
}

void TImgEditControl::SetSelectionRectangle(bool Value) {
    selectionRectangle_ = Value;
    // Turning the mode off keeps the stored selection but repaints the window.
    if (!Value) view_->viewport()->update();
}

void TImgEditControl::Clear() {
    // The document and the turn are kept; ShowImage resets them itself when it opens a file.
    displayed_ = false;
    shownPage_.reset();
    shownNumber_ = 0;
    bitmap_ = TBitmap();
    selection_.reset();
    whole_ = QImage();
    view_->Relayout();
}

TTiffDocument& TImgEditControl::OpenDocument() const {
    if (!document_) throw EOleException("No image file is open.");
    return *document_;
}

void TImgEditControl::ShowImage() {
    if (image_.empty()) {
        Clear();
        throw EOleException("No image file is named.");
    }
    // A set Image always reopens, also under the same name, and a new file starts unturned.
    if (!document_ || reopen_) {
        Clear();
        document_.reset();
        quarters_ = 0;
        reopen_ = false;
        document_ = std::make_unique<TTiffDocument>(image_);
    }
    std::shared_ptr<const TFaxPage> page;
    try {
        // A page that cannot be fetched leaves nothing displayed; the error goes on to the caller.
        page = document_->Page(page_);
    } catch (...) {
        Clear();
        throw;
    }
    // Another page starts at its top left; the same page stays where it is.
    const bool another = page != shownPage_ || page_ != shownNumber_ || !displayed_;
    if (another) {
        shownPage_ = page;
        shownNumber_ = page_;
        bitmap_ = Turned(Unpack(*page), quarters_);
        whole_ = QImage();
    }
    displayed_ = true;
    selection_.reset();
    view_->Relayout();
    if (another) {
        view_->horizontalScrollBar()->setValue(0);
        view_->verticalScrollBar()->setValue(0);
    }
    // Told once the page is on display, so that the window behind the notice shows it.
    PageOf(*document_, page_);
}

std::shared_ptr<const TFaxPage> TImgEditControl::PageOf(TTiffDocument& Document, int32_t N) {
    auto page = Document.Page(N);
    // The document answers true only the first time it is asked about a page, so each damaged page
    // is reported once.
    if (page->lostRows > 0 && Document.FirstTellingOfDamage(N)) {
        ui::MessageSpec spec;
        spec.text = DamageNotice(N, Document.Path(), page->lostRows, page->height);
        spec.caption = QCoreApplication::applicationName().toStdString();
        spec.icon = ui::IconWarning;
        HostUi().MessageBox(spec);
    }
    return page;
}

void TImgEditControl::Turn(int Quarters) {
    if (!displayed_) throw EOleException("No page is displayed to turn.");
    // The total stays in 0 to 3 even though % can give a negative result: 0 turned by -1 gives
    // ((-1 % 4) + 4) % 4 = 3.
    quarters_ = ((quarters_ + Quarters) % 4 + 4) % 4;
    // The bitmap already holds the earlier turns, so only this step is applied.
    bitmap_ = Turned(bitmap_, Quarters);
    selection_.reset();
    whole_ = QImage();
    view_->Relayout();
}

void TImgEditControl::RepaintImage() {
    view_->Relayout();
    // repaint draws at once, where update would wait for the event loop.
    view_->viewport()->repaint();
}

void TImgEditControl::DrawSelection(QPoint From, QPoint To) {
    const QPoint origin = view_->Origin();
    // From one corner to the other: the pixels between the two points.
    const QPoint a = From - origin, b = To - origin;
    // The rectangle's size is the difference of the corners: from (10, 10) to (50, 30) gives 40 by
    // 20 at (10, 10).
    const QRect drawn(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
    // Clipped to the page; a drag wholly off the page gives an empty rectangle, reported as 0 by
    // 0.
    const QRect selected = drawn & QRect(QPoint(0, 0), DisplayedSize());
    selection_ = selected;
    view_->viewport()->update();
    if (OnSelectionRectDrawn)
        OnSelectionRectDrawn(selected.left(), selected.top(), selected.isEmpty() ? 0 : selected.width(),
                             selected.isEmpty() ? 0 : selected.height());
}

void TImgEditControl::ZoomToRectangle() {
    if (!displayed_ || !selection_ || selection_->isEmpty())
        throw EOleException("No selection rectangle is drawn to zoom to.");
    const QRectF chosen = *selection_;
    const double before = zoom_;
    const float zoom = RectangleZoom(zoom_, selection_->size(), view_->maximumViewportSize());
    // The selection's centre moves with the zoom: a centre at (300, 200) at zoom 100 becomes (750,
    // 500) at zoom 250.
    const QPointF centre = chosen.center() * (zoom / before);
    selection_.reset();
    zoom_ = zoom;
    whole_ = QImage();
    view_->Relayout();
    view_->CentreOn(centre);
}

void TImgEditControl::FitImage(int16_t Option, bool Repaint) {
    if (Option < 0 || Option > 2) throw EOleException("Fit option " + std::to_string(Option) + " does not exist.");
    // Asked at every paint of the window, also while no page is shown.
    if (!displayed_) return;
    // The page's size at 100 percent, with its aspect and turn, is what FitZoom scales to the
    // window.
    const QSize at100 = DisplaySize(bitmap_, ScaleOf(100, shownPage_->PixelAspect(), quarters_));
    // The scroll bar's width goes to FitZoom along with the window's size.
    const int bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
    const float zoom = FitZoom(Option, QSizeF(at100), view_->maximumViewportSize(), bar);
    // An unchanged zoom keeps the cached page and avoids a relayout on every paint.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    whole_ = QImage();
    view_->Relayout();
    if (Repaint) view_->viewport()->update();
}

void TImgEditControl::CheckWriteArguments(int16_t FileType, int16_t PageType, int16_t CompressionType,
                                          int16_t CompressionInfo, bool SaveAtZoom) const {
    // Exactly one combination passes: file type 1, page type 1, compression 2 with info 2, and
    // SaveAtZoom false.
    if (FileType != 1) throw EOleException("Only TIFF files (file type 1) can be written.");
    if (PageType != 1) throw EOleException("Only black and white pages (page type 1) can be written.");
    if (CompressionType != 2 || CompressionInfo != 2)
        throw EOleException("Pages are written in their own coding only (compression 2, 2).");
    if (SaveAtZoom) throw EOleException("Pages are written as stored, not at the zoom.");
}

void TImgEditControl::WriteImageFile(const std::string& Path, int16_t FileType, int16_t PageType,
                                     int16_t CompressionType, int16_t CompressionInfo, bool SaveAtZoom) {
    CheckWriteArguments(FileType, PageType, CompressionType, CompressionInfo, SaveAtZoom);
    TTiffDocument& document = OpenDocument();
    // Every page of the open document, 1 to PageCount, goes to Path.
    document.WritePages(Path, 1, document.PageCount());
}

void TImgEditControl::WritePageFile(const std::string& Path, int16_t FileType, int16_t PageType,
                                    int16_t CompressionType, int16_t CompressionInfo, bool SaveAtZoom,
                                    int16_t PageOption) {
    CheckWriteArguments(FileType, PageType, CompressionType, CompressionInfo, SaveAtZoom);
    if (PageOption != 1) throw EOleException("A page file always replaces the file (page option 1).");
    if (!displayed_) throw EOleException("No page is displayed to write.");
    // The page on display is written, by shownNumber_ and not by page_, which may have been set
    // since.
    OpenDocument().WritePages(Path, shownNumber_, shownNumber_);
}

void TImgEditControl::PrintPages(int32_t First, int32_t Last, int16_t OutputFormat) {
    TTiffDocument& document = OpenDocument();
    if (First < 1 || Last < First || Last > document.PageCount())
        throw EOleException("Pages " + std::to_string(First) + " to " + std::to_string(Last) + " cannot be printed; " +
                            document.Path() + " has " + std::to_string(document.PageCount()) + " pages.");
    if (OutputFormat < 0 || OutputFormat > 2)
        throw EOleException("Print format " + std::to_string(OutputFormat) + " does not exist.");
    // Decoded first, so that a page that cannot be read prints nothing at all.
    std::vector<std::shared_ptr<const TFaxPage>> pages;
    for (int32_t n = First; n <= Last; ++n) pages.push_back(PageOf(document, n));
    QPrinter& printer = LibraryPrinter();
    QPainter painter;
    if (!painter.begin(&printer)) throw EOleException("The printer cannot be started.");
    const double dpi = printer.resolution();
    // The printable area of the paper, in the printer's pixels.
    const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            painter.end();
            throw EOleException("The printer cannot start a new page.");
        }
        const TFaxPage& page = *pages[i];
        // The page's size on paper in printer pixels, turned as on screen.
        const double xres = page.xResolution > 0 ? page.xResolution : 204.0;
        double width = page.width, height = page.height * page.PixelAspect();
        // Format 0 prints one page pixel per printer pixel; format 1 prints at the page's own
        // size: 1728 pixels at 204 per inch on a 600 dpi printer are about 5082 printer pixels.
        // The height uses the horizontal resolution after the aspect is applied.
        if (OutputFormat == 1) {
            width = page.width / xres * dpi;
            height = page.height * page.PixelAspect() / xres * dpi;
        }
        // An odd number of quarter turns swaps width and height on paper.
        const bool across = quarters_ % 2 != 0;
        double shownW = across ? height : width, shownH = across ? width : height;
        if (OutputFormat == 2) {
            // Format 2 scales to fit the paper by the smaller ratio: a page of 1728 by 2200 on
            // paper of 4800 by 6600 gets min(2.78, 3.0) = 2.78.
            const double fit = std::min(paper.width() / shownW, paper.height() / shownH);
            shownW *= fit;
            shownH *= fit;
            width *= fit;
            height *= fit;
        }
        painter.save();
        painter.translate(shownW / 2, shownH / 2);
        // Rotating about the middle of the turned box keeps the page inside it, at the top left of
        // the printable area.
        painter.rotate(90.0 * quarters_);
        painter.drawImage(QRectF(-width / 2, -height / 2, width, height), MonoImage(page));
        painter.restore();
    }
    painter.end();
    // Printer errors are only known once the job has ended.
    if (printer.printerState() == QPrinter::Error) throw EOleException("The pages could not be printed.");
}

void TImgEditControl::ShowAboutBox() {
    ui::MessageSpec spec;
    const std::string tiff = TIFFGetVersion();
    spec.caption = "About Imaging";
    // Only the first line of libtiff's version text is shown.
    spec.text = "Pellow imaging controls\nFax pages decoded and written by " + tiff.substr(0, tiff.find('\n'));
    spec.icon = ui::IconInformation;
    HostUi().MessageBox(spec);
}

}  // namespace imaging
