#include "platform/QtUi.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "platform/FileFilter.h"
#include "platform/Signals.h"

namespace ui {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

int ResultOf(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Cancel: return IdCancel;
        case QMessageBox::Abort: return IdAbort;
        case QMessageBox::Retry: return IdRetry;
        case QMessageBox::Ignore: return IdIgnore;
        case QMessageBox::Yes: return IdYes;
        case QMessageBox::No: return IdNo;
        default: return IdOk;
    }
}

QMessageBox::Icon QtIcon(Icon icon) {
    switch (icon) {
        case IconError: return QMessageBox::Critical;
        case IconQuestion: return QMessageBox::Question;
        case IconWarning: return QMessageBox::Warning;
        case IconInformation: return QMessageBox::Information;
        case IconNone: break;
    }
    return QMessageBox::NoIcon;
}

QStyle::StandardPixmap Pixmap(Icon icon) {
    switch (icon) {
        case IconError: return QStyle::SP_MessageBoxCritical;
        case IconQuestion: return QStyle::SP_MessageBoxQuestion;
        case IconWarning: return QStyle::SP_MessageBoxWarning;
        default: return QStyle::SP_MessageBoxInformation;
    }
}

QString QtFilter(const std::string& filter) { return Q(QtNameFilters(filter)); }

QMessageBox::StandardButton QtButton(int result) {
    switch (result) {
        case IdCancel: return QMessageBox::Cancel;
        case IdAbort: return QMessageBox::Abort;
        case IdRetry: return QMessageBox::Retry;
        case IdIgnore: return QMessageBox::Ignore;
        case IdYes: return QMessageBox::Yes;
        case IdNo: return QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

// The window a box or dialog belongs to: the active one, so that the window
// manager keeps it over that window and treats it as its dialog.
QWidget* Owner() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return QApplication::activeWindow();
}

// A box without buttons that stays up while the caller works. It belongs to
// the active window, which may go first: then it goes with it.
class QtNotice : public Notice {
public:
    explicit QtNotice(const MessageSpec& spec) : dialog_(new QDialog(Owner(), DialogFrame(false))) {
        dialog_->setWindowTitle(Q(spec.caption));
        dialog_->setModal(false);
        auto* layout = new QHBoxLayout(dialog_);
        auto* icon = new QLabel(dialog_);
        icon->setPixmap(dialog_->style()->standardIcon(Pixmap(spec.icon)).pixmap(32, 32));
        layout->addWidget(icon);
        layout->addWidget(new QLabel(Q(spec.text), dialog_));
        dialog_->show();
        dialog_->repaint();
    }
    ~QtNotice() override { delete dialog_.data(); }
    QtNotice(const QtNotice&) = delete;
    QtNotice& operator=(const QtNotice&) = delete;

private:
    QPointer<QDialog> dialog_;
};

// A file dialog in the folder the spec starts in, with the file's name (a
// path there would move the dialog to the file's own folder).
std::optional<std::string> RunFileDialog(const FileSpec& spec, QFileDialog::AcceptMode mode) {
    if (termsignals::Terminating()) return std::nullopt;
    const DialogStart start = StartOf(spec);
    QFileDialog dialog(Owner(), Q(spec.title), Q(start.folder), QtFilter(spec.filter));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave && !spec.defaultExt.empty()) dialog.setDefaultSuffix(Q(spec.defaultExt));
    if (!start.name.empty()) dialog.selectFile(Q(start.name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

// The answer of a box closed with Escape or its close button.
int ClosedAnswer(const MessageSpec& spec) {
    const auto results = ButtonResults(spec.buttons);
    for (int r : results)
        if (r == IdCancel || r == IdNo) return r;
    return results.back();
}

class QtUi : public UserInterface {
public:
    int MessageBox(const MessageSpec& spec) override {
        // The program is ending (a log-off): the box would only hold it up.
        if (termsignals::Terminating()) return ClosedAnswer(spec);
        const std::unique_ptr<QMessageBox> box = MakeMessageBox(spec);
        if (spec.modality == Modality::None) {
            // Nothing is held up; the caller waits for the answer all the same.
            QEventLoop answered;
            QObject::connect(box.get(), &QDialog::finished, &answered, &QEventLoop::quit);
            box->show();
            answered.exec();
        } else {
            box->exec();
        }
        const auto results = ButtonResults(spec.buttons);
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* b : buttons) {
            if (box->clickedButton() != b) continue;
            const auto at = std::find(results.begin(), results.end(), ResultOf(box->standardButton(b)));
            if (at != results.end()) return *at;
        }
        return ClosedAnswer(spec);
    }

    std::unique_ptr<Notice> ShowNotice(const MessageSpec& spec) override { return std::make_unique<QtNotice>(spec); }

    std::optional<std::string> OpenFile(const FileSpec& spec) override {
        return RunFileDialog(spec, QFileDialog::AcceptOpen);
    }

    std::optional<std::string> SaveFile(const FileSpec& spec) override {
        return RunFileDialog(spec, QFileDialog::AcceptSave);
    }

    std::optional<std::string> BrowseFolder(const std::string& title, const std::string& initialDir) override {
        if (termsignals::Terminating()) return std::nullopt;
        const QString f = QFileDialog::getExistingDirectory(Owner(), Q(title), Q(initialDir));
        if (f.isEmpty()) return std::nullopt;
        return f.toStdString();
    }

    std::optional<PrintChoice> PrintOptions(QPrinter& Printer, const PrintSpec& Spec) override {
        if (termsignals::Terminating()) return std::nullopt;
        QPrintDialog dialog(&Printer, Owner());
        if (!Spec.title.empty()) dialog.setWindowTitle(Q(Spec.title));
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                          QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        dialog.setMinMax(1, Spec.pageCount);
        dialog.setFromTo(1, Spec.pageCount);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        switch (dialog.printRange()) {
            case QAbstractPrintDialog::PageRange:
                return PrintChoice{PrintChoice::PageRange, dialog.fromPage(), dialog.toPage()};
            case QAbstractPrintDialog::CurrentPage: return PrintChoice{PrintChoice::CurrentPage, 1, 1};
            default: return PrintChoice{PrintChoice::AllPages, 1, Spec.pageCount};
        }
    }

    void SetWaitCursor(bool on) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    }
};

}  // namespace

