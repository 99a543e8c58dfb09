// The tray dialog's modem checks: starting the workers one at a time, what
// their posted messages change, the retries and error boxes, and the mail of
// the new files after a check.
#include "murmel/DebugLog.h"
#include "murmel/DeleteThread.h"
#include "murmel/ModemDialogue.h"
#include "murmel/MurmelDlg.h"
#include "murmel/MurmelProfile.h"
#include "murmel/MurmelStrings.h"
#include "murmel/ReadThread.h"
#include "murmel/WorkerMessages.h"
#include "platform/Mail.h"
#include "platform/Ui.h"

namespace murmel {

// Splits LParam into its four low bytes, low byte first, each 0 to 255. The cast to unsigned keeps
// a negative value from shifting in ones. Example: 0x04030201 gives newCount 1, percent 2,
// voiceCount 3, faxCount 4.
NewMessageCounts SplitCounts(int64_t LParam) {
    const auto byte = [LParam](int i) { return static_cast<int>(static_cast<uint64_t>(LParam) >> (8 * i) & 0xFF); };
    return {byte(0), byte(1), byte(2), byte(3)};
}

}  // namespace murmel

using namespace murmel;

// The flag is set and the display refreshed before the join, so the status reads "checking" while
// the GUI thread waits for a worker still held. A worker must be joined before m_hThread can take
// the new one.
void CMurmelDlg::checkmodem() {
    DebugLogDialog("checkmodem() (ruft Thread auf)");
    m_bChecking = true;
    if (m_hThread.joinable()) {
        UpdateDisplay();
        m_hThread.join();
    }
    m_hThread = std::thread([] { ReadThread(nullptr); });
}

// A request while a worker is held, running or not yet joined, only refreshes the display. The
// worker is joined in OnThreaderror.
void CMurmelDlg::OnCheckmodem() {
    DebugLogDialog("OnCheckmodem()");
    if (!m_hThread.joinable()) checkmodem();
    UpdateDisplay();
}

// Only a Yes starts the erase worker. As in checkmodem, any held worker is first joined on the GUI
// thread.
void CMurmelDlg::OnDeletememory() {
    DebugLogDialog("OnDeletememory()");
    if (MessageBox({LoadString(IdsDeleteQuestion), "Murmel", ui::MbYesNo, ui::IconWarning}) != ui::IdYes) return;
    m_bChecking = true;
    UpdateDisplay();
    if (m_hThread.joinable()) {
        DebugLogDialog("   Auf zweiten Task warten.");
        m_hThread.join();
    }
    m_hThread = std::thread([] { DeleteThread(nullptr); });
}

// WParam is the number of the last file already on disk, so the new messages are before+1 to
// before+newCount. Example: WParam 5 and newCount 3 give last read 5, newest 8 and current 6. The
// memory counts are stored even for the erase report (255).
int64_t CMurmelDlg::OnNewmessages(int64_t WParam, int64_t LParam) {
    DebugLogDialog("OnNewmessages() %li, %li", static_cast<long>(WParam), static_cast<long>(LParam));
    const NewMessageCounts c = SplitCounts(LParam);
    m_nPercent = c.percent;
    m_nVoicecount = c.voiceCount;
    m_nFaxcount = c.faxCount;
    // After an erase: only the counts change, and the display stays until the next refresh.
    if (c.newCount == 255) return 0;
    const int before = static_cast<int>(WParam);
    m_nLastreadmessage = before;
    m_nNewcount = c.newCount;
    m_nNewest = before + c.newCount;
    m_bVoiceReported = true;
    const bool autoplay = GetProfileFlag(kOptions, "Autoplay", kFlagOn);
    // Only while nothing plays. Message 6 is above last read 5, so playmessage only marks it
    // pending, and it starts when its file is reported.
    if (!m_hWaveOut) {
        if (c.newCount != 0 && m_bHidden && autoplay) {
            DebugLogDialog("   Sofort spielen.");
            m_nCurrent = before + 1;
            playmessage(m_nCurrent);
        } else if (m_nPending == -1 && c.newCount != 0) {
            m_nCurrent = before + 1;
        }
    }
    UpdateDisplay();
    return 0;
}

