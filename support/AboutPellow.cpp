/*
 * Builds the about box: a picture with the centred title beside it, two link rows, a one-line
 * description, a read-only credits box and an OK button that accepts the dialog. The constructor
 * creates every widget with the dialog as parent and lays them out, but leaves the name, version
 * and link texts empty. FormShow fills them in at each showing, through showEvent. The dialog
 * filters the mouse events of the two link labels and turns a left press and release inside a
 * label into a call of its click method, which hands the address to the shell.
 */
#include "support/AboutPellow.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/App.h"
#include "platform/QtUi.h"
#include "platform/Shell.h"


const char* const TFormAboutPellow::WebAddress = "https://pellow.example.org/";
const char* const TFormAboutPellow::MailLink = "mailto:bugs@pellow.example.org";

namespace {

// Side of the picture label, and also the spacing that balances the picture on the right of the
// title.
constexpr int kPictureSize = 32;

const char* const kCredits =
    "Pellow is built on these libraries:\n"
    "Qt - application and GUI framework, (C) The Qt Company Ltd. and other contributors\n"
    "libtiff - TIFF library, (C) Sam Leffler and Silicon Graphics, Inc.\n"
    "libgsm - GSM 06.10 codec, (C) Jutta Degener and Carsten Bormann, Technische Universitaet Berlin\n";

// The label is created with Owner as its Qt parent, so it is deleted with the dialog; the object
// name identifies it.
QLabel* MakeLabel(QWidget* Owner, const char* Name, const QString& Text = {}) {
    auto* label = new QLabel(Text, Owner);
    label->setObjectName(Name);
    return label;
}

void MakeCentredLabel(QLabel* Label, bool Bold) {
    Label->setAlignment(Qt::AlignCenter);
    QFont font = Label->font();
    font.setBold(Bold);
    Label->setFont(font);
}

// Links are shown bold, underlined and blue, the colour set through the label's palette.
void MakeLinkLabel(QLabel* Label) {
    QFont font = Label->font();
    font.setBold(true);
    font.setUnderline(true);
    Label->setFont(font);
    QPalette palette = Label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    Label->setPalette(palette);
}

// Casts without checking the event type, so callers must test for a mouse event first.
bool IsLeftButton(QEvent* Event) { return static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton; }

}  // namespace

// The application icon wins when one is set. The fallback is drawn in a 32-unit square scaled to
// Size, so Size 64 doubles every coordinate: a rounded case with two round lights below a white
// rectangle with its flap.
QPixmap ProgramPicture(int Size) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon.pixmap(Size, Size);
    QPixmap picture(Size, Size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Size / 32.0, Size / 32.0);
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(196, 200, 212));
    p.drawRoundedRect(QRectF(2.5, 17.5, 27, 11), 3, 3);
    p.setBrush(QColor(40, 190, 70));
    p.drawEllipse(QRectF(6, 21, 3, 3));
    p.setBrush(QColor(240, 170, 0));
    p.drawEllipse(QRectF(11, 21, 3, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10.5, 2.5, 17, 11));
    QPainterPath flap;
    flap.moveTo(10.5, 2.5);
    flap.lineTo(19, 9);
    flap.lineTo(27.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    return picture;
}

// The texts that FormShow sets stay empty here.
TFormAboutPellow::TFormAboutPellow(QWidget* Owner) : QDialog(Owner) {
    setObjectName("FormAboutPellow");
    setWindowTitle("About");
    setWindowFlags(ui::DialogFrame());

    Image2 = MakeLabel(this, "Image2");
    // A fixed 32-pixel label with scaled contents fits an icon pixmap of any size.
    Image2->setFixedSize(kPictureSize, kPictureSize);
    Image2->setScaledContents(true);
    Image2->setPixmap(ProgramPicture(kPictureSize));
    ProgramName = MakeLabel(this, "ProgramName");
    MakeCentredLabel(ProgramName, true);
    Version = MakeLabel(this, "Version");
    MakeCentredLabel(Version, false);
    LabelLatestVersionText = MakeLabel(this, "LabelLatestVersionText", "Latest version at: ");
    LabelLatestVersion = MakeLabel(this, "LabelLatestVersion");
    MakeLinkLabel(LabelLatestVersion);
    LabelBugsText = MakeLabel(this, "LabelBugsText", "Bugs can be reported to:");
    LabelBugs = MakeLabel(this, "LabelBugs");
    MakeLinkLabel(LabelBugs);
    Label2 = MakeLabel(this, "Label2", "Manages the message memory of voice/fax message modems.");
    MakeCentredLabel(Label2, false);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    // Credit lines are not wrapped; the scroll bars, always on, reach their ends.
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setPlainText(kCredits);

    Button1 = new QPushButton("&OK", this);
    Button1->setObjectName("Button1");
    // As the default button it also takes Enter.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    // Name and version stay centred over the whole box beside the picture.
    auto* title = new QVBoxLayout;
    title->addWidget(ProgramName);
    title->addWidget(Version);
    auto* top = new QHBoxLayout;
    top->addWidget(Image2, 0, Qt::AlignTop | Qt::AlignLeft);
    top->addLayout(title, 1);
    top->addSpacing(kPictureSize);
    auto* links = new QGridLayout;
    links->addWidget(LabelLatestVersionText, 0, 0);
    links->addWidget(LabelLatestVersion, 0, 1);
    links->addWidget(LabelBugsText, 1, 0);
    links->addWidget(LabelBugs, 1, 1);
    // Column 1 takes all the extra width, so the link labels stay next to their captions.
    links->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(links);
    layout->addWidget(Label2);
    // The credits box is the only part that stretches with the dialog's height.
    layout->addWidget(RichEdit1, 1);
    layout->addLayout(buttons);
    resize(540, 300);

    // The dialog filters the two link labels' events to make them clickable.
    LabelLatestVersion->installEventFilter(this);
    LabelBugs->installEventFilter(this);
}

void TFormAboutPellow::FormShow() {
    ProgramName->setText("Pellow");
    Version->setText("Version 0.50");
    // The link labels take cursor number 1 of the application, and as no
    // such cursor is registered they show the default one.
    LabelLatestVersion->setText(WebAddress);
    LabelLatestVersion->unsetCursor();
    LabelBugs->setText(MailLink);
    LabelBugs->unsetCursor();
}

// The shell's answer is not checked: a missing browser or mail program
// leaves the box as it is.
void TFormAboutPellow::LabelLatestVersionClick() { shell::Execute(WebAddress); }

void TFormAboutPellow::LabelBugsClick() { shell::Execute(MailLink); }

// The base class shows the dialog first; the texts are set after that.
void TFormAboutPellow::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    app::Guarded([this] { FormShow(); });
}

bool TFormAboutPellow::eventFilter(QObject* Watched, QEvent* Event) {
    // Events of any other object go to the base class unchanged.
    if (Watched != LabelLatestVersion && Watched != LabelBugs) return QDialog::eventFilter(Watched, Event);
    // Taking the press keeps the release with the label, which makes the click.
    if (Event->type() == QEvent::MouseButtonPress && IsLeftButton(Event)) return true;
    if (Event->type() == QEvent::MouseButtonRelease && IsLeftButton(Event)) {
        auto* label = static_cast<QLabel*>(Watched);
        // Releasing outside the label cancels the click, but the release is consumed either way.
        if (label->rect().contains(static_cast<QMouseEvent*>(Event)->position().toPoint()))
            app::Guarded([this, label] { label == LabelLatestVersion ? LabelLatestVersionClick() : LabelBugsClick(); });
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
