#include "label/labelling.h"

#include <QFileInfo>

#include "core/formats.h"
#include "label/labelnames.h"
#include "scale/scalelink.h"
#include "store/datasets.h"
#include "store/errortext.h"
#include "store/fieldlink.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmora::label {

using Event = ScreenBoard::Event;

QString modeStatement(const QString &m)
{
    if (m == mode::metre)
        return QStringLiteral("select * from stok where SATISTURU='METRE'");
    if (m == mode::database)
        return QStringLiteral("select * from stok where SATISTURU='ADET'");
    if (m == mode::weighed)
        return QStringLiteral("select * from stok where SATISTURU='KİLO'");
    if (m == mode::all)
        return QStringLiteral("select * from stok ");
    if (m == mode::counted)
        return QStringLiteral("select * from stok where SATISTURU='SAYIM'");
    return QString();
}

QString uncertainWeighingNote(qint64 kayIdn)
{
    return QStringLiteral("Tartımın (KAY_IDN %1) kaydedilip kaydedilmediği bağlantı kurulunca bildirilecek; "
                          "sonuç belli olana kadar etiket basılmaz.")
        .arg(kayIdn);
}

QString journalWaitingLine(int count)
{
    return count <= 0 ? QString() : QStringLiteral("Sunucuya ulaşılamıyor: %1 tartım bu kasada bekliyor").arg(count);
}

QString uncertainWeighingStored(const QString &productName, const QString &weight, qint64 kayIdn)
{
    return QStringLiteral("Bağlantı koptuğunda kaydedilmekte olan tartım kaydedilmiş: %1 %2 kg (KAY_IDN %3).")
        .arg(productName, weight)
        .arg(kayIdn);
}

QString uncertainWeighingNotStored(const QString &productName, const QString &weight, qint64 kayIdn)
{
    return QStringLiteral("Bağlantı koptuğunda kaydedilmekte olan tartım kaydedilmemiş: %1 %2 kg (KAY_IDN %3). "
                          "Lütfen yeniden tartın.")
        .arg(productName, weight)
        .arg(kayIdn);
}

namespace {

class ScaleLinkControl : public ScaleControl {
public:
    explicit ScaleLinkControl(scale::ScaleLink &link) : m_link(link) {}
    bool isOpen() const override { return m_link.isOpen(); }
    bool openPort() override { return m_link.openPort(); }
    bool closePort() override { return m_link.closePort(); }
    void pauseTransfer() override { m_link.pauseTransfer(); }
    void resumeTransfer() override { m_link.resumeTransfer(); }
    void takeWeighing(std::function<void(const QString &)> done) override { m_link.takeWeighing(std::move(done)); }
    QString lostDevice() const override { return m_link.lostDevice(); }

private:
    scale::ScaleLink &m_link;
};

const QStringList kLabelFields{names::barcodeValue, names::stockCode, names::labelName, names::priceLine,
                               names::amountLine};

} // namespace

Labelling::Labelling(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                     scale::ScaleLink &scale, LabelOutput &output, QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs),
      m_ownedScale(std::make_unique<ScaleLinkControl>(scale)), m_scale(*m_ownedScale), m_output(output)
{
    init();
}

Labelling::Labelling(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs, ScaleControl &scale,
                     LabelOutput &output, QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs), m_scale(scale), m_output(output)
{
    init();
}

Labelling::~Labelling() = default;