// Each notice means the next file is written. LParam is only logged. A message waiting for exactly
// this file starts now.
int64_t CMurmelDlg::OnMessageready(int64_t, int64_t LParam) {
    DebugLogDialog("OnMessageready() Nummer: %li", static_cast<long>(LParam));
    ++m_nLastreadmessage;
    if (m_nPending == m_nLastreadmessage) playmessage(m_nLastreadmessage);
    UpdateDisplay();
    return 0;
}

int64_t CMurmelDlg::OnNewmessagesfax(int64_t, int64_t LParam) {
    DebugLogDialog("OnNewmessagesfax() Anzahl: %li", static_cast<long>(LParam));
    m_bFaxReported = true;
    UpdateDisplay();
    // A box of no window, above all others, so that it is seen while the
    // dialog sits in the tray and holds nothing up.
    ui::MessageBox({LoadString(IdsNewFax) + std::to_string(LParam) + LoadString(IdsNewFaxEnd), LoadString(IdsFaxCaption),
                    ui::MbOk, ui::IconInformation, 0, ui::Modality::None, nullptr, true});
    return 0;
}

void CMurmelDlg::ErrorBox(int StringId, const std::string& Note) {
    MessageBox({LoadString(StringId) + Note, "Murmel", ui::MbOk, ui::IconError});
}

// Also the worker's end notice (NoError). The counts shrink to the files written. Example: newest
// 8, last read 6 and new 3 give new 1 and newest 6. A pending 7 is dropped, and a current 8
// becomes 6.
int64_t CMurmelDlg::OnThreaderror(int64_t, int64_t LParam) {
    DebugLogDialog("OnThreaderror() Code: %li", static_cast<long>(LParam));
    // The new messages are only those that were written.
    m_nNewcount -= m_nNewest - m_nLastreadmessage;
    m_nNewest = m_nLastreadmessage;
    if (m_nPending > m_nLastreadmessage) m_nPending = -1;
    if (m_nCurrent > m_nLastreadmessage) m_nCurrent = m_nLastreadmessage;

    bool restarted = false;
    switch (LParam) {
    case ErrorCom:
    case ErrorModem:
        // Failures count over the whole run: the third one is shown.
        if (--m_errorcnt != 0) {
            checkmodem();
            restarted = true;
        } else {
            if (LParam == ErrorCom) ErrorBox(IdsComError, PortInUseNote());
            else ErrorBox(IdsModemError);
            // After the box the count starts over, so two further failures retry silently again.
            m_errorcnt = 3;
        }
        break;
    case ErrorMemory: ErrorBox(IdsOutOfMemory); break;
    case ErrorFile: ErrorBox(IdsFileError); break;
    case NoError:
        // Mail goes out only after a check that ended without error, with the option on and new
        // files present.
        if (GetProfileFlag(kOptions, "Mailmessages", kFlagOff) && m_nNewcount != 0) MailNewMessages();
        break;
    default: break;
    }
    // A retry now holds m_hThread and keeps the flags set. Otherwise the worker that posted is
    // joined and both flags clear.
    if (!restarted) {
        DebugLogDialog("Auf Thread-Ende warten.");
        if (m_hThread.joinable()) m_hThread.join();
        DebugLogDialog("   Thread-Ende erreicht.");
        m_bChecking = false;
        m_bDeleting = false;
    }
    UpdateDisplay();
    return 0;
}

// Attaches newest first. Example: newest 8 and new 3 give Voic0008, Voic0007, Voic0006. One path
// over kMaxPath ends it with no mail and no box. The recipient is the profile's address, as
// "SMTP:" plus the address.
void CMurmelDlg::MailNewMessages() {
    std::vector<mail::Attachment> files;
    // Newest first.
    for (int i = 0; i < m_nNewcount; ++i) {
        const std::string name = MessageFileName(m_nNewest - i);
        const std::string path = OutputFolder() + name;
        if (path.size() > kMaxPath) return;
        files.push_back({path, name});
    }
    if (!MapiAvailable()) {
        MailErrorBox();
        return;
    }
    const std::string address = GetProfileString(kOptions, "Mailadress", "");
    const mail::Message message{LoadString(IdsMailSubject), LoadString(IdsMailText), {{address, "SMTP:" + address}},
                                std::move(files)};
    if (mail::Send(message) != mail::Result::Done) MailErrorBox();
}
