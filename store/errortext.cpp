/*
 * Turns a caught exception into the text the operator reads. faultOf() sorts a database error into
 * one fault, faultText() supplies the sentence for it, and operatorMessage() puts that sentence
 * above the engine's own text; screenMessage() and the two-argument operatorMessage() build on the
 * result. No state is kept between calls. The sentence for NotEditing doubles as a key, because
 * faultOf() recognises that fault by its text.
 */
#include "store/errortext.h"

#include "store/store.h"

#include <ibase.h>

namespace velmora::store {

DbFault faultOf(const DbError &e)
{
    // Tested before the codes, because such an error without codes would otherwise end as Other in
    // the next test.
    if (e.kind() == DbError::Kind::RowChanged)
        return DbFault::RowChanged;
    // Without codes the message is all there is to compare, so whoever raises this error must use
    // faultText(NotEditing) unchanged.
    if (e.gdsCodes().empty())
        return e.message() == faultText(DbFault::NotEditing) ? DbFault::NotEditing : DbFault::Other;
    auto any = [&e](std::initializer_list<long> codes) {
        for (long c : codes)
            if (e.hasCode(c))
                return true;
        return false;
    };
    // One error can carry several codes, so the first group that matches names the fault.
    if (any({isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_conn_lost,
             isc_bad_db_handle, isc_att_shutdown, isc_shutdown}))
        return DbFault::ConnectionLost;
    // A full disk is known by a system error number, not by a gds code, so it is read from the
    // cause that fb::causeOf() worked out.
    if (e.cause() == DbError::Cause::DiskFull)
        return DbFault::DiskFull;
    if (e.hasCode(isc_read_only_database))
        return DbFault::ReadOnlyDatabase;
    if (any({isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_lock_timeout}))
        return DbFault::LockConflict;
    // Must come before the arithmetic test: fb::coerce() reports a text that is too long with
    // isc_arith_except and isc_string_truncation together, and the next test would call that
    // NumberTooLarge.
    if (any({isc_string_truncation, isc_trunc_limits}))
        return DbFault::ValueTooLong;
    if (any({isc_arith_except, isc_numeric_out_of_range}))
        return DbFault::NumberTooLarge;
    if (any({isc_unique_key_violation, isc_no_dup}))
        return DbFault::DuplicateKey;
    return DbFault::Other;
}

QString faultText(DbFault fault)
{
    switch (fault) {
    case DbFault::NotEditing:
        return QStringLiteral("Kayıt düzenleme durumunda değil");
    case DbFault::ReadOnlyDatabase:
        return QStringLiteral("Veritabanı salt okunur: değişiklik kaydedilemedi");
    case DbFault::ConnectionLost:
        return QStringLiteral("Sunucu bağlantısı koptu");
    case DbFault::LockConflict:
        return QStringLiteral("Kayıt şu anda başka bir yerde değiştiriliyor: biraz sonra yeniden deneyin");
    case DbFault::ValueTooLong:
        return QStringLiteral("Yazılan değer alana sığmayacak kadar uzun");
    case DbFault::NumberTooLarge:
        return QStringLiteral("Yazılan sayı alana sığmayacak kadar büyük");
    case DbFault::DuplicateKey:
        return QStringLiteral("Bu numarayla başka bir kayıt var");
    case DbFault::DiskFull:
        return QStringLiteral("Veritabanının bulunduğu diskte yer kalmadı: değişiklik kaydedilemedi");
    case DbFault::RowChanged:
        return QStringLiteral("Kayıt siz değiştirirken başka bir yerde değiştirildi");
    case DbFault::Other:
        break;
    }
    return QString();
}

QString rowChangedText(const QString &noun, const QString &name)
{
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%2"
    // stays as it is.
    return QStringLiteral("\"%1\" adlı %2 siz değiştirirken başka bir yerde de değiştirildi; değişikliğiniz "
                          "kaydedilmedi. Şimdi kayıtlı haliyle gösteriliyor: değişikliği yeniden yapabilirsiniz.")
        .arg(name, noun);
}

QString rowDeletedText(const QString &noun, const QString &name)
{
    return QStringLiteral("\"%1\" adlı %2 siz değiştirirken başka bir yerde silindi; değişikliğiniz kaydedilmedi.")
        .arg(name, noun);
}

QString operatorMessage(const std::exception &error)
{
    const auto *db = dynamic_cast<const DbError *>(&error);
    if (!db)
        return QString::fromUtf8(error.what());
    const QString detail = db->message();
    if (db->connectionLost())
        return detail; // the Turkish notice, then the engine's text
    if (db->gdsCodes().empty())
        return detail; // the store's own message, already in Turkish
    QString lead = faultText(faultOf(*db));
    // Other has no sentence of its own, so a general one leads.
    if (lead.isEmpty())
        lead = QStringLiteral("Veritabanı işlemi yapılamadı");
    return detail.isEmpty() ? lead : lead + QLatin1Char('\n') + detail;
}

QString screenMessage(const std::exception &error)
{
    const auto *db = dynamic_cast<const DbError *>(&error);
    return db && db->connectionLost() ? kScreenWaitsForServer : operatorMessage(error);
}

QString operatorMessage(const QString &outcome, const std::exception &error)
{
    const QString cause = operatorMessage(error);
    if (outcome.isEmpty())
        return cause;
    return cause.isEmpty() ? outcome : outcome + QLatin1Char(' ') + cause;
}

} // namespace velmora::store
