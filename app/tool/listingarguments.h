// The listing options that export and report share: "--db PATH (--all | --day
// DD.MM.YYYY | --from DD.MM.YYYY --to DD.MM.YYYY) OUTPUT FILE".
#pragma once

#include "reports/listingrequest.h"
#include "tool/commandline.h"

namespace velmora::tool {

// Reads the listing and `outputOption` (e.g. "xlsx" for --xlsx FILE) into
// `request`; false after --help or a usage error: return line.exitCode().
bool readListingRequest(CommandLine &line, const QStringList &args, const char *outputOption,
                        reports::ListingRequest *request);

} // namespace velmora::tool