void Labelling::init()
{
    // Design-time state of the controls this part owns.
    m_board.setItems(names::mode, {mode::database, mode::weighed, mode::counted, mode::all, mode::metre});
    m_board.setItems(names::labelFormat, {kShelfFormat, kFormat4058});
    m_board.setItems(names::symbology, symbologyNames());
    const LabelPrintParams defaults;
    auto seed = [this](const QString &name, const QString &text) {
        if (!m_board.names().contains(name) || m_board.text(name).isEmpty())
            m_board.setText(name, text);
    };
    seed(names::labelFormat, defaults.format);
    seed(names::symbology, defaults.symbology);
    seed(names::columns, QString::number(defaults.columns));
    seed(names::rows, QString::number(defaults.rows));
    for (const QString &s : {names::switchDateTime, names::switchName, names::switchPrice, names::switchAmount})
        if (!m_board.names().contains(s))
            m_board.setChecked(s, true);

    m_fields = std::make_unique<store::FieldLink>(
        m_data.qb, m_board,
        store::FieldLink::Pairs{{names::productBarcode, QStringLiteral("STOK_BARKOD")},
                                {names::productName, QStringLiteral("STK_ADI")},
                                {names::productStock, QStringLiteral("STOK_MEVCUTU")},
                                {names::productPrice, QStringLiteral("STK_SATIS")},
                                {names::productSaleType, QStringLiteral("SATISTURU")}});
    m_report.rowSource = [this] { return currentRow(); };

    m_board.on(Event::Change, names::mode, [this] { changeMode(); });
    m_board.on(Event::Click, names::searchByName, [this] { searchProductByName(); });
    m_board.on(Event::Click, names::searchByBarcode, [this] { searchProductByBarcode(); });
    m_board.on(Event::Change, names::productBarcode, [this] { restoreCurrencySuffix(); });
    m_board.on(Event::Click, names::clearFields, [this] { clearLabelFields(); });
    m_board.on(Event::Click, names::compose, [this] { composeLabel(); });
    m_board.on(Event::Click, names::enterQuantity, [this] { enterQuantity(); });
    m_board.on(Event::Click, names::print, [this] { printLabel(); });
    m_board.on(Event::Click, names::preview, [this] { previewLabel(); });
    m_board.on(Event::Click, names::previewPanel, [this] { previewLabel(); });
    m_board.on(Event::Click, names::save, [this] { storeWeighing(); });
    connect(&m_data.reconnector, &store::Reconnector::restored, this, &Labelling::settleUncertainWeighings);
    connect(&m_data.reconnector, &store::Reconnector::restored, this, &Labelling::sendJournal);
}

QString Labelling::layoutPath() const
{
    return m_layoutPath.isEmpty() ? stationLayoutPath() : m_layoutPath;
}

LabelPrintParams Labelling::printParams() const
{
    LabelPrintParams p;
    p.format = m_board.text(names::labelFormat);
    p.symbology = m_board.text(names::symbology);
    p.columns = std::clamp(textToInt(m_board.text(names::columns), 1), 1, 10);
    p.rows = std::clamp(textToInt(m_board.text(names::rows), 1), 1, 1000);
    return p;
}

LabelSwitches Labelling::switches() const
{
    return LabelSwitches{m_board.checked(names::switchDateTime), m_board.checked(names::switchName),
                         m_board.checked(names::switchPrice), m_board.checked(names::switchAmount)};
}

void Labelling::setModeWithoutChange(const QString &m)
{
    m_silentMode = true;
    m_board.setText(names::mode, m);
    m_silentMode = false;
}

// ---------------------------------------------------------------- selection

void Labelling::changeMode()
{
    if (m_silentMode)
        return;
    const QString sql = modeStatement(m_board.text(names::mode));
    if (!sql.isEmpty()) {
        try {
            m_data.qb.setSelectSql(sql);
            m_data.qb.open();
        } catch (const store::DbError &e) {
            m_dialogs.showMessage(store::operatorMessage(e));
        }
    }
    for (const QString &box : {names::quantityBox, names::manualWeightBox, names::amountBox})
        m_board.setText(box, QString());
    emptyLabelFields();
    m_board.setFocus(names::searchByBarcode);
}

