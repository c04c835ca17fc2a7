// What the operator reads when the database refuses: a Turkish sentence for the
// faults an operator can cause or act on, chosen by the engine's error codes
// (the status vector's gds codes, not its English wording), with the engine's
// own text after it for support. Every screen shows database errors through
// operatorMessage().
#pragma once

#include <QString>
#include <exception>

namespace velmora::store {

class DbError;

enum class DbFault {
    Other,            // anything else the engine reports
    NotEditing,       // a change to a row that is not being added or edited
    ReadOnlyDatabase, // the database is set read-only
    ConnectionLost,   // the server went away, or the attachment is no longer valid
    LockConflict,     // another station is changing the same row
    ValueTooLong,     // a text longer than its column
    NumberTooLarge,   // a number its column cannot hold
    DuplicateKey,     // a key that another row already has
    DiskFull,         // the database's disk has no room left
    RowChanged,       // a save found its row changed or deleted elsewhere
};

DbFault faultOf(const DbError &error);
// The Turkish sentence for a fault (empty for Other).
QString faultText(DbFault fault);

// What the operator is told when a save finds its row changed (or deleted)
// elsewhere since it was read: `noun` is what the row is ("ürün"), `name`
// its name as this station read it.
QString rowChangedText(const QString &noun, const QString &name);
QString rowDeletedText(const QString &noun, const QString &name);

// The text for the operator: for a database error the Turkish sentence and,
// on the next line, the engine's text; the store's own Turkish messages as
// they are; for anything else its what().
QString operatorMessage(const std::exception &error);

// The same text after the sentence that tells what did not happen
// ("Tartım kaydedilmedi."), so that the operator first reads the outcome, then
// its cause in Turkish, then the engine's text.
QString operatorMessage(const QString &outcome, const std::exception &error);

// What a screen that needs the server (reports, export, the catalogue) says
// while the connection to it is lost, instead of the engine's text.
inline const QString kScreenWaitsForServer =
    QStringLiteral("Bu ekran sunucuyu bekliyor: sunucuya ulaşılamıyor, bağlantı kurulunca yeniden deneyin.");
// kScreenWaitsForServer for a lost connection, operatorMessage() otherwise.
QString screenMessage(const std::exception &error);

} // namespace velmora::store
