// The operations of the main window on the listed messages.
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "mainapp/Main.h"
#include "mainapp/MainBusy.h"
#include "mainapp/MainPictures.h"
#include "mainapp/MainRules.h"
#include "mainapp/PellowSettings.h"
#include "modem/Modem.h"
#include "platform/App.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/Ui.h"
#include "platform/UserDirs.h"
#include "support/AboutPellow.h"
#include "support/Language.h"
#include "support/RegSave.h"

namespace {

// Fills a ui::MessageSpec and returns the id of the button ui::MessageBox reports. It defaults to
// a single OK button and no icon.
int Box(const std::string& Text, const std::string& Caption, ui::Buttons Buttons = ui::MbOk,
        ui::Icon Icon = ui::IconNone) {
    ui::MessageSpec spec;
    spec.text = Text;
    spec.caption = Caption;
    spec.buttons = Buttons;
    spec.icon = Icon;
    return ui::MessageBox(spec);
}

// Which of the rows 1 to Rows an operation on the new messages acts on, all
// chosen before it acts on the first: reading a message can change what the
// modem calls new (a 3Com modem marks read every message whose header lies in
// a memory page it sends), and a new message asked about after that would be
// left out without a word.
std::vector<bool> ChooseRows(int Rows, const std::function<bool(int32_t)>& Wanted) {
    std::vector<bool> chosen;
    // A negative Rows gives an empty vector. Entry i-1 holds the answer for row i, so for Rows 3
    // the entries 0, 1 and 2 stand for rows 1, 2 and 3.
    chosen.reserve(static_cast<std::size_t>(std::max(Rows, 0)));
    for (int32_t i = 1; i <= Rows; ++i) chosen.push_back(Wanted(i));
    return chosen;
}

}  // namespace

void TFormMain::Hourglass(bool On) {
    // The wait cursor is touched only when the state changes, so two calls of Hourglass(true) in a
    // row act as one.
    if (On == hourglass_) return;
    hourglass_ = On;
    ui::SetWaitCursor(On);
}

void TFormMain::ShowNewOrStill() {
    // Blinks only when there is a modem object, it is ready and it reports new messages; in every
    // other case the still picture is shown.
    SetAnimation(ModemObject && ModemReady && ModemObject->HasNewMsgs() ? ImageListModemBlink
                                                                         : ImageListModemStill);
}

