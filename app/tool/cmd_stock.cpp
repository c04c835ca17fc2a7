// velmora-tool stock: the product entry screen's whole-catalogue operations
// for scripts: the stock value, zeroing every or every negative stock level,
// deleting every product. The screen's questions are answered by --yes (and
// refused without it); its messages go to stderr.
#include "tool/command.h"
#include "tool/commandline.h"

#include "catalogue/stockoperations.h"
#include "core/dialogs.h"
#include "store/datasets.h"

using namespace velmora;

namespace {

// Stands in for the operator: messages go to stderr and every yes/no question gets the answer
// fixed at construction, so these dialogs do not wait for input.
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
    // Input boxes hand back the default text unchanged, as if the operator had confirmed without
    // typing; the masked one does the same.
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
    tool::CommandLine line("stock");
    line.add(tool::kDatabaseOption);
    line.addFlag("yes");
    // Exactly one positional argument is required, so first() below has an element to return.
    if (!line.parse(args, 1, 1))
        return line.exitCode();
    const QString db = line.value("db"), operation = line.positional().first();
    const bool yes = line.isSet("yes");
    static const QStringList operations{QStringLiteral("value"), QStringLiteral("zero-all"),
                                        QStringLiteral("zero-negative"), QStringLiteral("delete-all")};
    if (db.isEmpty())
        return line.usageError(QStringLiteral("--db PATH is missing"));
    // Checked before the connection is opened, so a misspelt operation exits with 2 without
    // reaching the database, and the last else further down can only mean delete-all.
    if (!operations.contains(operation))
        return line.usageError(QStringLiteral("unknown operation: %1").arg(operation));
    try {
        store::prepareEmbeddedEngine();
        store::ConnectionSettings settings = store::ConnectionSettings::load();
        settings.defaultDatabase = db;
        store::Connection connection(store::TransactionKind::Working);
        connection.setDatabaseName(db);
        connection.open(settings);
        // The inner block destroys the dataset, dialogs and operations before connection.close(),
        // since the dataset is built on that connection; code is declared outside so that it
        // outlives them.
        int code = 0;
        {
            store::Dataset sm(connection, store::productMaintenanceDefinition());
            sm.open();
            ToolDialogs dialogs(yes);
            catalogue::StockOperations ops(sm, dialogs);
            // An operation that returns false gives exit code 3. For delete-all an already empty
            // catalogue also counts as done: || binds tighter than ?:, so deleteAll() false with
            // isEmpty() true still gives 0.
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
        // A DbError from any step above, opening included, ends with exit code 1; by then
        // unwinding has destroyed the dataset first and the connection after it.
        return tool::fail(1, e.message());
    }
}

} // namespace

VELMORA_TOOL_COMMAND(stock, "stock", "--db PATH (value | zero-all | zero-negative | delete-all) [--yes]",
                     "the catalogue's stock operations: print the stock value, zero every or every negative stock "
                     "level, delete every product (--yes answers the question; exit 3 when not answered)",
                     false, run);
