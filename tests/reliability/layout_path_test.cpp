// Where "Settings.ini" lives: beside the program when its folder is writable
// (a copy run from its own folder), otherwise in the user's configuration
// folder (an installed program), with the same file format.
#include "label/layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <iterator>
#include <gtest/gtest.h>

#include "qt_gtest_print.h"

using namespace velmora::label;

namespace {

class LayoutPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        programFolder = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(programFolder);
    }
    void TearDown() override
    {
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QTemporaryDir dir;
    QByteArray oldConfig;
    QString programFolder;
};

TEST_F(LayoutPath, WritableProgramFolderKeepsTheFileBesideTheProgram)
{
    const QString path = layoutPathFor(programFolder, [](const QString &) { return true; });
    EXPECT_EQ(path, QDir(programFolder).filePath(QStringLiteral("Settings.ini")));
}

TEST_F(LayoutPath, ReadOnlyProgramFolderUsesTheUserConfigurationFolder)
{
    QString asked;
    const QString path = layoutPathFor(programFolder, [&](const QString &f) {
        asked = f;
        return false;
    });
    EXPECT_EQ(asked, programFolder);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("config/velmora/Settings.ini")));
    EXPECT_TRUE(QFileInfo(path).absoluteDir().exists()) << "the folder is created, so a save can write there";

    // Same format there: what a save writes, the layout reads back.
    IniFile ini(path);
    ini.writeInteger(kLayoutSection, QStringLiteral("BarkodX"), 12);
    ini.writeInteger(kLayoutSection, QStringLiteral("Barkod_Genislik"), 40);
    LabelLayout layout;
    readLabelLayout(path, layout);
    EXPECT_EQ(layout.BarkodX, 12);
    EXPECT_EQ(layout.Barkod_Genislik, 40);
    EXPECT_EQ(layout.EtiketX, 0);
}

TEST_F(LayoutPath, SystemProgramFoldersCountAsNotWritable)
{
    struct Case {
        QString folder;
        bool writable;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin"), false},       // 0: installed by the package
        {QStringLiteral("/usr/local/bin"), false}, // 1
        {QStringLiteral("/usr/bin/"), false},      // 2: trailing slash
        {QStringLiteral("/bin"), false},           // 3
        {QString(), true},                         // 4: the test's own writable folder (filled below)
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString folder = cases[i].folder.isEmpty() ? programFolder : cases[i].folder;
        EXPECT_EQ(programFolderWritable(folder), cases[i].writable) << "case " << i << " " << folder.toStdString();
    }
    EXPECT_EQ(layoutPathFor(QStringLiteral("/usr/bin"), programFolderWritable),
              dir.filePath(QStringLiteral("config/velmora/Settings.ini")));
}

TEST_F(LayoutPath, DefaultPathIsBesideThisWritableTestProgram)
{
    // The test program runs from the build folder, which is writable.
    const QString exeFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    EXPECT_EQ(defaultLayoutPath(), QDir(exeFolder).filePath(QStringLiteral("Settings.ini")));
}

} // namespace