std::vector<int> TFormMain::SelectedRows() const {
    // Indices are 0-based in list order, and callers add 1 to get the modem's message number.
    std::vector<int> rows;
    for (int i = 0; i < ExtListView1->topLevelItemCount(); ++i)
        if (ExtListView1->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

// ---------------------------------------------------------- play or view

void TFormMain::ToolButtonPlayClick() {
    // Every operation here brackets its work between Begin and End, and End is also called before
    // each early return.
    TBusy busy(*this);
    busy.Begin();
    const std::vector<int> rows = SelectedRows();
    // Nothing is done without a selection or with an empty modem. Otherwise each selected row is
    // played or viewed in list order.
    if (!rows.empty() && ModemObject->GetMsgCount() > 0) {
        for (int row : rows) PlayView(row + 1);
        ShowNewOrStill();
    }
    busy.End();
}

void TFormMain::PlayView(int32_t N) {
    // A voice message is played. Any other type goes to the fax branch, which acts only when the
    // type is fax and the modem has messages; for other types it only sets the animation and
    // status.
    if (ModemObject->GetMsgType(N) == MsgTypeVoice) {
        SetAnimation(ImageListModemPlay);
        SetStatusText(Lang->MainStatusPlayingMessage);
        Hourglass(true);
        ModemObject->PlayMsg(N);
        Hourglass(false);
    } else {
        TransferRunning = true;
        TransferStart = Now();
        SetAnimation(ImageListModemDownload);
        SetStatusText(Lang->MainStatusLoadingFax);
        Hourglass(true);
        if (ModemObject->GetMsgCount() > 0 && ModemObject->GetMsgType(N) == MsgTypeFax) {
            const std::string fax = TempFaxFileName();
            // If the save fails, the temporary file made for the viewer is removed and the
            // exception passes on to the caller.
            try {
                ModemObject->SaveFaxMsg(N, fax, "");
            } catch (...) {
                // The name taken for the fax holds nothing a viewer could show.
                files::DeleteFile(fax);
                throw;
            }
            StartViewer(fax);
        }
        Hourglass(false);
        TransferRunning = false;
    }
    // The status is cleared on both the voice and the fax path.
    ClearStatusText();
}

std::string TFormMain::TempFaxFileName() {
    // The fax's own name is taken too (exclusively, mode 0600), so that the
    // file the viewer gets is the user's alone: the fax replaces it whole and
    // keeps its mode. A name that is taken (by anything, a link too) gives way
    // to the next unique one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt takes a unique temporary name, derives the viewer's file name from it and
        // creates that file exclusively; the unique name is then deleted. If the viewer name
        // already exists, the next attempt is made, up to 100 in all.
        const std::string unique = files::TempFileName(files::TempPath(), "TMP");
        // Without a unique name there is no file the viewer could own.
        if (unique.empty()) break;
        const std::string fax = mainrules::ViewerFileName(unique);
        const bool made = files::CreateNewFile(fax);
        files::DeleteFile(unique);
        if (made) return fax;
    }
    // Reached after 100 taken names or an empty unique name.
    throw EInOutError("Could not create a temporary file in " + files::TempPath());
}

void TFormMain::StartViewer(const std::string& FaxFile) {
    const std::string parameters = mainrules::ViewerParameters(FaxFile);
    // The viewer next to the program is tried first. WANGIMG.EXE and then KODAKIMG.EXE are tried
    // only while the last attempt answered file-not-found; any other answer ends the search.
    std::string program = shell::SiblingProgram("leafor.exe");
    int answer = shell::Execute(program, parameters, "");
    for (const char* outside : {"WANGIMG.EXE", "KODAKIMG.EXE"}) {
        if (answer != shell::ErrFileNotFound) break;
        program = outside;
        answer = shell::Execute(program, parameters, "");
    }
    // Answers of 32 and below count as failure. The error text names the last program tried and
    // its answer.
    if (answer <= 32) {
        // No viewer owns the file: it would stay in the temporary folder for good.
        files::DeleteFile(FaxFile);
        Box(mainrules::ViewerErrorText(program, answer), app::Title(), ui::MbOk, ui::IconError);
    }
}

// --------------------------------------------------------------- save as

void TFormMain::MenuFileSaveAsClick() {
    TBusy busy(*this);
    busy.Begin();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || ModemObject->GetMsgCount() == 0) {
        busy.End();
        return;
    }
    // Only the first selected row is used, even when several are selected. n is its 1-based
    // message number.
    const int32_t n = rows.front() + 1;
    if (ModemObject->GetMsgType(n) == MsgTypeVoice) {
        SetStatusText(Lang->MainStatusPlayingMessage);
        Hourglass(true);
        Box("Saving voice messages to a file is not implemented!", app::Title(), ui::MbOk, ui::IconInformation);
        Hourglass(false);
        ClearStatusText();
    } else {
        ui::FileSpec dialog;
        dialog.defaultExt = "tif";
        dialog.filter = "All Tiff|*.tif|All|*.*";
        // The dialog starts in the folder stored under SaveFaxPath, or on the desktop when none is
        // stored. Once a file is chosen, its folder is written back so the next save opens there.
        RegReadString("SaveFaxPath", PellowKey, userdirs::DesktopFolder(), dialog.initialDir);
        const auto chosen = ui::SaveFile(dialog);
        // A cancelled dialog ends the operation with no status or animation change.
        if (!chosen) {
            busy.End();
            return;
        }
        TransferRunning = true;
        TransferStart = Now();
        RegWriteString(mainrules::FolderOfFile(*chosen), "SaveFaxPath", PellowKey);
        SetAnimation(ImageListModemDownload);
        SetStatusText(Lang->MainStatusLoadingFax);
        Hourglass(true);
        // Saves only when the message is a fax; the transfer flags are set either way and cleared
        // below.
        if (ModemObject->GetMsgType(n) == MsgTypeFax) ModemObject->SaveFaxMsg(n, *chosen, "");
        Hourglass(false);
    }
    ShowNewOrStill();
    TransferRunning = false;
    ClearStatusText();
    busy.End();
}

// ------------------------------------------------------ save all new faxes

void TFormMain::SaveAllNewFax() {
    TBusy busy(*this);
    busy.Begin();
    SetStatusText(Lang->MainStatusSavingAllNewFaxes);
    Hourglass(true);
    if (ModemObject->GetMsgCount() > 0) {
        // Rows come from the list, and list row i-1 is message i.
        const int rows = ExtListView1->topLevelItemCount();
        const std::vector<bool> save = ChooseRows(rows, [](int32_t i) {
            // A fax is saved only when it is new, a fax and has status OK. All rows are judged
            // before the first save, as ChooseRows requires.
            return ModemObject->IsMsgNew(i) && ModemObject->GetMsgType(i) == MsgTypeFax &&
                   ModemObject->GetMsgStatus(i) == MsgStatusOk;
        });
        for (int32_t i = 1; i <= rows; ++i) {
            QTreeWidgetItem* item = ExtListView1->topLevelItem(i - 1);
            // Each row is selected and repainted while it is handled, then deselected, so the user
            // can follow the progress.
            item->setSelected(true);
            ExtListView1->repaint();
            if (save[static_cast<std::size_t>(i - 1)]) {
                const std::string name =
                    mainrules::AutoSaveFaxName(PellowOptions.FaxAutoSaveDir, ModemObject->GetMsgDateTime(i), Now());
                TransferRunning = true;
                TransferStart = Now();
                ModemObject->SaveFaxMsg(i, name, "");
                TransferRunning = false;
            }
            item->setSelected(false);
            ExtListView1->repaint();
        }
    }
    Hourglass(false);
    ClearStatusText();
    busy.End();
}

// ---------------------------------------------------- release, play new

