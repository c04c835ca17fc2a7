// velmora-tool label: prints a label without the window. Selects the product
// as the searches do, composes as F8 does (the weight goes through the manual
// weight box), renders exactly the pages the printer would get to a PDF or
// PNG file, and prints the composed label fields as JSON.
#include "tool/command.h"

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

using namespace velmora;
using namespace velmora::label;

namespace {

const char kUsage[] =
    "--db PATH (--barcode CODE | --name NAME) [--mode MODE] [--grams N] [--quantity N] [--message TEXT] "
    "[--layout FILE] [--symbology NAME] [--label-format \"raf etiketi\"|\"40*58\"] [--rows N] [--columns N] "
    "[--no-date] [--no-name] [--no-price] [--no-amount] --out FILE.pdf|FILE.png [--dpi N]";

int run(const QStringList &args)
{
    QString db, barcode, name, modeText = mode::weighed, grams, quantity, message, layoutFile, out;
    LabelPrintParams params;
    LabelSwitches sw;
    int dpi = 300;
    bool byBarcode = false, byName = false;
    auto intArg = [](const QString &v, int lo, int hi, int *to) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < lo || n > hi)
            return false;
        *to = n;
        return true;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString *to) {
            if (i + 1 >= args.size())
                return false;
            *to = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--db"))
            ok = value(&db);
        else if (a == QLatin1String("--barcode"))
            ok = value(&barcode), byBarcode = true;
        else if (a == QLatin1String("--name"))
            ok = value(&name), byName = true;
        else if (a == QLatin1String("--mode"))
            ok = value(&modeText);
        else if (a == QLatin1String("--grams"))
            ok = value(&grams);
        else if (a == QLatin1String("--quantity"))
            ok = value(&quantity);
        else if (a == QLatin1String("--message"))
            ok = value(&message);
        else if (a == QLatin1String("--layout"))
            ok = value(&layoutFile);
        else if (a == QLatin1String("--out"))
            ok = value(&out);
        else if (a == QLatin1String("--symbology")) {
            ok = value(&params.symbology);
            if (ok && !symbologyNames().contains(params.symbology))
                return tool::fail(2, QStringLiteral("unknown symbology '%1' (one of %2)")
                                         .arg(params.symbology, symbologyNames().join(QStringLiteral(", "))));
        } else if (a == QLatin1String("--label-format")) {
            ok = value(&params.format);
            if (ok && params.format != kShelfFormat && params.format != kFormat4058)
                return tool::fail(2, QStringLiteral("the label format is \"raf etiketi\" or \"40*58\""));
        } else if (a == QLatin1String("--rows"))
            ok = value(&v) && intArg(v, 1, 1000, &params.rows);
        else if (a == QLatin1String("--columns"))
            ok = value(&v) && intArg(v, 1, 10, &params.columns);
        else if (a == QLatin1String("--dpi"))
            ok = value(&v) && intArg(v, 30, 2400, &dpi);
        else if (a == QLatin1String("--no-date"))
            sw.dateTime = false;
        else if (a == QLatin1String("--no-name"))
            sw.name = false;
        else if (a == QLatin1String("--no-price"))
            sw.price = false;
        else if (a == QLatin1String("--no-amount"))
            sw.amount = false;
        else
            return tool::fail(2, QStringLiteral("unknown option: %1\nusage: velmora-tool label %2").arg(a, QLatin1String(kUsage)));
        if (!ok)
            return tool::fail(2, QStringLiteral("%1 needs a valid value\nusage: velmora-tool label %2").arg(a, QLatin1String(kUsage)));
    }
    if (db.isEmpty() || out.isEmpty() || byBarcode == byName)
        return tool::fail(2, QStringLiteral("usage: velmora-tool label %1").arg(QLatin1String(kUsage)));
    if (!out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && !out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return tool::fail(2, QStringLiteral("--out names a .pdf or a .png file"));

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

    ScreenBoard board;
    ScriptedDialogs dialogs;
    NoScale scale;
    FileOutput output(out, dpi);
    Labelling labelling(board, data, dialogs, scale, output);
    if (!layoutFile.isEmpty())
        labelling.setLayoutPath(layoutFile);

    const QDateTime now = QDateTime::currentDateTime();
    board.setText(names::clock, formatTime(now.time()));
    board.setText(names::date, formatDate(now.date()));
    board.setText(names::dateTime, formatDateTime(now));
    board.setText(names::labelFormat, params.format);
    board.setText(names::symbology, params.symbology);
    board.setText(names::columns, QString::number(params.columns));
    board.setText(names::rows, QString::number(params.rows));
    board.setChecked(names::switchDateTime, sw.dateTime);
    board.setChecked(names::switchName, sw.name);
    board.setChecked(names::switchPrice, sw.price);
    board.setChecked(names::switchAmount, sw.amount);

    board.setText(names::mode, modeText);
    dialogs.clear();
    dialogs.answerText(byBarcode ? barcode : name);
    board.click(byBarcode ? names::searchByBarcode : names::searchByName);
    if (dialogs.messages().contains(kNotFound))
        return tool::fail(1, QStringLiteral("%1: bulunamadı (mode %2)").arg(byBarcode ? barcode : name, modeText));
    board.setText(names::manualWeightBox, grams);
    board.setText(names::quantityBox, quantity);
    board.setText(names::message, message);
    dialogs.clear();
    board.click(names::print);

    QJsonObject o;
    o.insert(QLatin1String("barcodeValue"), board.text(names::barcodeValue));
    o.insert(QLatin1String("stockCode"), board.text(names::stockCode));
    o.insert(QLatin1String("productName"), board.text(names::labelName));
    o.insert(QLatin1String("priceLine"), board.text(names::priceLine));
    o.insert(QLatin1String("amountLine"), board.text(names::amountLine));
    o.insert(QLatin1String("messages"), QJsonArray::fromStringList(dialogs.messages()));
    o.insert(QLatin1String("pages"), output.pages());
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    if (output.pages() == 0)
        return tool::fail(1, QStringLiteral("nothing printed: %1").arg(dialogs.messages().join(QStringLiteral("; "))));
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(label, "label", kUsage, "print a label of a product to a PDF or PNG file, as F8 does", true, run);