void Labelling::search(const QString &caption, const QString &prompt, const QString &column)
{
    const QString answer = m_dialogs.inputBox(caption, prompt, QString());
    try {
        if (m_data.sm.isOpen() && m_data.sm.locate(column, answer))
            m_data.sm.edit();
        if (!m_data.qb.isOpen() || !m_data.qb.locate(column, answer)) {
            m_dialogs.showMessage(kNotFound);
            m_board.setFocus(names::searchByName);
        }
    } catch (const store::DbError &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
    }
}

void Labelling::searchProductByName()
{
    try {
        if (!m_data.qb.isOpen())
            m_data.qb.open();
    } catch (const store::DbError &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
        return;
    }
    search(QStringLiteral("Arananan ürünün adı"), QStringLiteral("adı"), QStringLiteral("STK_ADI"));
}

void Labelling::searchProductByBarcode()
{
    search(QStringLiteral("Arananan ürünün barkodu"), QStringLiteral("barkod"), QStringLiteral("STOK_BARKOD"));
}

void Labelling::restoreCurrencySuffix()
{
    m_currencySuffix = kCurrencySuffix;
}

void Labelling::emptyLabelFields()
{
    for (const QString &f : kLabelFields)
        m_board.setText(f, QString());
}

void Labelling::clearLabelFields()
{
    emptyLabelFields();
    m_board.setFocus(names::barcodeValue);
}

// ---------------------------------------------------------------- composing

LabelProduct Labelling::currentProduct() const
{
    LabelProduct p;
    const store::Dataset &qb = m_data.qb;
    if (!qb.isOpen() || qb.isEmpty())
        return p;
    p.barcode = qb.text(QStringLiteral("STOK_BARKOD"));
    p.name = qb.text(QStringLiteral("STK_ADI"));
    const QVariant num = qb.value(QStringLiteral("STOK_NUM"));
    if (num.isValid() && !num.isNull())
        p.stockNumber = num.toInt();
    const QVariant price = qb.value(QStringLiteral("STK_SATIS"));
    if (price.isValid() && !price.isNull())
        p.salePrice = price.toDouble();
    p.saleType = qb.text(QStringLiteral("SATISTURU"));
    return p;
}

// What the composer reads from the screen: the product, the mode, the boxes
// and the label texts as they stand.
ComposeInput Labelling::composeInputFromScreen() const
{
    ComposeInput in;
    in.product = currentProduct();
    in.mode = m_board.text(names::mode);
    in.manualWeight = m_board.text(names::manualWeightBox);
    in.quantity = m_board.text(names::quantityBox);
    in.message = m_board.text(names::message);
    in.fields = LabelFields{m_board.text(names::barcodeValue), m_board.text(names::stockCode),
                            m_board.text(names::labelName), m_board.text(names::priceLine),
                            m_board.text(names::amountLine)};
    in.amountBox = m_board.text(names::amountBox);
    in.prefixBox = m_board.text(names::prefixBox);
    in.amountDisplay = m_board.text(names::amountDisplay);
    return in;
}

ComposeResult::Stop Labelling::composeLabel()
{
    const ComposeResult r = velmora::composeLabel(composeInputFromScreen());
    if (r.stop == ComposeResult::Stop::Unchanged)
        return r.stop;
    for (const QString &m : r.messages)
        m_dialogs.showMessage(m);
    m_board.setText(names::barcodeValue, r.fields.barcodeValue);
    m_board.setText(names::stockCode, r.fields.stockCode);
    m_board.setText(names::labelName, r.fields.productName);
    m_board.setText(names::priceLine, r.fields.priceLine);
    m_board.setText(names::amountLine, r.fields.amountLine);
    m_board.setText(names::prefixBox, r.prefixBox);
    m_board.setText(names::amountBox, r.amountBox);
    m_board.setText(names::amountDisplay, r.amountDisplay);
    m_board.setText(names::manualWeightBox, r.manualWeightBox);
    m_board.setText(names::quantityBox, r.quantityBox);
    if (r.stop == ComposeResult::Stop::ConversionError)
        m_dialogs.showMessage(r.conversionError);
    if (r.focus == ComposeResult::Focus::SearchByBarcode)
        m_board.setFocus(names::searchByBarcode);
    else if (r.focus == ComposeResult::Focus::PrintCommand)
        m_board.setFocus(names::preview);
    return r.stop;
}

