#pragma once
// The colours that the programs' drawn pictures share, so that Pellow's and
// Murmel's icons and tool pictures keep one look.
#include <QColor>

namespace palette {

inline const QColor kOutline(40, 40, 48);
inline const QColor kPaper(250, 250, 245);
// New messages.
inline const QColor kNew(255, 190, 0);
// Go, a lit light.
inline const QColor kGo(20, 150, 40);
// The modem's case.
inline const QColor kModemBody(214, 205, 180);

}  // namespace palette
