// Labels of the print command (F8) as the reference files in tests/golden/
// show them: the pages drawn onto images, and a PDF (its words with their
// boxes, its pages rasterised). Work on the drawing code keeps every pixel
// and every word where it was.
#include "label_fixture.h"

#include "golden.h"

using namespace velmora;
using namespace velmora::label;
using namespace velmora::label::testing;

namespace {

// Sends the print command's pages where the test says.
class ForwardingOutput : public LabelOutput {
public:
    QString preview(page::Report &report) override { return target->preview(report); }
    QString print(page::Report &report) override { return target->print(report); }
    double resolution() const override { return target->resolution(); }
    LabelOutput *target = nullptr;
};

class LabelGolden : public LabelStation {
protected:
    LabelOutput &labelOutput() override { return forward; }
    void extraRows(store::Connection &c) override
    {
        c.execute(QStringLiteral("INSERT INTO STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                                 "VALUES (70, '00070', 'KURUTULMUŞ ÇİLEK KAYISI KARIŞIMI', 1, 1, 1234.5, 'KİLO')"));
    }
    void SetUp() override
    {
        forward.target = &images;
        LabelStation::SetUp();
        writeFixtureLayout();
        mode(mode::weighed);
    }
    // F8 for a product at a weight typed by hand, `labels` labels.
    void printLabels(const QString &barcode, const QString &grams, int labels)
    {
        select(barcode);
        board.setText(names::rows, QString::number(labels));
        board.setText(names::manualWeightBox, grams);
        board.click(names::print);
        ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();
    }

    ForwardingOutput forward;
    ImageOutput images{300};
};

TEST_F(LabelGolden, ImagePagesAreTheReference)
{
    printLabels(QStringLiteral("00001"), QStringLiteral("1250"), 2);
    printLabels(QStringLiteral("00070"), QStringLiteral("987"), 1);
    ASSERT_EQ(images.runs().size(), 2);
    ASSERT_EQ(images.runs()[0].pages.size(), 2);
    ASSERT_EQ(images.runs()[1].pages.size(), 1);
    EXPECT_EQ(images.runs()[0].pages[0], images.runs()[0].pages[1]);
    EXPECT_EQ(golden::checkImage(images.runs()[0].pages[0], QStringLiteral("label-1.png")), "");
    EXPECT_EQ(golden::checkImage(images.runs()[1].pages[0], QStringLiteral("label-2.png")), "");
}

TEST_F(LabelGolden, PdfWordsAndPagesAreTheReference)
{
    const QString pdf = dir.filePath(QStringLiteral("etiket.pdf"));
    FileOutput file(pdf, 300);
    forward.target = &file;
    printLabels(QStringLiteral("00070"), QStringLiteral("987"), 3);
    ASSERT_EQ(file.pages(), 3);
    const QByteArray words = golden::pdfWordBoxes(pdf);
    ASSERT_TRUE(words.contains("<word")) << words.left(400).toStdString();
    EXPECT_EQ(golden::checkText(words, QStringLiteral("label-pdf-words.txt")), "");
    const QList<QImage> pages = golden::pdfPages(pdf, 300);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(golden::checkImage(pages[0], QStringLiteral("label-pdf-1.png")), "");
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_EQ(pages[2], pages[0]);
}

} // namespace
