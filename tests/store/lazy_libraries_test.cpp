// The programs start without the Firebird client and the spreadsheet library:
// in a process of its own, neither is loaded by preparing the embedded engine,
// by ending the client or by making the spreadsheet application; the client
// comes with the first attachment and the spreadsheet library with the first
// workbook.
#include "reports/spreadsheet.h"
#include "store/schema.h"
#include "store/store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace velmora;

namespace {

// Whether the library of `soname` is in this process (without loading it).
bool loaded(const char *soname)
{
    void *h = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

TEST(LazyLibraries, OpenedAtTheirFirstUseOnly)
{
    ASSERT_FALSE(loaded(VELMORA_FBCLIENT_SONAME)) << "the test program itself links the client";
    ASSERT_FALSE(loaded(VELMORA_XLSXWRITER_SONAME)) << "the test program itself links the spreadsheet library";

    store::prepareEmbeddedEngine();
    store::shutdownClient(); // nothing to end yet, and nothing loaded for it
    EXPECT_FALSE(loaded(VELMORA_FBCLIENT_SONAME));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    store::createDatabase(dir.filePath(QStringLiteral("lazy.fdb")));
    EXPECT_TRUE(loaded(VELMORA_FBCLIENT_SONAME));

    reports::SpreadsheetDesktop desktop;
    desktop.documentsFolder = dir.path();
    desktop.open = [](const QString &) { return true; };
    auto app = reports::SpreadsheetApplication::create(QStringLiteral("excel.application"), desktop);
    EXPECT_FALSE(loaded(VELMORA_XLSXWRITER_SONAME));
    app->addWorkbook().worksheet(1).setText(1, 1, QStringLiteral("Tartım"));
    EXPECT_TRUE(loaded(VELMORA_XLSXWRITER_SONAME));
    store::shutdownClient();
}

} // namespace