void Labelling::enterQuantity()
{
    const QuantityPrompt q = quantityPrompt(m_board.text(names::mode), currentProduct().saleType);
    if (q.ask)
        m_board.setText(names::quantityBox, m_dialogs.inputBox(q.caption, q.prompt, QString()));
}

// ---------------------------------------------------------------- printing

bool Labelling::readLabelLayout()
{
    try {
        const QString path = layoutPath();
        // The station's own file could not be put in place (no folder it may
        // write): the factory layout it holds serves, never zeros.
        if (m_layoutPath.isEmpty() && !QFileInfo::exists(path))
            m_layout = label::factoryLabelLayout();
        else
            label::readLabelLayout(path, m_layout);
    } catch (const ConversionError &e) {
        m_dialogs.showMessage(e.message());
        return false;
    }
    return true;
}

LabelRow Labelling::currentRow() const
{
    LabelRow row;
    row.fields = LabelFields{m_board.text(names::barcodeValue), m_board.text(names::stockCode),
                             m_board.text(names::labelName), m_board.text(names::priceLine),
                             m_board.text(names::amountLine)};
    row.clock = m_board.text(names::clock);
    row.date = m_board.text(names::date);
    return row;
}

namespace {

// A whole number of grams as the label reads the manual weight box.
std::optional<qint64> wholeGrams(const QString &text)
{
    const QString t = text.trimmed();
    int i = t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i >= t.size() || t.size() > 15)
        return std::nullopt;
    for (int k = i; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return std::nullopt;
    return t.toLongLong();
}

QString kilograms(double kg) { return formatNumber(kg, QStringLiteral("0.000")); }

} // namespace

void Labelling::printLabel(Destination destination)
{
    if (m_printing || m_takingWeighing)
        return; // a print command is already waiting on the scale or its output
    if (!m_scale.isOpen())
        return printTakenWeighing(destination);
    // First the weighing: only a fresh weight at rest, in range and in
    // kilograms goes on to the label and the books.
    m_takingWeighing = true;
    m_scale.takeWeighing([this, destination](const QString &refusal) {
        m_takingWeighing = false;
        if (!refusal.isEmpty()) {
            m_dialogs.showMessage(refusal);
            return;
        }
        printTakenWeighing(destination);
    });
}

