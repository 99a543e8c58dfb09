#include "platform/App.h"

#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "platform/Ui.h"

namespace app {
namespace {
std::atomic<uint64_t> g_pumps{0};
std::function<void()> g_pumpObserver;
std::mutex g_titleLock;
std::string g_title;
}  // namespace

void ProcessMessages() {
    ++g_pumps;
    if (g_pumpObserver) g_pumpObserver();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

uint64_t PumpCount() { return g_pumps.load(); }

void SetPumpObserver(std::function<void()> observer) { g_pumpObserver = std::move(observer); }

void SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(g_titleLock);
    g_title = title;
}

std::string Title() {
    std::lock_guard<std::mutex> lock(g_titleLock);
    return g_title;
}

std::string ExceptionText(const std::exception& e) {
    std::string msg = e.what();
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    return msg;
}

void ShowException(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return;
    ui::MessageSpec spec;
    spec.text = ExceptionText(e);
    spec.caption = Title();
    spec.buttons = ui::MbOk;
    spec.icon = ui::IconError;
    ui::MessageBox(spec);
}

void Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception("Unknown exception"));
    }
}

namespace {

bool Set(const char* Name) {
    const char* v = std::getenv(Name);
    return v && *v;
}

// One platform name, its arguments after a colon left off.
bool PlatformReachable(std::string Platform) {
    Platform = Platform.substr(0, Platform.find(':'));
    if (Platform == "xcb") return Set("DISPLAY");
    if (Platform.rfind("wayland", 0) == 0) return Set("WAYLAND_DISPLAY");
    return !Platform.empty();
}

std::string ProgramName(int Argc, char** Argv) {
    std::string name = Argc > 0 && Argv && Argv[0] ? Argv[0] : "";
    name = name.substr(name.rfind('/') + 1);
    return name.empty() ? ProgramFile().substr(ProgramFile().rfind('/') + 1) : name;
}

// What the toolkit says while the application object is made. A display
// that is named but cannot be opened shows only there: the toolkit then
// reports a fatal error and aborts. Its messages are kept until the object
// is made, then handed on to the handler that was there before; a fatal one
// ends the program with its one line instead, giving the first reason the
// toolkit's platform layer gave.
struct KeptMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
std::string g_starting;  // the program's name while its application object is made
QtMessageHandler g_previousHandler = nullptr;
std::vector<KeptMessage> g_kept;

void OnStartMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type != QtFatalMsg) {
        g_kept.push_back({Type, Context.file, Context.line, Context.function, Context.category, Text});
        return;
    }
    // The platform's own words say why (the toolkit's fatal text only that none started).
    QString reason = QStringLiteral("no platform plugin could be started");
    for (const KeptMessage& m : g_kept) {
        if (m.category && QLatin1String(m.category).startsWith(QLatin1String("qt.qpa"))) {
            reason = m.text;
            break;
        }
    }
    std::fprintf(stderr, "%s: needs a graphical display, but none could be opened (%s)\n", g_starting.c_str(),
                 reason.simplified().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(DisplayExitCode);
}

// The platform a -platform option names; the toolkit takes it over
// QT_QPA_PLATFORM. Null when there is none.
const char* PlatformOption(int Argc, char** Argv) {
    for (int i = 1; i + 1 < Argc; ++i)
        if (std::strcmp(Argv[i], "-platform") == 0 || std::strcmp(Argv[i], "--platform") == 0) return Argv[i + 1];
    return nullptr;
}

// Runs before the toolkit's application object is made: a program without
// a display ends here.
int& BeforeTheToolkit(int& Argc, char** Argv) {
    g_starting = ProgramName(Argc, Argv);
    const char* platform = PlatformOption(Argc, Argv);
    if (!DisplayReachable(platform)) {
        std::fprintf(stderr, "%s: %s\n", g_starting.c_str(), NoDisplayText(platform).c_str());
        std::fflush(stderr);
        std::_Exit(DisplayExitCode);
    }
    g_kept.clear();
    g_previousHandler = qInstallMessageHandler(OnStartMessage);
    return Argc;
}

void AfterTheToolkit() {
    qInstallMessageHandler(g_previousHandler);
    std::vector<KeptMessage> kept;
    kept.swap(g_kept);
    for (const KeptMessage& m : kept) {
        const QMessageLogContext context(m.file, m.line, m.function, m.category);
        qt_message_output(m.type, context, m.text);
    }
}

}  // namespace

