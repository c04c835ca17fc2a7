// The four whole-catalogue operations of the product entry screen: zero every
// stock level, zero the negative ones, compute the purchase value of the stock,
// and delete every product. They walk the product maintenance dataset row by
// row on the calling thread; every change they send is made durable at once.
#pragma once

#include "core/dialogs.h"
#include "store/store.h"

#include <functional>

namespace velmora::catalogue {

class StockOperations {
public:
    // Called with true before a walk of the catalogue and false after it (the
    // screen shows a busy cursor meanwhile).
    using BusyHook = std::function<void(bool busy)>;

    StockOperations(store::Dataset &sm, OperatorDialogs &dialogs);

    void setBusyHook(BusyHook hook) { m_busy = std::move(hook); }

    // "Stok mevcutlarını sıfırla": the advance message, the question, one
    // update per product, "işlem bitti". Returns false when the operator said No.
    bool zeroAllStock();
    // "Tüm eksi stokları sıfırla": the question, then one update per product
    // whose level is below 0. Returns false when the operator said No.
    bool zeroNegativeStock();
    // "Stok degerini hesapla": purchase price × stock (grams / 1000 for "KİLO",
    // pieces for "ADET"; other sale types and levels <= 0 add nothing).
    double stockValue();
    // The total as the "Stok degeri" box shows it ("###.##"; "0" when nothing).
    static QString stockValueText(double total);
    // "Stogu komple sil": asks first; then deletes every product, each deletion
    // sent at once. Returns false when the operator said No or there was nothing.
    bool deleteAll();

    // The texts the operator sees.
    static QString advanceMessage();
    static QString zeroAllQuestion();
    static QString zeroNegativeQuestion();
    static QString zeroCaption();
    static QString doneMessage();
    static QString deleteAllQuestion();
    static QString deleteAllCaption();

private:
    class Busy;
    store::Dataset &m_sm;
    OperatorDialogs &m_dialogs;
    BusyHook m_busy;
};

} // namespace velmora::catalogue
