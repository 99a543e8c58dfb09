#pragma once
// The desktop's autostart in step with the registry's Run keys: every text
// value under "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" of HKCU is an
// entry "<name>.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), every one of HKLM an entry in the machine's
// ($XDG_CONFIG_DIRS' first folder/autostart, /etc/xdg/autostart by default),
// whose Exec line is the value's data. A value with empty data stands for no
// entry, as it starts nothing. RunOnce has no counterpart there.
//
// An entry made here carries the line "X-Pellow-Run=<hive name>"; only such
// entries are ever removed, so an entry of the user's own that happens to
// have the same name outlives the value. It names its program in TryExec
// too, so that the desktop passes it over once the program is gone (the
// package's removal takes away the machine's entries; the users' stay).
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace xdgautostart {

// The key whose values are mirrored, below the root of HKCU and HKLM.
inline constexpr const char* RunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The autostart folder of Hive's entries; "" for a hive without any (HKCR).
std::string Folder(registry::THive Hive);
// The file name of the entry for a value: the name with "%", "/" and a
// leading "." percent-encoded, and ".desktop".
std::string EntryFileName(const std::string& ValueName);
// The program and its arguments in a value's data. The data is the
// program's path in double quotes, a blank and its options; the path is
// taken as it stands (it may hold quotes and blanks itself): the longest
// quoted beginning that names a program file, else the quoted beginning up
// to the first quote that a blank or the end follows. The options, and data
// of any other form, are split by the command-line rules.
std::vector<std::string> RunArguments(const std::string& Data);
// The Exec line for a value's data: the program and its options as separate
// arguments, quoted and escaped as desktop entries want them. "" when the
// data names no program.
std::string ExecLine(const std::string& Data);
// The whole entry for a value of Hive; "" when the data names no program.
std::string EntryText(const std::string& ValueName, const std::string& Data, registry::THive Hive);
// Whether Text is an entry made here for Hive.
bool IsOwnEntry(const std::string& Text, registry::THive Hive);

// Pieces of desktop entries that every desktop mirror uses.
// Text as a desktop entry's string value holds it (its escapes applied).
std::string EscapedValue(const std::string& Text);
// A text to show (a name, a comment) as a string value: bytes that are no
// UTF-8 as replacement characters, since the desktop reads no other text.
std::string DisplayValue(const std::string& Text);
// One argument of an Exec line: in double quotes where a character has a
// meaning of its own there (or always with Quote), "%" doubled everywhere
// since it starts a field code.
std::string ExecArgument(const std::string& Arg, bool Quote);
// An argument of a command for the desktop: a text, or the place where the
// desktop puts the path of the file it opens (the field code %f).
struct TExecArgument {
    std::string Text;
    bool File = false;
};
// The line "TryExec=<program>" that lets the desktop pass over an entry
// whose program is gone; "" when no string value can hold the program as it
// is (bytes that are no UTF-8, control characters but line ends and tabs).
std::string TryExecLine(const std::string& Program);
// The Exec line (as the entry's string value) that starts Args[0] with
// exactly the other arguments. Each argument is quoted and escaped; one that
// no Exec line can carry as it is (bytes that are no UTF-8, control
// characters but line ends and tabs, a "%" in the program, which the desktop
// looks up before it undoes the doubling) makes the line a call of /bin/sh
// that rebuilds every argument byte for byte from octal escapes.
std::string ExecLineOf(const std::vector<TExecArgument>& Args);
// The whole file; "" when it cannot be read.
std::string ReadText(const std::string& Path);
// Writes the file whole or not at all (a temporary file renamed over it).
bool WriteAtomically(const std::string& Path, const std::string& Text);

// Brings Hive's autostart folder in step with its Run key: writes the entry
// of each value, removes the entries made here whose value is gone. Raises
// std::runtime_error naming what could not be written or removed, after
// doing all it could.
void Sync(registry::THive Hive);
// The registry's change hook: syncs the hive when its Run key, or a key
// above it, has changed.
void OnRegistryChange(const registry::TRegChange& Change);

}  // namespace xdgautostart