void Labelling::printTakenWeighing(Destination destination)
{
    if (m_printing)
        return; // a print command is already waiting on its output
    // No label leaves without its stored weighing: while the connection is
    // lost nothing can be stored, but in the counter's journal.
    if (m_data.working.isLost() && (!m_data.journal || m_journalRefused)) {
        m_dialogs.showMessage(m_data.reconnector.message());
        return;
    }
    m_printing = true;
    bool transferPaused = false;
    bool portClosedHere = false;
    // Every stop resumes the transfer and reopens a port this command closed.
    auto stop = [&] {
        m_report.destroyElements();
        if (transferPaused)
            m_scale.resumeTransfer();
        if (portClosedHere && m_portClosedForPrinting) {
            m_portClosedForPrinting = false;
            m_scale.openPort();
        }
        m_printing = false;
    };
    auto refuse = [&](const QString &message) {
        m_dialogs.showMessage(message);
        stop();
    };

    // Pause the automatic transfer: the weight boxes hold still while the
    // label is made from them.
    m_scale.pauseTransfer();
    transferPaused = true;
    // Take the scale's reading with the port closed for printing (stop()
    // reopens it): the weighing record is made now and stored once the label
    // is known to print.
    std::optional<WeighingRow> weighing;
    std::optional<qint64> scaleGrams;
    if (m_scale.isOpen()) {
        if (!m_scale.closePort())
            return stop();
        portClosedHere = true;
        m_portClosedForPrinting = true;
        const QString display = m_board.text(names::weightDisplay);
        if (display.trimmed().isEmpty())
            return refuse(kNoReadingYet);
        weighing = weighingFromScreen();
        if (!weighing)
            return stop();
        // Whole grams, signed as the display: a negative reading is refused below.
        QString grams = m_board.text(names::weightBox);
        // The poll leaves the weight box empty for a reading finer than a gram.
        if (grams.trimmed().isEmpty())
            return refuse(QStringLiteral("Terazideki ağırlık '%1' tam gram olarak okunamadı: "
                                         "tartı aleti nokta yerini kontrol edin")
                              .arg(display.trimmed()));
        if (display.trimmed().startsWith(QLatin1Char('-')) && !grams.trimmed().startsWith(QLatin1Char('-')))
            grams.prepend(QLatin1Char('-'));
        m_board.setText(names::manualWeightBox, grams);
        try {
            textToNumberStrict(grams);
        } catch (const ConversionError &e) {
            return refuse(e.message());
        }
        scaleGrams = wholeGrams(grams);
    } else if (m_scale.present() && m_board.text(names::mode) == mode::weighed
               && m_board.text(names::manualWeightBox).trimmed().isEmpty()) {
        // No scale and no typed weight: said in words, with the lost line's state.
        const QString lost = m_scale.lostDevice();
        return refuse(lost.isEmpty() ? scale::text::noScale
                                     : scale::text::waitingForLine(lost) + QLatin1Char('\r') + scale::text::noScale);
    }
    // The price line gets the currency suffix once; another product brings
    // it back (restoreCurrencySuffix).
    m_board.setText(names::priceLine, m_board.text(names::priceLine) + m_currencySuffix);
    m_currencySuffix.clear();
    // Compose the label afresh; the mode and the price are read first, for
    // the weighing record's amount.
    const bool weighedMode = m_board.text(names::mode) == mode::weighed;
    const double price = currentProduct().salePrice.value_or(0.0);
    const ComposeResult::Stop composed = composeLabel();
    if (composed == ComposeResult::Stop::ConversionError || composed == ComposeResult::Stop::Refused)
        return stop();
    // A label without a barcode value is refused.
    if (m_board.text(names::barcodeValue).trimmed().isEmpty()) {
        m_dialogs.showMessage(kEnterBarcode);
        m_board.setFocus(names::barcodeValue);
        return stop();
    }
    // The print parameters and the layout file: an unknown label format or
    // barcode type, or a layout that does not convert, stops the print; then
    // the label's elements are built.
    const LabelPrintParams params = printParams();
    if (params.format != kFormat4058 && params.format != kShelfFormat)
        return refuse(QStringLiteral("Etiket boyu '%1' bilinmiyor: %2 ya da %3 olmalı")
                          .arg(params.format, kShelfFormat, kFormat4058));
    if (symbologyKind(params.symbology) < 0)
        return refuse(QStringLiteral("Barkod tipi '%1' bilinmiyor: %2 olmalı")
                          .arg(params.symbology, symbologyNames().join(QStringLiteral(", "))));
    if (!readLabelLayout())
        return stop();
    if (params.format == kFormat4058)
        m_report.setBandHeightPixels(m_layout.EtiketY);
    m_report.buildElements(m_layout, params, switches());
    // The label as it will come out: every element on the label, a readable symbol.
    const QString unprintable = m_report.checkPrintable(currentRow(), m_output.resolution());
    if (!unprintable.isEmpty())
        return refuse(unprintable);
    // The weighing record carries what the label carries.
    if (weighing && weighedMode && composed == ComposeResult::Stop::Done && scaleGrams) {
        const double labelKg = double(*scaleGrams) / 1000.0;
        if (weighing->agirlik && std::abs(*weighing->agirlik - labelKg) > 0.0005)
            return refuse(QStringLiteral("Terazideki ağırlık %1 kg, etiketteki %2 kg ile uyuşmuyor: "
                                         "tartı aleti nokta yerini kontrol edin")
                              .arg(kilograms(*weighing->agirlik), kilograms(labelKg)));
        weighing->tutar = double(weighedAmountKurus(*scaleGrams, price)) / 100.0;
    }
    bool stored = false;
    if (weighing) {
        const SaveResult saved = storeWeighing(*weighing);
        if (saved != SaveResult::Stored && saved != SaveResult::Journaled)
            return stop(); // the label would sell a weighing the books lack
        stored = true;
    }
    // Everything is checked and the weighing stored: the automatic transfer
    // runs again while the label goes out.
    m_scale.resumeTransfer();
    transferPaused = false;
    // Send the label to the preview or the printer.
    const QString failure =
        destination == Destination::Preview ? m_output.preview(m_report.report()) : m_output.print(m_report.report());
    // Free the label's elements; a failed output is told, with the weighing
    // it leaves stored.
    m_report.destroyElements();
    if (!failure.isEmpty())
        m_dialogs.showMessage(stored ? kStoredNotPrinted + QStringLiteral(": ") + failure : failure);
    else
        Q_EMIT labelPrinted();
    // Reopen the port closed for printing.
    stop();
}

