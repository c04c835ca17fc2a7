// The label drawn by the layout window against the label F8 prints: the same
// pixels at the printer's resolution, with the fields changed in the window
// and saved with "Kaydet"; the marks of what would not print.
#include "label_fixture.h"

#include "label/labellingpreview.h"
#include "label/layoutpreview.h"
#include "label/layoutscreen.h"
#include "labelsheet.h"

#include <QImage>
#include <memory>

using namespace velmora;
using namespace velmora::label;
using namespace velmora::label::testing;

namespace {

// The print command's pages, drawn at the resolution a test chooses.
class ChosenOutput : public LabelOutput {
public:
    QString preview(page::Report &report) override { return images().preview(report); }
    QString print(page::Report &report) override { return images().print(report); }
    // 0: a printer that does not say, printing at the label printers' 203 dpi.
    double resolution() const override { return dpi > 0 ? dpi : kUnknownPrinterDpi; }
    bool resolutionKnown() const override { return dpi > 0; }
    ImageOutput &images()
    {
        if (!m_images || m_images->resolution() != resolution())
            m_images = std::make_unique<ImageOutput>(resolution());
        return *m_images;
    }
    double dpi = 0;

private:
    std::unique_ptr<ImageOutput> m_images;
};

// The layout window's board with its logic and the drawing, fed by the
// main screen's labelling part as the station feeds it.
struct LayoutWindowLogic {
    ScreenBoard board;
    ScriptedDialogs dialogs;
    LayoutScreen screen;
    LayoutPreview preview;
    LayoutWindowLogic(Labelling &labelling)
        : screen(board, dialogs, [&labelling] { return labelling.layoutPath(); },
                 [&labelling] { labelling.readLabelLayout(); }),
          preview(board, layoutPreviewSource(labelling))
    {
        board.fire(ScreenBoard::Event::Show, LayoutScreen::kName);
    }
    void setField(const QString &key, int value)
    {
        const int i = LabelLayout::keys().indexOf(key);
        board.setText(i == 0 ? names::layoutBarcodeWidth
                      : i == 1 ? names::layoutBarcodeHeight
                               : LayoutScreen::spinNames()[i - 2],
                      QString::number(value));
    }
};

class LayoutPreviewGolden : public LabelStation {
protected:
    LabelOutput &labelOutput() override { return chosen; }
    void SetUp() override
    {
        LabelStation::SetUp();
        writeFixtureLayout();
        mode(mode::weighed);
    }
    ChosenOutput chosen;
};

// What F8 would print for the window's fields: the fields saved, then F8.
QImage printedAfterSaving(LayoutWindowLogic &w, ScreenBoard &main, ChosenOutput &out, ScriptedDialogs &dialogs)
{
    w.board.click(names::layoutSave);
    main.click(names::print);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();
    const auto &runs = out.images().runs();
    return runs.isEmpty() || runs.last().pages.isEmpty() ? QImage() : runs.last().pages.first();
}

TEST_F(LayoutPreviewGolden, TheDrawingIsThePrintedLabelPixelForPixel)
{
    const struct Case {
        const char *what;
        double dpi;
        const char *symbology;
        int columns;
        const char *format;
        int rows;
        QMap<QString, int> fields; // typed into the window before saving
        QStringList unticked;      // element switches of the main screen
    } cases[] = {
        {"factory layout, unknown printer", 0, "EAN13", 1, "raf etiketi", 1, {}},
        {"fields moved, 203 dpi", 203, "EAN13", 1, "raf etiketi", 1,
         {{QStringLiteral("StokAdiY"), 7}, {QStringLiteral("BarkodX"), 9}, {QStringLiteral("Barkod_Yukseklik"), 10}}},
        {"Code 128 with its text line, two columns, 300 dpi", 300, "Code128", 2, "raf etiketi", 1,
         {{QStringLiteral("EtiketX"), 27}, {QStringLiteral("Barkod_Genislik"), 22}, {QStringLiteral("BarkodX"), 7}},
         {names::switchPrice, names::switchAmount}},
        {"40*58 with two rows on the page, 600 dpi", 600, "EAN13", 1, "40*58", 3,
         {{QStringLiteral("EtiketY"), 60}, {QStringLiteral("BarkodY"), 8}, {QStringLiteral("Barkod_Yukseklik"), 6},
          {QStringLiteral("StokKoduY"), 1}, {QStringLiteral("StokAdiY"), 4}}},
    };
    select(QStringLiteral("00001"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        board.setText(names::manualWeightBox, QStringLiteral("1250")); // each print takes it
        chosen.dpi = c.dpi;
        board.setText(names::symbology, QString::fromLatin1(c.symbology));
        board.setText(names::columns, QString::number(c.columns));
        board.setText(names::labelFormat, QString::fromUtf8(c.format));
        board.setText(names::rows, QString::number(c.rows));
        for (const QString &s : {names::switchDateTime, names::switchName, names::switchPrice, names::switchAmount})
            board.setChecked(s, !c.unticked.contains(s));
        writeFixtureLayout();
        LayoutWindowLogic w(*labelling);
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            w.setField(it.key(), it.value());
        EXPECT_TRUE(w.preview.marks().empty()) << w.preview.markText().toStdString();
        const QImage drawn = w.preview.page();
        EXPECT_EQ(w.preview.dpi(), c.dpi > 0 ? c.dpi : 203.0);
        const QImage printed = printedAfterSaving(w, board, chosen, dialogs);
        ASSERT_FALSE(printed.isNull());
        EXPECT_EQ(drawn.size(), printed.size());
        EXPECT_TRUE(drawn == printed) << "the drawing differs from the printed label";
        // The drawn barcode scans as the one printed.
        const QString png = dir.filePath(QStringLiteral("drawn.png"));
        ASSERT_TRUE(drawn.save(png));
        const QString kind = QString::fromLatin1(c.symbology) == QLatin1String("EAN13") ? QStringLiteral("EAN-13")
                                                                                       : QStringLiteral("CODE-128");
        EXPECT_TRUE(velmora::testing::decodeBarcodes(png).contains(kind + ':' + board.text(names::barcodeValue).trimmed()))
            << velmora::testing::decodeBarcodes(png).join(',').toStdString();
    }
}

// A band height set by a "40*58" print stays with the main screen's report
// until set again: back in "raf etiketi", F8 still prints with it, and so
// must the drawing (here two low rows on the page instead of one).
TEST_F(LayoutPreviewGolden, KeepsTheBandHeightTheLastFortyByFiftyEightPrintSet)
{
    select(QStringLiteral("00001"));
    const QMap<QString, int> lowBand{{QStringLiteral("EtiketY"), 60}, {QStringLiteral("BarkodY"), 8},
                                     {QStringLiteral("Barkod_Yukseklik"), 6}, {QStringLiteral("StokKoduY"), 1},
                                     {QStringLiteral("StokAdiY"), 4}};
    chosen.dpi = 203;
    board.setText(names::rows, QStringLiteral("3"));
    board.setText(names::labelFormat, kFormat4058);
    writeFixtureLayout(lowBand);
    board.setText(names::manualWeightBox, QStringLiteral("1250"));
    board.click(names::print);
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();

    board.setText(names::labelFormat, kShelfFormat);
    board.setText(names::manualWeightBox, QStringLiteral("1250"));
    LayoutWindowLogic w(*labelling);
    EXPECT_TRUE(w.preview.marks().empty()) << w.preview.markText().toStdString();
    const QImage drawn = w.preview.page();
    const QImage printed = printedAfterSaving(w, board, chosen, dialogs);
    ASSERT_FALSE(printed.isNull());
    EXPECT_TRUE(drawn == printed) << "the drawing differs from the printed label";
}

// The drawing shows the product the main screen shows, composed as F8 would
// compose it, and changes nothing on the main screen; without a product, a
// sample product.
TEST_F(LayoutPreviewGolden, DrawsTheSelectedProductOrASample)
{
    // No product: the sample.
    EXPECT_EQ(layoutLabelRow(ComposeInput{}, QString(), QString(), QString()).fields.productName,
              QStringLiteral("Örnek Ürün"));
    select(QStringLiteral("00001"));
    board.setText(names::manualWeightBox, QString());
    const auto screen = [this] {
        QStringList t;
        for (const QString &n : board.names())
            t << n + '=' + board.text(n);
        return t;
    };
    const QStringList before = screen();
    // No weight typed yet: the label of 1 kg of it.
    const LabelRow row = labelling->layoutLabel();
    EXPECT_EQ(row.fields.productName, data->qb.text(QStringLiteral("STK_ADI")));
    EXPECT_EQ(row.fields.barcodeValue.left(12), QStringLiteral("270000101000"));
    EXPECT_EQ(row.clock, board.text(names::clock));
    EXPECT_EQ(before, screen());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// The marks: each fault on its element, named in the operator's words, at the
// resolution of the printer (203 dpi when it does not say).
TEST(LayoutPreviewMarks, NamesWhatWouldNotPrint)
{
    ensureGuiApp();
    const struct Case {
        const char *what;
        QMap<QString, int> fields;
        double dpi;
        const char *element; // "" for the label as a whole; nullptr: no mark
        const char *says;
    } cases[] = {
        {"the factory layout prints", {}, 0, nullptr, ""},
        {"barcode past the right edge", {{QStringLiteral("BarkodX"), 20}}, 0, "QRBarcode0",
         "'Barkod' etiketin basılan alanının dışına taşıyor: soldan 22–66 mm"},
        {"product name under the bottom margin", {{QStringLiteral("StokAdiY"), 36}}, 0, "QrLabelb0",
         "'Stok Adı' etiketin basılan alanının dışına taşıyor"},
        {"bars of one dot at 203 dpi", {{QStringLiteral("Barkod_Genislik"), 26}}, 0, "QRBarcode0",
         "'Barkod' çizgileri 203 dpi yazıcıda 1 nokta inceliğinde, okunmaz: en az 2 nokta olmalı; Barkod Genişlik en az"},
        {"the same bars at 600 dpi", {{QStringLiteral("Barkod_Genislik"), 26}}, 600, nullptr, ""},
        {"a price line cut at the edge is refused by the print", {{QStringLiteral("FiyatX"), 48}}, 0, "",
         "'Fiyat+mesaj' satırı etikete sığmıyor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScreenBoard board;
        ScriptedDialogs dialogs;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Settings.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(labelLayoutIni());
        f.close();
        LayoutScreen screen(board, dialogs, [path] { return path; }, {});
        LayoutPreviewSource source;
        source.printerDpi = [&c] { return c.dpi; };
        LayoutPreview preview(board, source);
        board.fire(ScreenBoard::Event::Show, LayoutScreen::kName);
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            const int i = LabelLayout::keys().indexOf(it.key());
            board.setText(i == 0 ? names::layoutBarcodeWidth : LayoutScreen::spinNames()[i - 2],
                          QString::number(it.value()));
        }
        if (!c.element) {
            EXPECT_TRUE(preview.marks().empty()) << preview.markText().toStdString();
            EXPECT_EQ(board.text(names::layoutMarks), QString());
            continue;
        }
        ASSERT_EQ(preview.marks().size(), 1u) << preview.markText().toStdString();
        const LayoutPreview::Mark &m = preview.marks().front();
        EXPECT_EQ(m.element, QString::fromLatin1(c.element));
        EXPECT_TRUE(m.text.contains(QString::fromUtf8(c.says))) << m.text.toStdString();
        EXPECT_EQ(board.text(names::layoutMarks), m.text);
        if (!m.element.isEmpty()) {
            // The mark is where the element is drawn.
            const auto it = std::find_if(preview.items().begin(), preview.items().end(),
                                         [&m](const LayoutPreview::Item &i) { return i.element == m.element; });
            ASSERT_NE(it, preview.items().end());
            EXPECT_TRUE(m.rectMm.intersects(it->rectMm));
        }
    }
}

// A drag moves by whole millimetres (the unit of the layout file), within
// what the fields and the label take, and writes only the fields.
TEST(LayoutPreviewDrag, RoundsToWholeMillimetresAndWritesTheFields)
{
    ensureGuiApp();
    ScreenBoard board;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(labelLayoutIni());
    f.close();
    LayoutScreen screen(board, dialogs, [path] { return path; }, {});
    LayoutPreview preview(board);
    board.fire(ScreenBoard::Event::Show, LayoutScreen::kName);
    const LabelLayout start = preview.layout();
    const struct {
        double dx, dy;
        int x, y; // StokAdiX, StokAdiY after the drag
    } moves[] = {
        {3.4, 2.6, start.StokAdiX + 3, start.StokAdiY + 3},
        {-0.4, 0.49, start.StokAdiX, start.StokAdiY},
        {-100, -100, 1, 1},     // not under the fields' least
        {100, 100, 58, 40},     // nor past what the label holds
    };
    for (const auto &m : moves) {
        // From where it started.
        board.setText(QStringLiteral("SpinEdit5"), QString::number(start.StokAdiX));
        board.setText(QStringLiteral("SpinEdit6"), QString::number(start.StokAdiY));
        const auto again = std::find_if(preview.items().begin(), preview.items().end(),
                                        [](const LayoutPreview::Item &i) { return i.element == QLatin1String("QrLabelb0"); });
        ASSERT_NE(again, preview.items().end());
        const QPointF at = again->rectMm.center();
        ASSERT_TRUE(preview.beginDrag(at));
        preview.dragTo(at + QPointF(m.dx / 2, m.dy / 2));
        preview.dragTo(at + QPointF(m.dx, m.dy));
        preview.endDrag();
        EXPECT_EQ(board.text(QStringLiteral("SpinEdit5")), QString::number(m.x)) << m.dx;
        EXPECT_EQ(board.text(QStringLiteral("SpinEdit6")), QString::number(m.y)) << m.dy;
        EXPECT_EQ(preview.layout().StokAdiX, m.x);
    }
    // Nothing movable under the point: no drag. The file is as it was.
    EXPECT_FALSE(preview.beginDrag(QPointF(0.2, 0.2)));
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), labelLayoutIni());
}

} // namespace
