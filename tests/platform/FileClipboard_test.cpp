/*
 * Checks how a file path is offered to other programs: as MIME data marking the file as copied in
 * the URI-list, GNOME and KDE formats, on the system clipboard, and as plain text in a drag. The
 * drag is run by a replaceable runner, which the drag test swaps for a recorder and then puts
 * back.
 */
#include "platform/FileClipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <string>

#include "tests/testkit/App.h"
#include "tests/testkit/TestKit.h"

namespace {

using testkit::App;

// Gives the raw bytes of one MIME format as a string, empty when the data lacks that format.
std::string Format(const QMimeData& d, const char* type) { return d.data(type).toStdString(); }

TEST(CopiedFileData, OffersTheFileAsCopiedFileManagersTakeIt) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/Voic0001.wav";
    auto d = fileclip::CopiedFileData(path);
    const std::string url = "file://" + path;
    // The URI list ends its line with CR LF, while the GNOME form puts the verb on its own line
    // and the URL after it without a line end.
    EXPECT_EQ(Format(*d, "text/uri-list"), url + "\r\n");
    EXPECT_EQ(Format(*d, "x-special/gnome-copied-files"), "copy\n" + url);
    EXPECT_EQ(Format(*d, "application/x-kde-cutselection"), "0");

    auto spaced = fileclip::CopiedFileData("/home/anna/Grüße und Töne/Voic 1.wav");
    // Blanks and UTF-8 bytes are percent-encoded in the URL, yet urls() still turns back into the
    // path as given.
    EXPECT_EQ(Format(*spaced, "x-special/gnome-copied-files"),
              "copy\nfile:///home/anna/Gr%C3%BC%C3%9Fe%20und%20T%C3%B6ne/Voic%201.wav");
    ASSERT_EQ(spaced->urls().size(), 1);
    EXPECT_EQ(spaced->urls()[0].toLocalFile().toStdString(), "/home/anna/Grüße und Töne/Voic 1.wav");

    const std::string cwd = std::filesystem::current_path().string();
    auto relative = fileclip::CopiedFileData("Voic0002.wav");
    // A relative path is made absolute against the current folder.
    EXPECT_EQ(relative->urls()[0].toLocalFile().toStdString(), cwd + "/Voic0002.wav");
}

TEST(PutFileOnClipboard, PutsAReadableFileAndLeavesTheClipboardOtherwise) {
    App();
    testkit::TempHome home;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("before");
    EXPECT_FALSE(fileclip::PutFileOnClipboard(home.Path() + "/missing.wav"));
    // Neither a missing file nor a folder is put on the clipboard, and the text already there
    // stays.
    EXPECT_FALSE(fileclip::PutFileOnClipboard(home.Path()));
    EXPECT_EQ(clipboard->text().toStdString(), "before");

    const std::string path = home.Path() + "/Voic0003.wav";
    testkit::WriteFile(path, "RIFF");
    ASSERT_TRUE(fileclip::PutFileOnClipboard(path));
    const QMimeData* d = clipboard->mimeData();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->urls().size(), 1);
    EXPECT_EQ(d->urls()[0].toLocalFile().toStdString(), path);
    EXPECT_EQ(Format(*d, "x-special/gnome-copied-files"), "copy\nfile://" + path);
}

TEST(DragText, OffersThePathAsTextForCopyingOnly) {
    App();
    QWidget source;
    std::string offered;
    QStringList formats;
    Qt::DropActions allowed;
    QObject* from = nullptr;
    Qt::DropAction answer = Qt::CopyAction;
    // The recorder keeps what the drag was given and returns answer, which the test changes to
    // model a drag with and without a drop.
    auto previous = fileclip::SetDragRunner([&](QObject* Source, QMimeData* Data, Qt::DropActions Allowed) {
        from = Source;
        offered = Data->text().toStdString();
        formats = Data->formats();
        allowed = Allowed;
        return answer;
    });
    EXPECT_TRUE(fileclip::DragText(&source, "/home/anna/Voic0004.wav"));
    EXPECT_EQ(from, &source);
    EXPECT_EQ(offered, "/home/anna/Voic0004.wav");
    EXPECT_EQ(formats, QStringList{"text/plain"});
    EXPECT_EQ(allowed, Qt::DropActions(Qt::CopyAction));
    answer = Qt::IgnoreAction;
    EXPECT_FALSE(fileclip::DragText(&source, "/x")) << "a drag that ends without a drop";
    // Restoring the previous runner keeps the recorder out of later tests.
    fileclip::SetDragRunner(previous);
}

}  // namespace