// ---------------------------------------------------------------- weighing record

void Labelling::storeWeighing()
{
    if (m_takingWeighing)
        return; // F7 or F8 already waits for the weight to come to rest
    const auto storeFromScreen = [this] {
        if (const std::optional<WeighingRow> row = weighingFromScreen())
            storeWeighing(*row);
    };
    if (!m_scale.isOpen())
        return storeFromScreen();
    m_takingWeighing = true;
    m_scale.takeWeighing([this, storeFromScreen](const QString &refusal) {
        m_takingWeighing = false;
        if (!refusal.isEmpty()) {
            m_dialogs.showMessage(refusal);
            return;
        }
        storeFromScreen();
    });
}

std::optional<WeighingRow> Labelling::weighingFromScreen()
{
    // No reading: the scale not connected (or a connection that failed).
    const QString display = m_board.text(names::weightDisplay);
    if (display == kNoReading || (display.trimmed().isEmpty() && !m_scale.isOpen())) {
        m_dialogs.showMessage(kConnectFirst);
        m_board.setFocus(names::connect);
        return std::nullopt;
    }
    WeighingInput in;
    in.weightDisplay = m_board.text(names::weightDisplay);
    in.scaleType = m_board.text(names::scaleType);
    in.amountDisplay = m_board.text(names::amountDisplay);
    in.productName = m_data.qb.isOpen() && !m_data.qb.isEmpty() ? m_data.qb.text(QStringLiteral("STK_ADI")) : QString();
    in.operatorName = m_board.text(names::operatorName);
    in.dateLabel = m_board.text(names::date);
    in.dateTimeLabel = m_board.text(names::dateTime);
    try {
        const WeighingRow row = weighingRow(in);
        // Nothing on the scale is no sale: no record for it (nor a label).
        if (row.agirlik && *row.agirlik == 0.0) {
            m_dialogs.showMessage(kZeroWeighing);
            return std::nullopt;
        }
        return row;
    } catch (const ConversionError &e) {
        m_dialogs.showMessage(e.message());
    }
    return std::nullopt;
}

Labelling::SaveResult Labelling::storeWeighing(const WeighingRow &row)
{
    if (m_data.journal && !m_journalRefused)
        return storeWithJournal(row);
    return storeOnline(row);
}

