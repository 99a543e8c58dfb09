#pragma once
// Reading a program's serial log (the channel's log file: a block per
// exchange, headed "###" and its description, then a line per command and
// reply) for the events of a whole-program run.
#include <string>

namespace testkit {

// Whether the last exchange of that Description in Log (one that comes after
// the last exchange named After, when After is given) was answered OK: the
// end of a step of the program's work.
inline bool LogAnswered(const std::string& Log, const std::string& Description, const std::string& After = "") {
    const auto block = [&](const std::string& Name) { return Log.rfind("###" + Name + "\r\n"); };
    const std::size_t from = After.empty() ? 0 : block(After);
    const std::size_t at = block(Description);
    if (from == std::string::npos || at == std::string::npos || at < from) return false;
    const std::size_t ok = Log.find("-> \"OK\"", at);
    return ok != std::string::npos && ok < Log.find("###", at + 3);
}

}  // namespace testkit
