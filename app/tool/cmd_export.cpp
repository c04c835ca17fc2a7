// velmora-tool export: a weighing listing written to a spreadsheet file, as
// "Excele Aktar" writes it.
#include "tool/command.h"
#include "tool/listingarguments.h"

#include "reports/listingrequest.h"
#include "reports/spreadsheet.h"
#include "reports/weighingexport.h"

#include <QFileInfo>

using namespace velmora;

namespace {

int run(const QStringList &args)
{
    reports::ListingRequest request;
    tool::CommandLine line("export");
    if (!tool::readListingRequest(line, args, "xlsx", &request))
        return line.exitCode();
    try {
        reports::OpenedListing listing(request);
        // Built in the output's folder, row by row: the same memory for any
        // number of rows.
        reports::SpreadsheetDesktop desktop;
        desktop.workFolder = QFileInfo(request.output).absolutePath();
        auto app = reports::SpreadsheetApplication::create(QLatin1String(reports::SpreadsheetApplication::programId),
                                                           desktop);
        app->setRowsInOrder(true);
        reports::Workbook &book = app->addWorkbook();
        const int rows = reports::exportWeighings(listing.weighings(), book.worksheet(1));
        book.saveAs(request.output);
        std::printf("%d\n", rows);
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    } catch (const reports::SpreadsheetError &e) {
        return tool::fail(1, e.message());
    }
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(export_, "export",
                     "--db PATH (--all | --day DD.MM.YYYY | --from DD.MM.YYYY --to DD.MM.YYYY) --xlsx FILE",
                     "write a weighing listing of the working database (VERI.YOL of --db) to an .xlsx file as \"Excele Aktar\" does; prints the row count",
                     false, run);
