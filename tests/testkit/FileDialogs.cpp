/*
 * A 20 ms timer polls for the active modal QFileDialog while Open runs. The first one found is
 * read and rejected, which ends its modal wait so Open can return.
 */
#include "tests/testkit/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace testkit {

ShownFileDialog CatchFileDialog(const std::function<void()>& Open) {
    ShownFileDialog shown;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The timer fires only while Open runs an event loop; if no dialog appears, shown stays
        // false.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        look.stop();
        shown.shown = true;
        shown.folder = dialog->directory().absolutePath().toStdString();
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) shown.name = edit->text().toStdString();
        dialog->reject();
    });
    look.start();
    Open();
    return shown;
}

}  // namespace testkit