Labelling::SaveResult Labelling::storeOnline(const WeighingRow &row)
{
    if (m_data.working.isLost()) {
        m_dialogs.showMessage(m_data.reconnector.message());
        Q_EMIT weighingRefused(0);
        return SaveResult::Refused;
    }
    try {
        const StoredWeighing stored = insertWeighing(m_data.kayg, row);
        Q_EMIT weighingStored(stored.kayIdn, stored.weight);
        return SaveResult::Stored;
    } catch (const WeighingNotStored &e) {
        if (e.uncertain()) {
            m_uncertain.push_back(Uncertain{e.weighing(), row});
            Q_EMIT weighingUncertain(e.weighing().kayIdn);
            // Not the loss's own notice: whether the weighing is in the books is
            // what the operator must know before a label may go out.
            m_dialogs.showMessage(kUncertainWeighing + QLatin1Char('\n') + uncertainWeighingNote(e.weighing().kayIdn)
                                  + QLatin1Char('\n') + e.engineText());
            return SaveResult::Uncertain;
        }
        Q_EMIT weighingRefused(e.weighing().kayIdn);
        m_dialogs.showMessage(store::operatorMessage(kWeighingNotStored, e));
    } catch (const store::DbError &e) {
        Q_EMIT weighingRefused(0);
        // A lost connection has its own notice, the one F7 and F8 show until
        // the station is attached again.
        m_dialogs.showMessage(e.connectionLost() ? store::operatorMessage(e)
                                                 : store::operatorMessage(kWeighingNotStored, e));
    }
    return SaveResult::Refused;
}

namespace {

store::JournalEntry journalEntry(const WeighingRow &row, const WeighingPair &pair, const QString &destination)
{
    store::JournalEntry e;
    e.sequence = pair.sequence;
    e.station = pair.station;
    e.destination = destination;
    e.tarih = calendarDateTime(row.tarih);
    e.saat = row.saat;
    e.agirlik = row.agirlik ? QVariant(*row.agirlik) : QVariant();
    e.adi = row.adi;
    e.tutar = row.tutar;
    e.personel = row.personel;
    return e;
}

// How long before a journal that could not all be sent is tried again.
constexpr int kSendAgainMs = 5000;

} // namespace

Labelling::SaveResult Labelling::storeWithJournal(const WeighingRow &row)
{
    store::Journal &journal = *m_data.journal;
    WeighingPair pair;
    try {
        // Known to the server before its first pair (at the first online contact).
        if (!m_registered && !m_data.working.isLost()) {
            store::registerStation(journal, m_data.working);
            m_registered = true;
        }
    } catch (const store::DbError &e) {
        // Lost on the way: the weighing goes to the journal, the registration
        // comes with the sending. Refused (a database whose user may not make
        // the counters' tables): the counter works without its journal.
        if (!e.connectionLost()) {
            m_journalRefused = true;
            m_dialogs.showMessage(kJournalUnusable + QLatin1Char('\n') + e.engineText());
            return storeOnline(row);
        }
    }
    try {
        pair = WeighingPair{journal.stationId(), journal.nextSequence()};
    } catch (const store::DbError &e) {
        Q_EMIT weighingRefused(0);
        m_dialogs.showMessage(store::operatorMessage(kWeighingNotStored, e));
        return SaveResult::Refused;
    }
    if (!m_data.working.isLost() && m_registered) {
        try {
            const StoredWeighing stored = insertWeighing(m_data.kayg, row, &pair);
            Q_EMIT weighingStored(stored.kayIdn, stored.weight);
            return SaveResult::Stored;
        } catch (const WeighingNotStored &e) {
            // Refused by the database: not stored anywhere. Unanswered: it
            // may be on the server; the journal's copy carries the same pair,
            // by which the sending finds it there.
            if (!e.uncertain()) {
                Q_EMIT weighingRefused(e.weighing().kayIdn);
                m_dialogs.showMessage(store::operatorMessage(kWeighingNotStored, e));
                return SaveResult::Refused;
            }
        } catch (const store::DbError &e) {
            if (!e.connectionLost()) {
                Q_EMIT weighingRefused(0);
                m_dialogs.showMessage(store::operatorMessage(kWeighingNotStored, e));
                return SaveResult::Refused;
            }
        }
    }
    try {
        journal.add(journalEntry(row, pair, m_data.working.databaseName()));
    } catch (const store::DbError &e) {
        Q_EMIT weighingRefused(0);
        m_dialogs.showMessage(store::operatorMessage(kWeighingNotStored, e));
        return SaveResult::Refused;
    }
    Q_EMIT weighingJournaled(pair.sequence);
    Q_EMIT journalWaiting(journalWaitingCount());
    return SaveResult::Journaled;
}

