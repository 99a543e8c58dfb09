#pragma once
// Where a real file dialog stands when it comes up: the folder it shows and
// the name in its file name box, caught while the dialog runs and then
// cancelled, so a test can open one through the Qt interface of the UI seam.
#include <functional>
#include <string>

namespace testkit {

struct ShownFileDialog {
    bool shown = false;
    std::string folder;
    std::string name;
};

// Runs Open (which brings up a file dialog and waits for it), looks at the
// dialog as it shows and cancels it.
ShownFileDialog CatchFileDialog(const std::function<void()>& Open);

}  // namespace testkit
