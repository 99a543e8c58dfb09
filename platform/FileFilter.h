#pragma once
// The filter of a file dialog as the units give it ("Description|*.ext;*.x|
// Other|*.*") turned into the name filters of Qt's file dialog.
#include <string>

namespace ui {

// Qt's name filters, apart by ";;": each description with its patterns in
// parentheses, apart by blanks. A description that already ends in its
// patterns (or is nothing but them) shows them once. A pair without
// patterns and a description without its pair are left out.
std::string QtNameFilters(const std::string& Filter);

}  // namespace ui