int Labelling::journalWaitingCount() const
{
    if (!m_data.journal)
        return 0;
    try {
        return m_data.journal->count();
    } catch (const store::DbError &) {
        return 0;
    }
}

void Labelling::sendJournal()
{
    if (!m_data.journal || m_sending || m_data.working.isLost() || !m_data.working.isOpen())
        return;
    if (journalWaitingCount() == 0)
        return;
    m_sending = true;
    store::SendResult r;
    try {
        store::Connection server(store::TransactionKind::Working);
        server.setDatabaseName(m_data.working.databaseName());
        server.open(m_data.working.settings());
        r = store::sendJournal(*m_data.journal, server, m_data.working.databaseName(),
                               [this](int left) { Q_EMIT journalWaiting(left); });
        if (r.stoppedBy.isEmpty())
            m_registered = true;
        server.close();
    } catch (const store::DbError &e) {
        r.stoppedBy = e.message();
    }
    m_sending = false;
    Q_EMIT journalWaiting(journalWaitingCount());
    if (!r.stoppedBy.isEmpty())
        QTimer::singleShot(kSendAgainMs, this, &Labelling::sendJournal);
}

namespace {
// How long the look-up waits for a commit still under way on the server.
constexpr int kUncertainWaitSeconds = 5;
} // namespace

void Labelling::settleUncertainWeighings()
{
    while (!m_uncertain.empty()) {
        const Uncertain u = m_uncertain.front();
        bool stored = false;
        try {
            // A commit still under way on the server (the connection was cut,
            // the server goes on) is waited for, not read past.
            stored = !m_data.working
                          .queryWaiting(QStringLiteral("select KAY_IDN from GUNLUKSATIS where KAY_IDN = :KAY_IDN "
                                                "and SAAT = :SAAT and PERSONEL = :PERSONEL and ADI = :ADI "
                                                "and TUTAR = :TUTAR"),
                                 {{QStringLiteral("KAY_IDN"), u.weighing.kayIdn},
                                  {QStringLiteral("SAAT"), u.row.saat},
                                  {QStringLiteral("PERSONEL"), u.row.personel},
                                  {QStringLiteral("ADI"), u.row.adi},
                                  {QStringLiteral("TUTAR"), u.row.tutar}},
                                 kUncertainWaitSeconds)
                          .empty();
        } catch (const store::DbError &) {
            // Lost again (looked up when it is back), or the old commit still
            // holds the row: looked up again in a while.
            if (!m_data.working.isLost())
                QTimer::singleShot(1000, this, &Labelling::settleUncertainWeighings);
            return;
        }
        m_uncertain.erase(m_uncertain.begin());
        if (stored) {
            Q_EMIT weighingStored(u.weighing.kayIdn, u.weighing.weight);
            m_dialogs.showMessage(uncertainWeighingStored(u.row.adi, u.weighing.weight, u.weighing.kayIdn));
        } else {
            Q_EMIT weighingRefused(u.weighing.kayIdn);
            m_dialogs.showMessage(uncertainWeighingNotStored(u.row.adi, u.weighing.weight, u.weighing.kayIdn));
        }
    }
}

} // namespace velmora::label
