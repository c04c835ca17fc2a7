// velmora-tool label: prints a label without the window. Selects the product
// as the searches do, composes as F8 does (the weight goes through the manual
// weight box), renders exactly the pages the printer would get to a PDF or
// PNG file, and prints the composed label fields as JSON.
#include "tool/command.h"
#include "tool/commandline.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelling.h"
#include "label/labelnames.h"
#include "store/datasets.h"
#include "store/store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <tuple>
#include <utility>

using namespace velmora;
using namespace velmora::label;

namespace {

const char kUsage[] =
    "--db PATH (--barcode CODE | --name NAME) [--mode MODE] [--grams N] [--quantity N] [--message TEXT] "
    "[--layout FILE] [--symbology NAME] [--label-format \"raf etiketi\"|\"40*58\"] [--rows N] [--columns N] "
    "[--no-date] [--no-name] [--no-price] [--no-amount] --out FILE.pdf|FILE.png [--dpi N]";

int run(const QStringList &args)
{
    tool::CommandLine line("label");
    line.add(tool::kDatabaseOption);
    // The first element is spelled out as a std::pair to fix the type of the list; the bare braces
    // after it are converted to that type.
    for (const auto &[option, valueName] : {std::pair{"barcode", "CODE"}, {"name", "NAME"}, {"mode", "MODE"},
                                            {"grams", "N"}, {"quantity", "N"}, {"message", "TEXT"},
                                            {"layout", "FILE"}, {"symbology", "NAME"}, {"label-format", "FORMAT"},
                                            {"rows", "N"}, {"columns", "N"}, {"out", "FILE"}})
        line.addValue(option, valueName);
    line.add(tool::kDpiOption);
    for (const char *flag : {"no-date", "no-name", "no-price", "no-amount"})
        line.addFlag(flag);
    if (!line.parse(args))
        return line.exitCode();

    const QString db = line.value("db"), barcode = line.value("barcode"), name = line.value("name");
    const QString modeText = line.isSet("mode") ? line.value("mode") : QString(mode::weighed);
    const QString grams = line.value("grams"), quantity = line.value("quantity"), message = line.value("message");
    const QString layoutFile = line.value("layout"), out = line.value("out");
    const bool byBarcode = line.isSet("barcode"), byName = line.isSet("name");
    LabelPrintParams params;
    LabelSwitches sw;
    int dpi = 300;
    // A whole number from lo to hi, when the option is given.
    const auto intArg = [&line](const char *option, int lo, int hi, int *to) {
        // An option that is not given counts as valid and leaves the default in *to. Text that is
        // no whole number, or a number out of range, returns false and also leaves *to alone.
        if (!line.isSet(option))
            return true;
        bool ok = false;
        const int n = line.value(option).toInt(&ok);
        if (!ok || n < lo || n > hi)
            return false;
        *to = n;
        return true;
    };
    // Both limits are allowed: --columns 10 passes, 0 and 11 are refused. The pointers lead
    // straight into params and dpi, so a valid value needs no further copying.
    for (const auto &[option, lo, hi, to] : {std::tuple{"rows", 1, 1000, &params.rows},
                                             {"columns", 1, 10, &params.columns}, {"dpi", 30, 2400, &dpi}})
        if (!intArg(option, lo, hi, to))
            return line.usageError(QStringLiteral("--%1 needs a whole number from %2 to %3").arg(QLatin1String(option)).arg(lo).arg(hi));
    // Checked against the names the label code offers, and the error lists them, so a misspelt
    // symbology stops before the database is opened.
    if (line.isSet("symbology")) {
        params.symbology = line.value("symbology");
        if (!symbologyNames().contains(params.symbology))
            return line.usageError(QStringLiteral("unknown symbology '%1' (one of %2)")
                                       .arg(params.symbology, symbologyNames().join(QStringLiteral(", "))));
    }
    if (line.isSet("label-format")) {
        params.format = line.value("label-format");
        if (params.format != kShelfFormat && params.format != kFormat4058)
            return line.usageError(QStringLiteral("the label format is \"raf etiketi\" or \"40*58\""));
    }
    // The options switch parts off, the fields switch them on, hence the negation: without options
    // the label carries all four parts.
    sw.dateTime = !line.isSet("no-date");
    sw.name = !line.isSet("no-name");
    sw.price = !line.isSet("no-price");
    sw.amount = !line.isSet("no-amount");
    // byBarcode == byName holds when both are given and when neither is; the search below needs
    // exactly one of them.
    if (db.isEmpty() || out.isEmpty() || byBarcode == byName)
        return line.usageError(QStringLiteral("--db, --out and one of --barcode, --name are needed"));
    // FileOutput is given only the name and the resolution, so the ending has to tell PDF from
    // PNG. Upper case such as LABEL.PDF is accepted.
    if (!out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && !out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return line.usageError(QStringLiteral("--out names a .pdf or a .png file"));

    // Declared outside the try block because opening the database below still needs the settings.
    // The engine is prepared before anything connects.
    store::ConnectionSettings settings;
    try {
        store::prepareEmbeddedEngine();
        settings = store::ConnectionSettings::load();
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    }
    store::StationData data;
    try {
        data.openWorking(db, settings);
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    }

    // The board takes the place of the window: fields are set as text, buttons are clicked by
    // name, and the handlers of Labelling do the work. The objects passed to Labelling are
    // declared before it, so they are destroyed after it.
    ScreenBoard board;
    ScriptedDialogs dialogs;
    NoScale scale;
    FileOutput output(out, dpi);
    Labelling labelling(board, data, dialogs, scale, output);
    if (!layoutFile.isEmpty())
        labelling.setLayoutPath(layoutFile);

    // The time is taken once, so the clock, the date and the combined field cannot disagree when a
    // second or midnight passes between the calls.
    const QDateTime now = QDateTime::currentDateTime();
    board.setText(names::clock, formatTime(now.time()));
    board.setText(names::date, formatDate(now.date()));
    board.setText(names::dateTime, formatDateTime(now));
    // The format, symbology, grid and switches go onto the board before the first click, because
    // the handlers get them from there and not from params or sw.
    board.setText(names::labelFormat, params.format);
    board.setText(names::symbology, params.symbology);
    board.setText(names::columns, QString::number(params.columns));
    board.setText(names::rows, QString::number(params.rows));
    board.setChecked(names::switchDateTime, sw.dateTime);
    board.setChecked(names::switchName, sw.name);
    board.setChecked(names::switchPrice, sw.price);
    board.setChecked(names::switchAmount, sw.amount);

    // The mode is set before the search, which depends on it; the error below names it for that
    // reason. Messages caused by the change of mode are then dropped, so they cannot be taken for
    // the result of the search.
    board.setText(names::mode, modeText);
    dialogs.clear();
    // The search asks for its text in an input box, so the answer must be waiting before the
    // click, which runs the handler at once.
    dialogs.answerText(byBarcode ? barcode : name);
    board.click(byBarcode ? names::searchByBarcode : names::searchByName);
    // A failed search shows up only as a message in the dialogs. Stopping here keeps the print
    // step from running without the requested product.
    if (dialogs.messages().contains(kNotFound))
        return tool::fail(1, QStringLiteral("%1: bulunamadı (mode %2)").arg(byBarcode ? barcode : name, modeText));
    // Filled once the product is selected and before the print click that uses them. An option
    // that was not given puts an empty text in its box.
    board.setText(names::manualWeightBox, grams);
    board.setText(names::quantityBox, quantity);
    board.setText(names::message, message);
    // Clears the messages of the search, so that "messages" in the JSON holds only what the print
    // step reported.
    dialogs.clear();
    board.click(names::print);

    // Read back from the board after the click, so the JSON shows what the handlers composed and
    // not what the options asked for.
    QJsonObject o;
    o.insert(QLatin1String("barcodeValue"), board.text(names::barcodeValue));
    o.insert(QLatin1String("stockCode"), board.text(names::stockCode));
    o.insert(QLatin1String("productName"), board.text(names::labelName));
    o.insert(QLatin1String("priceLine"), board.text(names::priceLine));
    o.insert(QLatin1String("amountLine"), board.text(names::amountLine));
    o.insert(QLatin1String("messages"), QJsonArray::fromStringList(dialogs.messages()));
    o.insert(QLatin1String("pages"), output.pages());
    // The JSON is one compact line and is printed even when no page came out, so a caller can read
    // the messages in both cases; the exit code is then 1.
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    if (output.pages() == 0)
        return tool::fail(1, QStringLiteral("nothing printed: %1").arg(dialogs.messages().join(QStringLiteral("; "))));
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(label, "label", kUsage, "print a label of a product to a PDF or PNG file, as F8 does", true, run);