void TFormMain::ToolButtonReleaseClick() {
    TBusy busy(*this);
    busy.Begin();
    SetStatusText(Lang->MainStatusReleasingAll);
    SetAnimation(ImageListModemDownload);
    Hourglass(true);
    // After the release the list is reloaded, so it shows the modem's new state.
    ModemObject->ReleaseNewMsgs();
    ClearStatusText();
    ToolButtonReloadClick(this);
    Hourglass(false);
    repaint();
    busy.End();
}

void TFormMain::ToolButtonPlayClickNew() {
    TBusy busy(*this);
    busy.Begin();
    SetStatusText(Lang->MainStatusPlayingAllNew);
    Hourglass(true);
    if (ModemObject->GetMsgCount() > 0) {
        const int rows = ExtListView1->topLevelItemCount();
        const std::vector<bool> play = ChooseRows(
            rows, [](int32_t i) { return ModemObject->IsMsgNew(i) && ModemObject->GetMsgType(i) == MsgTypeVoice; });
        for (int row = 0; row < rows; ++row) {
            QTreeWidgetItem* item = ExtListView1->topLevelItem(row);
            item->setSelected(true);
            ExtListView1->repaint();
            if (play[static_cast<std::size_t>(row)]) ModemObject->PlayMsg(row + 1);
            item->setSelected(false);
            ExtListView1->repaint();
        }
    }
    Hourglass(false);
    ClearStatusText();
    busy.End();
}

// ------------------------------------------------------------------ erase

void TFormMain::ToolButtonEraseClick() {
    TBusy busy(*this);
    busy.Begin();
    const std::vector<int> rows = SelectedRows();
    // A modem that cannot erase single messages is always asked to erase everything, whatever is
    // selected. With single erasing, one row gives the one-message question, no row a notice, and
    // three rows MainMsgEraseMany filled with 3.
    const bool single = ModemObject->CanEraseSingle();
    std::string question;
    if (!single) {
        question = Lang->MainMsgEraseAll;
    } else if (rows.size() == 1) {
        question = Lang->MainMsgEraseOne;
    } else if (rows.empty()) {
        Box(Lang->MainMsgEraseNoneSelected, app::Title(), ui::MbOk, ui::IconInformation);
        busy.End();
        return;
    } else {
        question = mainrules::WithCount(Lang->MainMsgEraseMany, static_cast<uint32_t>(rows.size()));
    }
    if (Box(question, "Confirm", ui::MbOkCancel, ui::IconQuestion) == ui::IdOk) {
        SetAnimation(ImageListModemUpload);
        SetStatusText(Lang->MainStatusErasingMessages);
        Hourglass(true);
        if (single) {
            for (int row : rows) ModemObject->EraseMsg(row + 1);
        } else {
            ModemObject->EraseAllMsgs();
        }
        // The list is reloaded after any confirmed erase.
        ToolButtonReloadClick(this);
        Hourglass(false);
        ClearStatusText();
    }
    busy.End();
}

// ---------------------------------------------------------------- dialogs

void TFormMain::ShowDialogBusy(const std::string& Status, const std::function<void()>& Show) {
    // The status text stays shown while Show runs, and is cleared after it returns.
    TBusy busy(*this);
    busy.Begin();
    SetStatusText(Status);
    Show();
    ClearStatusText();
    busy.End();
}

void TFormMain::ToolButtonModemSettingsClick() {
    ShowDialogBusy(Lang->MainStatusShowingSettings, [] { ModemObject->ShowSettings(); });
}

void TFormMain::ToolButtonAboutClick() {
    ShowDialogBusy(Lang->MainStatusShowingInfo, [] { ModemObject->ShowInfo(); });
}

void TFormMain::MenuHelpAboutPellowClick() {
    ShowDialogBusy(Lang->MainStatusShowingInfo, [this] {
        // The About form is made on first use, parented to this window, and reused after that.
        if (!FormAboutPellow) FormAboutPellow = new TFormAboutPellow(this);
        FormAboutPellow->exec();
    });
}

void TFormMain::MenuSettingsPellowClick() {
    // Unlike the other dialogs, this one is shown without the busy bracket or a status text.
    if (!FormPellowSettings) FormPellowSettings = new TFormPellowSettings(this);
    FormPellowSettings->ShowModal();
}

// ----------------------------------------------------- list mouse and keys

void TFormMain::ExtListView1DblClick() {
    // Inputs of the list act only where their buttons would.
    if (!ToolButtonPlay->isEnabled()) return;
    // A double-click plays or views the selection and then reloads the list, but only when the
    // play button is enabled.
    ToolButtonPlayClick();
    ToolButtonReloadClick(this);
}

bool TFormMain::ExtListView1KeyDown(int Key) {
    // Return, Enter and Delete are reported as taken even when their button is disabled. Any other
    // key returns false.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        if (ToolButtonPlay->isEnabled()) ToolButtonPlayClick();
        return true;
    }
    if (Key == Qt::Key_Delete) {
        if (ToolButtonErase->isEnabled()) ToolButtonEraseClick();
        return true;
    }
    return false;
}
