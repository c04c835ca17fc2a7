// Windows-1254 (Turkish) <-> UTF-8 at the database and serial boundaries.
// Inside the program every text is a QString (UTF-16) built from UTF-8.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

namespace velmora {

// A text that has no Windows-1254 form, or bytes that are not Windows-1254.
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const QString &message);
};

// Decodes Windows-1254 bytes. The undefined bytes (0x81, 0x8D, 0x8E,
// 0x8F, 0x90, 0x9D, 0x9E) throw EncodingError unless `lenient`, where they
// become U+FFFD.
QString fromCp1254(const QByteArray &bytes, bool lenient = false);

// Windows-1254 bytes as UTF-8 into `out` (replacing its content), the lenient
// decoding's way (undefined bytes become U+FFFD): the same bytes as
// fromCp1254(bytes, true).toUtf8(), without a QString in between.
void cp1254ToUtf8(const char *bytes, qsizetype size, std::string &out);

// Encodes to Windows-1254; a character with no Windows-1254 form throws
// EncodingError naming it.
QByteArray toCp1254(const QString &text);

// True when every character of `text` has a Windows-1254 form.
bool fitsCp1254(const QString &text);

} // namespace velmora
