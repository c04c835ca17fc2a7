// A main-screen board with the labelling part on a fresh demo database, a
// scale that records what the print command does to it, and image output.
#pragma once

#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelling.h"
#include "label/labelnames.h"
#include "demo_database.h"
#include "label_layout_fixture.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "qt_gtest_print.h"

namespace velmora::label::testing {

// Records the calls of the print command; closing or opening can be made to fail.
class RecordingScale : public ScaleControl {
public:
    bool isOpen() const override { return open; }
    bool openPort() override
    {
        calls << QStringLiteral("open");
        if (failOpen)
            return false;
        open = true;
        return true;
    }
    bool closePort() override
    {
        calls << QStringLiteral("close");
        if (failClose)
            return false;
        open = false;
        return true;
    }
    void pauseTransfer() override { calls << QStringLiteral("pause"); transfer = false; }
    void resumeTransfer() override { calls << QStringLiteral("resume"); transfer = true; }

    bool open = false;
    bool transfer = true;
    bool failOpen = false;
    bool failClose = false;
    QStringList calls;
};

inline void ensureGuiApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "label_test";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

class LabelStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("Sunvora.fdb"));
        velmora::testing::createDemoDatabase(dbPath, [this](store::Connection &c) { extraRows(c); });
        data = std::make_unique<store::StationData>();
        data->openWorking(dbPath, store::ConnectionSettings{});
        labelling = std::make_unique<Labelling>(board, *data, dialogs, scale, labelOutput());
        labelling->setLayoutPath(dir.filePath(QStringLiteral("Settings.ini")));
        board.setText(names::weightDisplay, QStringLiteral("prtkpl"));
        board.setText(names::operatorName, QStringLiteral("ali"));
        setClock(QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30)));
    }
    void TearDown() override
    {
        labelling.reset();
        data.reset();
    }
    // Where the print command sends its pages.
    virtual LabelOutput &labelOutput() { return output; }
    // Rows a test adds to the demo shop.
    virtual void extraRows(store::Connection &) {}

    void setClock(const QDateTime &t)
    {
        board.setText(names::clock, formatTime(t.time()));
        board.setText(names::date, formatDate(t.date()));
        board.setText(names::dateTime, formatDateTime(t));
    }
    void mode(const QString &m) { board.setText(names::mode, m); }
    // Selects a product of the current mode by its barcode, as the search does.
    void select(const QString &barcode)
    {
        dialogs.answerText(barcode);
        board.click(names::searchByBarcode);
        ASSERT_EQ(data->qb.text(QStringLiteral("STOK_BARKOD")), barcode) << dialogs.messages().join('|').toStdString();
    }
    // The tests' label layout (label_layout_fixture.h), with some keys changed.
    void writeFixtureLayout(const QMap<QString, int> &changes = {}) { writeLayout(labelLayoutIni(changes)); }
    void writeLayout(const QByteArray &ini)
    {
        QFile f(labelling->layoutPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    std::vector<QVariantMap> rows(const QString &select)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(dbPath);
        c.open(store::ConnectionSettings{});
        auto r = c.query(select);
        c.close();
        return r;
    }

    QTemporaryDir dir;
    QString dbPath;
    ScreenBoard board;
    ScriptedDialogs dialogs;
    RecordingScale scale;
    ImageOutput output{96};
    std::unique_ptr<store::StationData> data;
    std::unique_ptr<Labelling> labelling;
};

} // namespace velmora::label::testing
