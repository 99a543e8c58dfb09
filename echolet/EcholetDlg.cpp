/*
 * Builds Echolet's window and routes each button either to the modem dialogue or to the file
 * converters and players. AddButton ties each button to a member handler run inside app::Guarded.
 * The modem handlers call m_com, and the file handlers read a chosen file within a size limit and
 * pass it to GsmToWav, WavToGsm or the WAV player. DoModal runs OnInitDialog, which plays the
 * command line's file before exec shows the window. done stops the sound and closes the port, and
 * sets ended_ so that DoModal can skip exec when the dialog was ended during that play.
 */
#include "echolet/EcholetDlg.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <vector>

#include "echolet/Echolet.h"
#include "echolet/EcholetPictures.h"
#include "echolet/EcholetSound.h"
#include "echolet/GsmWav.h"
#include "platform/App.h"
#include "platform/Files.h"
#include "platform/StrUtils.h"
#include "platform/Ui.h"

namespace echolet {

namespace {

// String resource 101: the about item of the window menu.
const char* const kAboutItem = "Inf&o über Echolet...";

// The tail is compared with SameText, so "msg.GSM" ends with ".gsm"; a text shorter than End never
// matches.
bool EndsWithNoCase(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() && SameText(Text.substr(Text.size() - End.size()), End);
}

void TooLong() { EcholetMessage("Message too long.", ui::IconError); }

// A whole file of at most Limit bytes. A longer one is told to be too long;
// anything that is no regular file ends the handler silently, as a file that
// cannot be opened does.
bool ReadUpTo(const std::string& Path, std::size_t Limit, std::string& Data) {
    // Only Ok counts as success; TooLarge shows its box first.
    const files::TReadResult read = files::ReadRegularFile(Path, Limit, Data);
    if (read == files::TReadResult::TooLarge) TooLong();
    return read == files::TReadResult::Ok;
}

// This points into the string's own storage, valid while Data lives and keeps its size.
uint8_t* Bytes(std::string& Data) { return reinterpret_cast<uint8_t*>(Data.data()); }

ui::FileSpec OpenSpec(const char* Filter, const char* DefaultExt) {
    ui::FileSpec spec;
    spec.filter = Filter;
    spec.defaultExt = DefaultExt;
    return spec;
}

}  // namespace

// For example, "a.WAV" with ".wav" and ".gsm" gives "a.gsm", and "a.wav.txt" gives
// "a.wav.txt.gsm".
std::string ConvertedName(const std::string& Path, const std::string& Ext, const std::string& NewExt) {
    return (EndsWithNoCase(Path, Ext) ? Path.substr(0, Path.size() - Ext.size()) : Path) + NewExt;
}

// For example, the arguments a.gsm and my msg.gsm give: a.gsm "my msg.gsm". Only a blank brings
// the quotes.
std::string CommandLineOf(int Argc, char** Argv) {
    std::string line;
    for (int i = 1; i < Argc; ++i) {
        const std::string arg = Argv[i];
        if (!line.empty()) line += ' ';
        line += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
    }
    return line;
}

CEcholetDlg::CEcholetDlg(std::string CommandLine, QWidget* Parent)
    : QDialog(Parent), commandLine_(std::move(CommandLine)), m_hIcon(EcholetIcon()) {
    setObjectName("CEcholetDlg");
    setWindowTitle("Murmel: Outgoing Message");
    // A dialog of its own in the task bar, with a caption and a window menu.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* modem = new QVBoxLayout;
    // Each number goes into the button's id property; a click reaches the handler through the
    // member pointer, not through the id.
    modem->addWidget(AddButton("Mom2file", 1000, "Modem Outgoing Message -> .GSM", &CEcholetDlg::OnMom2file));
    modem->addWidget(AddButton("Mmf2file", 1001, "Modem Memory Full Message -> .GSM", &CEcholetDlg::OnMmf2file));
    modem->addSpacing(8);
    modem->addWidget(AddButton("Playom", 1007, "Play Outgoing Message", &CEcholetDlg::OnPlayom));
    modem->addWidget(AddButton("Playmf", 1008, "Play Memory Full Message", &CEcholetDlg::OnPlaymf));
    modem->addSpacing(8);
    auto* files = new QHBoxLayout;
    files->addWidget(AddButton("File2wav", 1002, ".GSM -> .WAV", &CEcholetDlg::OnFile2wav));
    files->addWidget(AddButton("Play", 1003, "Play", &CEcholetDlg::OnPlay));
    files->addWidget(AddButton("Wav2File", 1004, ".WAV -> .GSM", &CEcholetDlg::OnWav2File));
    modem->addLayout(files);
    modem->addSpacing(8);
    modem->addWidget(AddButton("File2mom", 1005, ".GSM -> Modem Outgoing Message", &CEcholetDlg::OnFile2mom));
    modem->addWidget(AddButton("File2mmf", 1006, ".GSM -> Modem Memory Full Message", &CEcholetDlg::OnFile2mmf));
    modem->addStretch();

    auto* side = new QVBoxLayout;
    auto* picture = new QLabel;
    picture->setObjectName("Bitmap");
    picture->setPixmap(EcholetBitmap());
    side->addWidget(picture, 0, Qt::AlignTop | Qt::AlignHCenter);
    side->addStretch();
    auto* ok = new QPushButton("OK");
    ok->setObjectName("IDOK");
    // OK and Cancel carry ids 1 and 2. accept and reject both end in the overridden done.
    ok->setProperty("id", 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("IDCANCEL");
    cancel->setProperty("id", 2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    side->addWidget(ok);
    side->addWidget(cancel);

    auto* top = new QHBoxLayout(this);
    top->addLayout(modem, 1);
    top->addLayout(side);

    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName("SystemMenu");
    QAction* close = systemMenu_->addAction("&Close\tAlt+F4");
    connect(close, &QAction::triggered, this, &QDialog::reject);
    // Alt+Space opens the window menu at the dialog's top-left corner, while a right click opens
    // it at the pointer.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { systemMenu_->popup(mapToGlobal(QPoint(0, 0))); });
}

// This also closes the port for a dialog that never passed through done; closecom does nothing
// when no port is open.
CEcholetDlg::~CEcholetDlg() { OnDestroy(); }

QPushButton* CEcholetDlg::AddButton(const char* Name, int Id, const char* Caption, void (CEcholetDlg::*Handler)()) {
    auto* b = new QPushButton(Caption);
    b->setObjectName(Name);
    b->setProperty("id", Id);
    b->setAutoDefault(false);
    // The lambda holds the member pointer by value and calls it on this dialog inside
    // app::Guarded.
    connect(b, &QPushButton::clicked, this, [this, Handler] { app::Guarded([&] { (this->*Handler)(); }); });
    return b;
}

int CEcholetDlg::DoModal() {
    // ended_ is reset here, so only an end during this run's initialisation skips exec; result()
    // then gives what done set.
    ended_ = false;
    OnInitDialog();
    // Closed while the command line's sound played (a log-off): no window.
    if (ended_) return result();
    return exec();
}

bool CEcholetDlg::OnInitDialog() {
    systemMenu_->addSeparator();
    QAction* about = systemMenu_->addAction(QString::fromUtf8(kAboutItem));
    about->setObjectName("IDM_ABOUTBOX");
    // The about item sends kIdmAboutBox to OnSysCommand, as the window menu's command.
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kIdmAboutBox); });
    setWindowIcon(m_hIcon);
    // The dialog starts with no port open, so the first modem operation opens the port and wakes
    // the modem.
    m_com.closecom();
    // The result is ignored, so the window opens even when the named file cannot be played.
    PlayFile(commandLine_);
    return true;
}

