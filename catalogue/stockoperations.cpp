/*
 * Walks the product dataset to zero stock levels, add up their purchase value or delete the
 * products. A Busy object brackets each walk and is created only after the operator has agreed, so
 * questions appear without the busy state. The zeroing walks post row by row and apply once at the
 * end, while deleteAll() applies after each deletion.
 */
#include "catalogue/stockoperations.h"

#include "core/formats.h"

namespace velmora::catalogue {

namespace {
const QString kStock = QStringLiteral("STOK_MEVCUTU");
const QString kSaleType = QStringLiteral("SATISTURU");
const QString kPurchase = QStringLiteral("STK_ALIS");

// A missing value counts as 0, so a product without a price adds nothing to the stock value and
// one without a level is not taken for negative.
double number(const store::Dataset &ds, const QString &column)
{
    const QVariant v = ds.value(column);
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}
} // namespace

// Tells the screen that the catalogue is being walked, for as long as it lives.
class StockOperations::Busy {
public:
    explicit Busy(const BusyHook &hook) : m_hook(hook)
    {
        if (m_hook)
            m_hook(true);
    }
    // Runs on exceptions too, so the screen receives its closing false even when a walk breaks
    // off.
    ~Busy()
    {
        if (m_hook)
            m_hook(false);
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    // A reference, not a copy: the hook must outlive this object, as the m_busy member passed in
    // does.
    const BusyHook &m_hook;
};

StockOperations::StockOperations(store::Dataset &sm, OperatorDialogs &dialogs)
    : m_sm(sm), m_dialogs(dialogs)
{
}

QString StockOperations::advanceMessage()
{
    return QStringLiteral("program birsüre çevap vermeyecek \nişlemin bittigi size bildirilecek");
}
QString StockOperations::zeroAllQuestion()
{
    return QStringLiteral(" DİKKATTÜM STOKMEVCUTU SAYILARI SIFIRLANACAK !!!!!!!!!");
}
QString StockOperations::zeroNegativeQuestion()
{
    return QStringLiteral(" DİKKAT TÜM  EKSİ STOKMEVCUTU SAYILARI SIFIRLANACAK !!!!!!!!!");
}
QString StockOperations::zeroCaption() { return QStringLiteral("TÜM STOKMEVCUTU SAYILARI SIFIRLANACAK"); }
QString StockOperations::doneMessage() { return QStringLiteral("işlem bitti"); }
QString StockOperations::deleteAllQuestion() { return QStringLiteral("TÜM ÜRÜNLER SİLİNECEK !!! Emin misiniz?"); }
QString StockOperations::deleteAllCaption() { return QStringLiteral("DİKKAT"); }

bool StockOperations::zeroAllStock()
{
    m_dialogs.showMessage(advanceMessage());
    if (!m_dialogs.askYesNo(zeroAllQuestion(), zeroCaption()))
        return false;
    {
        // The inner block ends the busy state before the closing message waits for the operator.
        Busy busy(m_busy);
        m_sm.first();
        while (!m_sm.eof()) {
            m_sm.edit();
            m_sm.setValue(kStock, 0.0);
            m_sm.post();
            m_sm.next();
        }
        m_sm.applyAndCommit();
        m_sm.refresh();
        m_sm.close();
        m_sm.open();
    }
    m_dialogs.showMessage(doneMessage());
    return true;
}

bool StockOperations::zeroNegativeStock()
{
    if (!m_dialogs.askYesNo(zeroNegativeQuestion(), zeroCaption()))
        return false;
    Busy busy(m_busy);
    m_sm.first();
    while (!m_sm.eof()) {
        // A product whose level is not below 0 is not touched, so no update is
        // sent for it.
        if (number(m_sm, kStock) < 0) {
            m_sm.edit();
            m_sm.setValue(kStock, 0.0);
            m_sm.post();
        }
        m_sm.next();
    }
    m_sm.applyAndCommit();
    m_sm.refresh();
    return true;
}

double StockOperations::stockValue()
{
    Busy busy(m_busy);
    double total = 0;
    m_sm.first();
    while (!m_sm.eof()) {
        const double stock = number(m_sm, kStock);
        // Stays 0 for the sale types not named below and for levels of 0 or less. With 2500 in
        // stock at price 40, "KİLO" gives 2.5 × 40 = 100; 12 pieces at 5 under "ADET" give 60, for
        // a total of 160.
        double factor = 0;
        if (stock > 0) {
            const QString type = m_sm.value(kSaleType).toString();
            if (type == QStringLiteral("KİLO"))
                factor = stock / 1000;
            else if (type == QStringLiteral("ADET"))
                factor = stock;
        }
        total += number(m_sm, kPurchase) * factor;
        m_sm.next();
    }
    return total;
}

QString StockOperations::stockValueText(double total)
{
    const QString text = formatNumber(total, QStringLiteral("###.##"));
    // The pattern has no compulsory digit, so a total of 0 can come out as empty text and is
    // replaced by "0".
    return text.isEmpty() ? QStringLiteral("0") : text;
}

bool StockOperations::deleteAll()
{
    // Returns before the question, as there would be nothing to confirm.
    if (m_sm.isEmpty())
        return false;
    if (!m_dialogs.askYesNo(deleteAllQuestion(), deleteAllCaption()))
        return false;
    Busy busy(m_busy);
    try {
        m_sm.first();
        // There is no next() here: each pass removes the current row, and the walk ends when no
        // row is left.
        while (!m_sm.isEmpty()) {
            m_sm.remove();
            m_sm.apply(); // each deletion reaches the database at once
            if (!m_sm.isEmpty())
                m_sm.refresh();
        }
    } catch (...) {
        // Deletions already sent stay sent; make them durable before reporting.
        m_sm.connection().commitRetaining();
        // Passed on so that the screen's handler can report it; the busy state ends on the way
        // out.
        throw;
    }
    m_sm.connection().commitRetaining();
    return true;
}

} // namespace velmora::catalogue
