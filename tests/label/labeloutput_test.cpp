// The window's destinations: the preview dialog (waited on while timers keep
// running) and the printer, on the same state, give the same pages.
#include "label_fixture.h"

#include "label/view/labeloutput.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QTimer>

using namespace velmora;
using namespace velmora::label;
using namespace velmora::label::testing;

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "label_output_test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
};
[[maybe_unused]] auto *const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

QImage rasterise(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, pdf});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QImage(pdf + QStringLiteral(".png"));
}

class WindowOutput : public LabelStation {
protected:
    void SetUp() override
    {
        LabelStation::SetUp();
        writeFixtureLayout();
        mode(mode::weighed);
        select(QStringLiteral("00001"));
    }
    LabelOutput &labelOutput() override { return qtOutput; }
    QtLabelOutput qtOutput;
};

TEST_F(WindowOutput, PreviewAndPrintGiveTheSamePages)
{
    // print: the current printer, here writing a PDF file
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    qtOutput.printer().setOutputFormat(QPrinter::PdfFormat);
    qtOutput.printer().setOutputFileName(printed);
    board.setText(names::manualWeightBox, QStringLiteral("1250"));
    board.click(names::print);
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();

    // preview: what the preview window paints, captured on a PDF printer, while
    // a timer keeps ticking; the command returns only after the window closed
    const QString previewed = dir.filePath(QStringLiteral("previewed.pdf"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool closed = false;
    int ticksWhenShown = -1;
    qtOutput.onPreviewShown = [&](QPrintPreviewDialog &dialog) {
        ticksWhenShown = ticks;
        QPrinter capture(QPrinter::HighResolution);
        capture.setOutputFormat(QPrinter::PdfFormat);
        capture.setOutputFileName(previewed);
        Q_EMIT dialog.paintRequested(&capture);
        QTimer::singleShot(150, &dialog, [&] {
            closed = true;
            dialog.reject();
        });
    };
    board.setText(names::manualWeightBox, QStringLiteral("1250"));
    board.click(names::preview);
    EXPECT_TRUE(closed);
    EXPECT_GE(ticksWhenShown, 0);
    EXPECT_GT(ticks, ticksWhenShown); // timers ran while the preview waited
    EXPECT_TRUE(labelling->labelReport().builtElements().empty());

    const QImage a = rasterise(printed), b = rasterise(previewed);
    ASSERT_FALSE(a.isNull());
    EXPECT_NEAR(a.width(), 685, 1); // 58 x 40 mm at 300 dpi
    EXPECT_NEAR(a.height(), 472, 1);
    EXPECT_TRUE(a == b);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), printed + QStringLiteral(".png")});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(zbar.readAllStandardOutput().trimmed(), QByteArray("EAN-13:2700001012504"));
}

// F8 to a PDF file that cannot be written (a missing folder, a folder in the
// file's place): the weighing was stored, so the message says so; the file
// is not made.
TEST_F(WindowOutput, AFileThatCannotBeWrittenIsSaidAfterTheStoredWeighing)
{
    const QString folder = dir.filePath(QStringLiteral("a-folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &out : {dir.filePath(QStringLiteral("missing/label.pdf")), folder}) {
        SCOPED_TRACE(out.toStdString());
        qtOutput.printer().setOutputFormat(QPrinter::PdfFormat);
        qtOutput.printer().setOutputFileName(out);
        board.setText(names::scaleType, QStringLiteral("TEM"));
        scale.open = true;
        board.setText(names::weightDisplay, QStringLiteral("1.234"));
        board.setText(names::weightBox, QStringLiteral("1234"));
        board.setText(names::amountDisplay, QStringLiteral("28,26"));
        const size_t before = rows(QStringLiteral("select KAY_IDN from GUNLUKSATIS")).size();
        dialogs.clear();
        board.click(names::print);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages().first().startsWith(kStoredNotPrinted + QStringLiteral(": ")))
            << dialogs.messages().first().toStdString();
        EXPECT_EQ(rows(QStringLiteral("select KAY_IDN from GUNLUKSATIS")).size(), before + 1);
        EXPECT_FALSE(QFileInfo(out).isFile());
    }
}

} // namespace