int CEcholetDlg::PlayFile(const std::string& Text) {
    std::string name = Text;
    // With a quote, the name is what lies between the first and the last quote, so "a b.gsm" x
    // gives a b.gsm. A lone quote gives an empty name, which plays nothing.
    if (const std::size_t first = name.find('"'); first != std::string::npos) {
        name = name.substr(first + 1);
        const std::size_t last = name.rfind('"');
        name = last == std::string::npos ? "" : name.substr(0, last);
    }
    // PlayWaveFile's own result is dropped, so this path always returns 1.
    if (EndsWithNoCase(name, ".wav")) {
        PlayWaveFile(name);
        return 1;
    }
    // Any other extension, the empty name included, plays nothing and returns 1.
    if (!EndsWithNoCase(name, ".gsm")) return 1;
    std::string data;
    if (!ReadUpTo(name, kMaxMessageFile, data)) return 0;
    // Here GsmToWav gets an empty name, where OnFile2wav passes the converted path.
    GsmToWav(Bytes(data), data.size(), "");
    return 1;
}

// The handlers ignore the results of the modem operations; only the boxes those operations show
// tell the user anything.
void CEcholetDlg::OnMom2file() { m_com.modem2file(TMessage::Outgoing); }
void CEcholetDlg::OnMmf2file() { m_com.modem2file(TMessage::MemoryFull); }
void CEcholetDlg::OnPlayom() { m_com.PlayMessage(TMessage::Outgoing); }
void CEcholetDlg::OnPlaymf() { m_com.PlayMessage(TMessage::MemoryFull); }
void CEcholetDlg::OnFile2mom() { m_com.file2modem(TMessage::Outgoing); }
void CEcholetDlg::OnFile2mmf() { m_com.file2modem(TMessage::MemoryFull); }

void CEcholetDlg::OnPlay() {
    // PlayFile picks the player by extension, so a file of any other extension does nothing.
    const auto chosen = ui::OpenFile(OpenSpec("Sound-Files (*.wav;*.gsm)|*.wav; *.gsm", ""));
    if (chosen) PlayFile(*chosen);
}

void CEcholetDlg::OnFile2wav() {
    const auto chosen = ui::OpenFile(OpenSpec("GSM-Files (*.gsm)|*.gsm", "gsm"));
    if (!chosen) return;
    std::string data;
    // A file too long for the buffer is reported and not converted.
    if (!ReadUpTo(*chosen, kMaxMessageFile, data)) return;
    GsmToWav(Bytes(data), data.size(), ConvertedName(*chosen, ".gsm", ".wav"));
}

void CEcholetDlg::OnWav2File() {
    const auto chosen = ui::OpenFile(OpenSpec("WAV-Files (*.wav)|*.wav", "gsm"));
    if (!chosen) return;
    // A sound longer than the longest message would not fit the modem.
    std::string data;
    if (!ReadUpTo(*chosen, kMaxMessageWav, data)) return;
    WavToGsm(Bytes(data), data.size(), ConvertedName(*chosen, ".wav", ".gsm"));
}

void CEcholetDlg::OnSysCommand(unsigned Command) {
    // The low four bits are masked off, so every command from 0x0010 to 0x001F opens the about
    // dialog.
    if ((Command & 0xFFF0) == kIdmAboutBox) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CEcholetDlg::OnDestroy() { m_com.closecom(); }

void CEcholetDlg::contextMenuEvent(QContextMenuEvent* Event) { systemMenu_->popup(Event->globalPos()); }

// Every way out passes here: OK, Cancel, Close and the reject on a terminate signal. Stopping the
// sound first lets a play waiting inside OnInitDialog return, after which DoModal sees ended_.
void CEcholetDlg::done(int Result) {
    ended_ = true;
    StopPlaying();
    OnDestroy();
    QDialog::done(Result);
}

}  // namespace echolet
