// velmora-tool stock: the product entry screen's whole-catalogue operations
// for scripts: the stock value, zeroing every or every negative stock level,
// deleting every product. The screen's questions are answered by --yes (and
// refused without it); its messages go to stderr.
#include "tool/command.h"

#include "catalogue/stockoperations.h"
#include "core/dialogs.h"
#include "store/datasets.h"

using namespace velmora;

namespace {

class ToolDialogs : public OperatorDialogs {
public:
    explicit ToolDialogs(bool yes) : m_yes(yes) {}
    void showMessage(const QString &text, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool askYesNo(const QString &text, const QString &caption) override
    {
        std::fprintf(stderr, "%s: %s %s\n", qPrintable(caption), qPrintable(text), m_yes ? "evet" : "hayır");
        return m_yes;
    }
    QString inputBox(const QString &, const QString &, const QString &defaultText) override { return defaultText; }
    QString maskedInputBox(const QString &, const QString &, const QString &defaultText) override
    {
        return defaultText;
    }

private:
    bool m_yes;
};

int run(const QStringList &args)
{
    QString db, operation;
    bool yes = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            db = args[++i];
        else if (args[i] == QLatin1String("--yes"))
            yes = true;
        else if (operation.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            operation = args[i];
        else
            return tool::fail(2, QStringLiteral("unknown argument: %1").arg(args[i]));
    }
    static const QStringList operations{QStringLiteral("value"), QStringLiteral("zero-all"),
                                        QStringLiteral("zero-negative"), QStringLiteral("delete-all")};
    if (db.isEmpty() || !operations.contains(operation))
        return tool::fail(2, QStringLiteral("usage: velmora-tool stock --db PATH (value | zero-all | zero-negative | "
                                            "delete-all) [--yes]"));
    try {
        store::prepareEmbeddedEngine();
        store::ConnectionSettings settings = store::ConnectionSettings::load();
        settings.defaultDatabase = db;
        store::Connection connection(store::TransactionKind::Working);
        connection.setDatabaseName(db);
        connection.open(settings);
        int code = 0;
        {
            store::Dataset sm(connection, store::productMaintenanceDefinition());
            sm.open();
            ToolDialogs dialogs(yes);
            catalogue::StockOperations ops(sm, dialogs);
            if (operation == QLatin1String("value"))
                std::printf("%s\n", qPrintable(catalogue::StockOperations::stockValueText(ops.stockValue())));
            else if (operation == QLatin1String("zero-all"))
                code = ops.zeroAllStock() ? 0 : 3;
            else if (operation == QLatin1String("zero-negative"))
                code = ops.zeroNegativeStock() ? 0 : 3;
            else
                code = ops.deleteAll() || sm.isEmpty() ? 0 : 3;
        }
        connection.close();
        return code;
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    }
}

} // namespace

VELMORA_TOOL_COMMAND(stock, "stock", "--db PATH (value | zero-all | zero-negative | delete-all) [--yes]",
                     "the catalogue's stock operations: print the stock value, zero every or every negative stock "
                     "level, delete every product (--yes answers the question; exit 3 when not answered)",
                     false, run);
