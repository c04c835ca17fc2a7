// The EAN/UPC check digit, shared by the label composer and the barcode encoders.
#pragma once

#include <QStringView>

namespace velmora {

// Standard EAN-13 check digit over the first twelve characters of `text`:
// positions numbered 1..12 from the left; a missing position or one that does
// not hold a digit counts as 0. total = 3 x (even positions) + (odd positions);
// the digit is (10 - total mod 10) mod 10.
int ean13CheckDigit(QStringView text);

} // namespace velmora
