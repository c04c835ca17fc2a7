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

// Typed or pasted text as the database is to hold it: its composed form
// (Unicode NFC), so that a letter written as a base letter and a combining
// mark ("S" + U+0327) becomes the one letter Windows-1254 has ("Ş"). Only for
// words the operator types (names, prices' captions, passwords); never for a
// path or a device name, whose bytes must stay as typed.
QString composedText(const QString &text);

// The first character of `text` that has no Windows-1254 form, whole as the
// operator sees it (an emoji with its modifiers and joiners, a letter with a
// mark that has no composed form); empty when every character has one.
QString firstCharacterWithoutCp1254(const QString &text);

// True when `text` ends in the first half of a character outside the Basic
// Multilingual Plane (an emoji typed one UTF-16 unit at a time): the second
// half is still to come.
bool endsInHalfCharacter(const QString &text);

// What the operator is told when a text typed or pasted into the field
// captioned `caption` holds `character`, which the database cannot store: the
// field's caption, the character and its code points (an invisible one is
// named by them). `masked`: a password field, whose characters are not shown.
QString characterNotStorableMessage(const QString &caption, const QString &character, bool masked = false);

} // namespace velmora