Qt::WindowFlags DialogFrame(bool CloseButton) {
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (CloseButton) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return f;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageSpec& Spec, QWidget* Parent) {
    Qt::WindowFlags frame = DialogFrame();
    QWidget* owner = Parent ? Parent : Spec.owner ? Spec.owner : Owner();
    // A box without owner is a window of its own, a dialog of no other.
    if (Spec.modality == Modality::None) {
        frame = (frame & ~Qt::WindowType_Mask) | Qt::Window;
        owner = nullptr;
    }
    if (Spec.topmost) frame |= Qt::WindowStaysOnTopHint;
    auto box = std::make_unique<QMessageBox>(QtIcon(Spec.icon), Q(Spec.caption), Q(Spec.text), QMessageBox::NoButton,
                                             owner, frame);
    // The box makes itself a modal dialog whatever it is given, and its own
    // way to another modality would make it a sheet of a new frame.
    if (Spec.modality == Modality::None) {
        box->setWindowFlags(frame);
        box->QWidget::setWindowModality(Qt::NonModal);
    }
    if (Spec.modality == Modality::Owner) box->QWidget::setWindowModality(Qt::WindowModal);
    std::vector<QAbstractButton*> buttons;
    for (int r : ButtonResults(Spec.buttons)) buttons.push_back(box->addButton(QtButton(r)));
    const std::size_t def = Spec.defaultButton >= 0 && static_cast<std::size_t>(Spec.defaultButton) < buttons.size()
                                ? static_cast<std::size_t>(Spec.defaultButton)
                                : 0;
    box->setDefaultButton(static_cast<QPushButton*>(buttons[def]));
    // The box sizes itself to its text; a short text under a longer caption
    // would leave the caption cut short in the title bar.
    QFont title = box->font();
    title.setBold(true);
    const int caption = QFontMetrics(title).horizontalAdvance(Q(Spec.caption)) + kFrameCaptionAllowance;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins m = grid->contentsMargins();
        grid->addItem(new QSpacerItem(caption - m.left() - m.right(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

std::unique_ptr<UserInterface> MakeQtUi() { return std::make_unique<QtUi>(); }

}  // namespace ui