bool DisplayReachable(const char* Platform) {
    const char* named = Platform ? Platform : std::getenv("QT_QPA_PLATFORM");
    if (!named || !*named) return Set("WAYLAND_DISPLAY") || Set("DISPLAY");
    const std::string list = named;
    for (std::size_t at = 0;;) {
        const std::size_t end = list.find(';', at);
        if (PlatformReachable(list.substr(at, end == std::string::npos ? std::string::npos : end - at))) return true;
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

std::string NoDisplayText(const char* Platform) {
    const char* named = Platform ? Platform : std::getenv("QT_QPA_PLATFORM");
    if (!named || !*named) return "needs a graphical display, but neither DISPLAY nor WAYLAND_DISPLAY is set";
    return std::string("needs a graphical display, but none is set for the platform \"") + named +
           "\" (DISPLAY for X11, WAYLAND_DISPLAY for Wayland)";
}

std::string ToolkitTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

Application::Application(int& argc, char** argv) : QApplication(BeforeTheToolkit(argc, argv), argv) {
    AfterTheToolkit();
    // Qt's own texts in the user's language; a language Qt has no
    // translation for keeps them in English.
    auto* toolkit = new QTranslator(this);
    if (toolkit->load(QLocale(), "qtbase", "_", QString::fromStdString(ToolkitTranslationsFolder())))
        installTranslator(toolkit);
    else
        delete toolkit;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception("Unknown exception"));
    }
    return false;
}

std::string SystemName() {
    utsname u{};
    return uname(&u) == 0 ? u.sysname : "Linux";
}

std::string SystemRelease() {
    utsname u{};
    return uname(&u) == 0 ? u.release : "";
}

int PrimaryLanguageId() {
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string locale;
    for (const char* v : vars) {
        const char* s = std::getenv(v);
        if (s && *s) {
            locale = s;
            break;
        }
    }
    if (locale.empty()) return 9;
    const std::string lang = locale.substr(0, locale.find_first_of("_.@"));
    static const std::map<std::string, int> ids = {
        {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},
        {"el", 8},  {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14},
        {"is", 15}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19}, {"no", 20}, {"nb", 20},
        {"nn", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27},
        {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"id", 33}, {"uk", 34}, {"sl", 36},
        {"et", 37}, {"lv", 38}, {"lt", 39}, {"vi", 42}, {"eu", 45}};
    const auto it = ids.find(lang);
    return it == ids.end() ? 9 : it->second;
}

namespace {
std::mutex g_postLock;
}  // namespace

void PostEvent(QObject* Receiver, QEvent* Event) {
    std::lock_guard<std::mutex> guard(g_postLock);
    QCoreApplication::postEvent(Receiver, Event);
}

// The event was queued while the poster held the lock: taking it here comes
// after the poster let go of it.
void ReceivePostedEvent() { std::lock_guard<std::mutex> guard(g_postLock); }

namespace {

// The one filter the application object has of ours: it takes the posting
// lock, then hands the event to the program's filters, the newest first.
// Entries are only set to null while it hands an event on, as a filter may
// open a box whose events come here again, or remove a filter.
class TApplicationFilters : public QObject {
public:
    using QObject::QObject;
    std::vector<QPointer<QObject>> Filters;
    int Depth = 0;

    void Tidy() {
        if (Depth == 0) std::erase_if(Filters, [](const QPointer<QObject>& f) { return f.isNull(); });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Filters.empty()) return false;
        ReceivePostedEvent();
        ++Depth;
        bool taken = false;
        for (std::size_t i = Filters.size(); i-- > 0 && !taken;) {
            QObject* filter = i < Filters.size() ? Filters[i].data() : nullptr;
            taken = filter && filter->eventFilter(Watched, Event);
        }
        --Depth;
        return taken;
    }
};

QPointer<TApplicationFilters> g_applicationFilters;

}  // namespace

void AddApplicationFilter(QObject* Filter) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !Filter) return;
    if (!g_applicationFilters || g_applicationFilters->parent() != application) {
        g_applicationFilters = new TApplicationFilters(application);
        application->installEventFilter(g_applicationFilters);
    }
    RemoveApplicationFilter(Filter);
    g_applicationFilters->Tidy();
    g_applicationFilters->Filters.emplace_back(Filter);
}

void RemoveApplicationFilter(QObject* Filter) {
    if (!g_applicationFilters) return;
    for (QPointer<QObject>& f : g_applicationFilters->Filters)
        if (f == Filter) f = nullptr;
    g_applicationFilters->Tidy();
}

void* LoadLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* GetProcAddress(void* library, const std::string& name) {
    return library ? dlsym(library, name.c_str()) : nullptr;
}

void FreeLibrary(void* library) {
    if (library) dlclose(library);
}

std::string LibraryPath(const std::string& Name) {
    if (Name.find('/') != std::string::npos) return Name;
    std::string file = Name;
    if (file.size() >= 4) {
        const std::string ext = file.substr(file.size() - 4);
        if (SameText(ext, ".dll") || SameText(ext, ".ocx")) file.resize(file.size() - 4);
    }
    return ProgramFolder() + "/" + file + ".so";
}

std::string ProgramFile() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, static_cast<std::size_t>(n));
}

namespace {
std::mutex g_folderLock;
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}
}  // namespace

void OverrideProgramFolder(const std::string& Folder) {
    std::lock_guard<std::mutex> guard(g_folderLock);
    FolderOverride() = Folder;
}

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> guard(g_folderLock);
        if (!FolderOverride().empty()) return FolderOverride();
    }
    const std::string p = ProgramFile();
    if (p.empty()) return ".";
    const auto slash = p.rfind('/');
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace app
