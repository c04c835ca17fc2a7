// The check digit of the label's EAN-13 barcode value, as the label composer
// appends it. The barcode routines check and complete the symbols they draw
// with their own rule, barcode::gs1CheckDigit(), which differs on texts that
// are not twelve digits.
#pragma once

#include <QStringView>

namespace velmora {

// The EAN-13 check digit over the first twelve characters of `text`, padded:
// positions numbered 1..12 from the left; a missing position (a text shorter
// than twelve) or one that does not hold a digit counts as 0, and characters
// after the twelfth are ignored. total = 3 x (even positions) + (odd
// positions); the digit is (10 - total mod 10) mod 10. For twelve digits it
// is the standard EAN-13 check digit.
int paddedEan13CheckDigit(QStringView text);

} // namespace velmora
