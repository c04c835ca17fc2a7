// velmora-tool report: the printed weighing report of a listing, as a PDF file.
#include "tool/command.h"
#include "tool/listingarguments.h"

#include "reports/listingrequest.h"
#include "reports/weighingreport.h"

#include <unistd.h>

using namespace velmora;

namespace {

int run(const QStringList &args)
{
    reports::ListingRequest request;
    tool::CommandLine line("report");
    if (!tool::readListingRequest(line, args, "pdf", &request))
        return line.exitCode();
    try {
        reports::OpenedListing listing(request);
        reports::WeighingReport report(listing.weighings());
        // Progress on standard error when it is a terminal (or
        // VELMORA_PROGRESS=1 asks for it): the pages done of how many, a
        // line at each hundredth. Scripts that read the printed count with
        // both channels together see no more than before.
        int shown = -1;
        if (::isatty(2) || qEnvironmentVariable("VELMORA_PROGRESS") == QLatin1String("1")) {
            const int pages = page::PagedRun(report.report()).pageCount();
            report.report().pageDone = [pages, &shown](int page) {
                const int step = pages > 0 ? int(qint64(page) * 100 / pages) : 100;
                if (step != shown) {
                    shown = step;
                    std::fprintf(stderr, "TARTIM RAPORU: sayfa %d / %d\n", page, pages);
                    std::fflush(stderr);
                }
                return true;
            };
        }
        if (!report.writePdf(request.output))
            return tool::fail(1, QStringLiteral("cannot write %1").arg(request.output));
        std::printf("%d\n", listing.weighings().rowCount());
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    }
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(report, "report",
                     "--db PATH (--all | --day DD.MM.YYYY | --from DD.MM.YYYY --to DD.MM.YYYY) --pdf FILE",
                     "print the weighing report \"TARTIM RAPORU\" of a listing of the working database (VERI.YOL of --db) to a PDF file; prints the row count",
                     true, run);
