#include "tests/testkit/Desktop.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/testkit/TestKit.h"

namespace testkit {

namespace {

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> out;
    std::istringstream in(Text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// A panel along the bottom: task bar, notification area, clock.
const char* const kPanelRc = R"(panel_items = TS
panel_position = bottom center horizontal
panel_size = 100% 30
taskbar_mode = single_desktop
systray_padding = 6 2 6
systray_icon_size = 22
)";

}  // namespace

Desktop::Desktop() : Desktop(Options{}) {}

Desktop::Desktop(const Options& Opt) : opt_(Opt) {
    std::vector<std::string> need{"Xvfb", "xdotool"};
    if (opt_.WindowManager) need.push_back("openbox");
    if (opt_.Tray) need.push_back("tint2");
    for (const std::string& p : need)
        if (!HaveProgram(p)) missing_ += (missing_.empty() ? "" : ", ") + p;
    if (!missing_.empty()) {
        missing_ += " not installed (tools/install-deps.sh installs them)";
        return;
    }
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/pellow-desktop-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        error_ = "no folder for the desktop's logs";
        return;
    }
    dir_ = tmpl;

    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    // Xvfb picks a free display and writes its number to the descriptor.
    const std::string screen = std::to_string(opt_.Width) + "x" + std::to_string(opt_.Height) + "x24";
    xvfb_ = std::make_unique<Program>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                 "tcp"},
        Program::Options{.Output = dir_ + "/xvfb.log", .PassFd = fds[1], .EndsWithTest = true});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start: " + ReadFile(dir_ + "/xvfb.log");
        return;
    }
    display_ = ":" + number;
    // On a loaded machine the first client can find the server not yet
    // answering although it has told its number; a window manager started
    // then ends at once.
    if (!WaitFor([&] { return XdotoolOk({"getdisplaygeometry"}); }, 90)) {
        error_ = "Xvfb took no client: " + ReadFile(dir_ + "/xvfb.log");
        return;
    }

    // The window manager and the panel read the machine's own settings,
    // whatever private desktop folders the test has set for the programs.
    EnvChanges own = Env();
    own["XDG_CONFIG_HOME"] = dir_ + "/config";
    own["XDG_CONFIG_DIRS"] = "/etc/xdg";
    own["XDG_DATA_HOME"] = dir_ + "/data";
    own["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share";
    if (opt_.WindowManager) {
        // The window manager has taken the screen once it tells its desktops;
        // one that gave up on the display is started again.
        int starts = 0;
        const bool up = WaitFor(
            [&] {
                if (!wm_ || (!wm_->Running() && starts < 3)) {
                    wm_ = std::make_unique<Program>(
                        std::vector<std::string>{"openbox", "--sm-disable"},
                        Program::Options{.Env = own, .Output = dir_ + "/openbox.log", .EndsWithTest = true});
                    ++starts;
                }
                return XdotoolOk({"get_num_desktops"});
            },
            90);
        if (!up) {
            error_ = "openbox did not take the screen in " + std::to_string(starts) +
                     " starts: " + ReadFile(dir_ + "/openbox.log") +
                     (xvfb_->Running() ? "" : "; Xvfb has ended: " + ReadFile(dir_ + "/xvfb.log"));
            return;
        }
    }
    if (opt_.Tray) {
        WriteFile(dir_ + "/tint2rc", kPanelRc);
        panel_ = std::make_unique<Program>(
            std::vector<std::string>{"tint2", "-c", dir_ + "/tint2rc"},
            Program::Options{.Env = own, .Output = dir_ + "/tint2.log", .EndsWithTest = true});
        // The panel is up once its window is; it then owns the tray selection.
        if (!WaitFor([&] { return !WindowsOfClass("^[Tt]int2$").empty(); }, 90)) {
            error_ = "tint2 did not start: " + ReadFile(dir_ + "/tint2.log");
            return;
        }
    }
}

