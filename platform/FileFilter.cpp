/*
 * Turns a filter of alternating descriptions and pattern lists, split on "|", into Qt name filters
 * joined by ";;". Patterns are split on ";" and blanks and compared as sorted lists, and
 * NameFilter decides whether a description already shows them.
 */
#include "platform/FileFilter.h"

#include <algorithm>
#include <vector>

#include "platform/StrUtils.h"

namespace ui {
namespace {

// The patterns of a text, apart by ";" or blanks, without empty ones.
std::vector<std::string> PatternsOf(const std::string& Text) {
    std::vector<std::string> out;
    std::string one;
    // The appended ";" flushes the last pattern, and any control character separates patterns just
    // as a blank does.
    for (char c : Text + ';') {
        if (c == ';' || static_cast<unsigned char>(c) <= ' ') {
            if (!one.empty()) out.push_back(one);
            one.clear();
        } else {
            one += c;
        }
    }
    return out;
}

bool SamePatterns(std::vector<std::string> A, std::vector<std::string> B) {
    std::sort(A.begin(), A.end());
    std::sort(B.begin(), B.end());
    return A == B;
}

std::string Joined(const std::vector<std::string>& Items, const std::string& Between) {
    std::string out;
    for (const std::string& item : Items) out += (out.empty() ? "" : Between) + item;
    return out;
}

// One description and its patterns as one of Qt's name filters, which Qt
// reads from the last parentheses, apart by blanks.
std::string NameFilter(const std::string& Description, const std::vector<std::string>& Patterns) {
    const std::string list = Joined(Patterns, " ");
    const std::string text = Trim(Description);
    // A description that is empty, or nothing but the same patterns, becomes the bare list.
    if (text.empty() || SamePatterns(PatternsOf(text), Patterns)) return list;
    if (text.back() == ')') {
        const auto open = text.rfind('(');
        if (open != std::string::npos) {
            // Example: "Text (*.txt;*.log)" with those patterns becomes "Text (*.txt *.log)", so
            // Qt can read them apart by blanks.
            const auto inner = PatternsOf(text.substr(open + 1, text.size() - open - 2));
            if (SamePatterns(inner, Patterns)) return text.substr(0, open) + "(" + Joined(inner, " ") + ")";
        }
    }
    return text + " (" + list + ")";
}

}  // namespace

std::string QtNameFilters(const std::string& Filter) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t bar; (bar = Filter.find('|', from)) != std::string::npos; from = bar + 1)
        parts.push_back(Filter.substr(from, bar - from));
    parts.push_back(Filter.substr(from));
    std::vector<std::string> filters;
    // Descriptions sit at even indices. A trailing description without its pattern list is
    // dropped, and so is a pair whose patterns are empty.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const auto patterns = PatternsOf(parts[i + 1]);
        if (!patterns.empty()) filters.push_back(NameFilter(parts[i], patterns));
    }
    return Joined(filters, ";;");
}

}  // namespace ui
