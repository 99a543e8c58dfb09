/*
 * Resolves the user's and the machine's XDG base folders from environment variables, with the
 * standard fallbacks under $HOME or fixed system paths. A single-folder variable is used only when
 * it holds an absolute path. A list variable is split on colons and its relative or empty entries
 * are dropped. The desktop folder comes from the user-dirs.dirs file under ConfigHome and falls
 * back to the home folder.
 */
#include "platform/UserDirs.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace userdirs {

// Trailing slashes go but "/" itself stays: HOME="/home/u//" gives "/home/u", and an unset or
// empty HOME gives ".".
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : ".";
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
}

std::string ConfigHome() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // Unlike StateHome, an accepted value keeps any trailing "/".
    return x && *x == '/' ? std::string(x) : HomeFolder() + "/.config";
}

namespace {

// The absolute folders of a colon-separated list, without trailing "/";
// relative entries are not valid there and are skipped. Fallback when none.
std::vector<std::string> FolderList(const char* Variable, const std::string& Fallback) {
    const char* x = std::getenv(Variable);
    const std::string dirs = x ? x : "";
    std::vector<std::string> out;
    std::size_t at = 0;
    // Example: "/a/:rel::/b" gives {"/a", "/b"}; "rel" and the empty entry fail the leading-"/"
    // test.
    while (at < dirs.size()) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(at, colon - at);
        if (!dir.empty() && dir.front() == '/') {
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            out.push_back(dir);
        }
        at = colon + 1;
    }
    // Fallback entries are taken as given, without the absolute-path check or trimming.
    if (out.empty()) {
        for (std::size_t from = 0; from < Fallback.size();) {
            std::size_t colon = Fallback.find(':', from);
            if (colon == std::string::npos) colon = Fallback.size();
            out.push_back(Fallback.substr(from, colon - from));
            from = colon + 1;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ConfigDirs() { return FolderList("XDG_CONFIG_DIRS", "/etc/xdg"); }

// ConfigDirs is never empty, because the fallback "/etc/xdg" always yields one entry.
std::string FirstConfigDir() { return ConfigDirs().front(); }

std::string DataHome() {
    const char* x = std::getenv("XDG_DATA_HOME");
    return x && *x == '/' ? std::string(x) : HomeFolder() + "/.local/share";
}

std::string StateHome() {
    const char* x = std::getenv("XDG_STATE_HOME");
    if (!x || *x != '/') return HomeFolder() + "/.local/state";
    std::string s = x;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::vector<std::string> DataDirs() { return FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }

namespace {

// XDG_DESKTOP_DIR="$HOME/Desktop": the quoted value with $HOME expanded, as
// the user-dirs tools write it.
std::string DesktopEntry() {
    // The first XDG_DESKTOP_DIR line wins, quoted or not, and only a leading "$HOME" is expanded:
    // "\"$HOME/Desktop\"" becomes HomeFolder() + "/Desktop". A relative result or a missing file
    // gives "", so DesktopFolder uses the home folder.
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
        if (value.empty() || value.front() != '/') return "";
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        return value;
    }
    return "";
}

}  // namespace

std::string DesktopFolder() {
    const std::string d = DesktopEntry();
    return d.empty() ? HomeFolder() : d;
}

}  // namespace userdirs