Desktop::~Desktop() {
    panel_.reset();
    if (wm_) wm_->Stop(2);
    if (xvfb_) xvfb_->Stop(2);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

EnvChanges Desktop::Env() const {
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", std::nullopt}};
}

std::string Desktop::Xdotool(const std::vector<std::string>& Args) const {
    std::vector<std::string> argv{"timeout", "10", "xdotool"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    EnvChanges env{{"DISPLAY", display_}};
    RunResult r = RunProgram(argv, env, 15);
    return r.Code == 0 ? r.Output : std::string();
}

bool Desktop::XdotoolOk(const std::vector<std::string>& Args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    return RunProgram(argv, {{"DISPLAY", display_}}, 10).Code == 0;
}

std::vector<std::string> Desktop::Windows(const std::string& Title) const {
    return Lines(Xdotool({"search", "--onlyvisible", "--name", Title}));
}

std::vector<std::string> Desktop::WindowsOfClass(const std::string& Class) const {
    return Lines(Xdotool({"search", "--onlyvisible", "--class", Class}));
}

std::string Desktop::WaitForWindow(const std::string& Title, double Seconds) const {
    std::string id;
    WaitFor(
        [&] {
            const auto found = Windows(Title);
            if (!found.empty()) id = found.front();
            return !id.empty();
        },
        Seconds);
    return id;
}

bool Desktop::Exists(const std::string& Window) const { return XdotoolOk({"getwindowname", Window}); }

Desktop::Geometry Desktop::GeometryOf(const std::string& Window) const {
    Geometry g;
    for (const std::string& line : Lines(Xdotool({"getwindowgeometry", "--shell", Window}))) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq);
        const int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") g.X = v;
        else if (k == "Y") g.Y = v;
        else if (k == "WIDTH") g.Width = v;
        else if (k == "HEIGHT") g.Height = v;
    }
    return g;
}

std::string Desktop::Focus() const {
    const auto l = Lines(Xdotool({"getwindowfocus", "-f"}));
    return l.empty() ? std::string() : l.front();
}

bool Desktop::Activate(const std::string& Window) const {
    if (opt_.WindowManager) XdotoolOk({"windowactivate", "--sync", Window});
    else XdotoolOk({"windowfocus", "--sync", Window});
    return WaitFor([&] { return Focus() == Window; }, 10);
}

void Desktop::Key(const std::string& Keys) const { XdotoolOk({"key", "--delay", "60", Keys}); }

void Desktop::Type(const std::string& Text) const { XdotoolOk({"type", "--delay", "60", Text}); }

void Desktop::Click(const std::string& Window, int X, int Y, int Button, int Repeat) const {
    // Clicks that are not meant as one double click come further apart than
    // the double-click time, as a hand's do: the program's toolkit would
    // take a press soon after the last one, at its place, as the second of a
    // double click (Qt then hands on the double click alone, no press).
    std::this_thread::sleep_until(lastClick_ + kDoubleClickTime + std::chrono::milliseconds(100));
    XdotoolOk({"mousemove", "--window", Window, std::to_string(X), std::to_string(Y)});
    // A double click's presses come 80 ms apart, well within that time.
    XdotoolOk({"click", "--repeat", std::to_string(Repeat), "--delay", "80", std::to_string(Button)});
    lastClick_ = std::chrono::steady_clock::now();
}

std::vector<std::string> Desktop::TrayIcons(const std::string& Class) const {
    std::vector<std::string> icons;
    const int panelTop = opt_.Height - 30;
    for (const std::string& w : WindowsOfClass(Class)) {
        const Geometry g = GeometryOf(w);
        if (g.Width > 0 && g.Width <= 32 && g.Height <= 32 && g.Y >= panelTop) icons.push_back(w);
    }
    return icons;
}

bool Desktop::Screenshot(const std::string& Png, const std::string& Window) const {
    if (!HaveProgram("import")) return false;
    std::vector<std::string> argv{"import", "-window", Window.empty() ? "root" : Window};
    if (!Window.empty()) argv.push_back("-frame");
    argv.push_back(Png);
    return RunProgram(argv, {{"DISPLAY", display_}}, 30).Code == 0;
}

}  // namespace testkit
