// Data-aware pieces on a real database: board fields, the navigator, the grid model.
#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"
#include "store/fieldlink.h"
#include "store/schema.h"
#include "store/view/datasettablemodel.h"
#include "store/view/dbnavigator.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::store;

// Each test slot runs between init() and cleanup(), which Qt Test finds by name, so it starts with
// a new database, an open connection and a dataset that stands on the first of three products. A
// slot may therefore edit, delete or reopen freely without affecting the next one.
class DataViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Connection> conn;
    // Declared after conn, so that it is also destroyed before conn if cleanup() has not already
    // released both.
    std::unique_ptr<Dataset> sm;

private Q_SLOTS:
    void init()
    {
        prepareEmbeddedEngine();
        path = dir.filePath(QStringLiteral("t%1.fdb").arg(QDateTime::currentMSecsSinceEpoch()));
        createDatabase(path);
        conn = std::make_unique<Connection>(TransactionKind::Working);
        conn->setDatabaseName(path);
        conn->open(ConnectionSettings{});
        // The tests rely on this order and on the split by sale type: STK_IDN runs from 1 to 3,
        // two products are KİLO and one is ADET. Changing a row changes the expected counts below.
        const char *rows[][4] = {{"1", "12345", "KAŞAR", "KİLO"}, {"2", "23456", "BEYAZ PEYNİR", "KİLO"},
                                 {"3", "8690000000011", "SU 0,5 LT", "ADET"}};
        for (auto &r : rows)
            conn->execute(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, SATISTURU, KDV, STK_ALIS, "
                                         "STK_SATIS) values (:I, :B, :A, :T, 8, 1, 2.5)"),
                          {{QStringLiteral("I"), QString::fromUtf8(r[0]).toInt()},
                           {QStringLiteral("B"), QString::fromUtf8(r[1])},
                           {QStringLiteral("A"), QString::fromUtf8(r[2])},
                           {QStringLiteral("T"), QString::fromUtf8(r[3])}});
        conn->commitRetaining();
        sm = std::make_unique<Dataset>(*conn, productMaintenanceDefinition());
        sm->open();
    }

    void cleanup()
    {
        // The dataset was built on *conn, so it goes first; the file is removed once the
        // connection to it is gone.
        sm.reset();
        conn.reset();
        QFile::remove(path);
    }

    void fieldsFollowTheRowAndEditsReachTheDataset()
    {
        ScreenBoard board;
        // The link ties a control name on the board to a column of the dataset. The tests touch
        // only the board or the dataset, and the link has to carry the change to the other side.
        FieldLink link(*sm, board, {{QStringLiteral("DBEdit2"), QStringLiteral("STK_ADI")},
                                    {QStringLiteral("DBEdit4"), QStringLiteral("STK_SATIS")}});
        QCOMPARE(board.text(QStringLiteral("DBEdit2")), QStringLiteral("KAŞAR"));
        QCOMPARE(board.text(QStringLiteral("DBEdit4")), QStringLiteral("2,5"));
        // Nothing refreshes the board here: the move alone must bring the new row's texts.
        sm->next();
        QCOMPARE(board.text(QStringLiteral("DBEdit2")), QStringLiteral("BEYAZ PEYNİR"));
        // The operator types a price: the dataset goes into edit with the value.
        board.setText(QStringLiteral("DBEdit4"), QStringLiteral("12,75"));
        QCOMPARE(sm->state(), Dataset::State::Edit);
        QCOMPARE(sm->value(QStringLiteral("STK_SATIS")).toDouble(), 12.75);
        // A text on its way to a number stays as typed.
        board.setText(QStringLiteral("DBEdit4"), QStringLiteral("12,"));
        QCOMPARE(board.text(QStringLiteral("DBEdit4")), QStringLiteral("12,"));
        // The dataset already holds 12.0 while the box keeps its comma. Writing the value back as
        // "12" would take away the comma before the operator could type the 75.
        QCOMPARE(sm->value(QStringLiteral("STK_SATIS")).toDouble(), 12.0);
        board.setText(QStringLiteral("DBEdit4"), QStringLiteral("12,75"));
        QCOMPARE(board.text(QStringLiteral("DBEdit4")), QStringLiteral("12,75"));
        sm->post();
        sm->applyAndCommit();
        // This asks the database rather than the dataset, so it shows that post() and
        // applyAndCommit() together brought the price into the table. STK_IDN 2 is the row next()
        // moved to.
        auto rows = conn->query(QStringLiteral("select STK_SATIS from STOK where STK_IDN = 2"));
        QCOMPARE(rows.front().first().toDouble(), 12.75);
        // A text that is not a number is refused with a message when the
        // field is left, not while it is typed; the row unchanged.
        QString refused, refusedControl;
        connect(&link, &FieldLink::editRefused, this, [&](const QString &c, const QString &m) {
            refusedControl = c;
            refused = m;
        });
        board.setText(QStringLiteral("DBEdit4"), QStringLiteral("on iki"));
        QVERIFY(refused.isEmpty());
        // Leaving the control is what triggers the check, so the Exit event has to be fired by
        // hand; setting the text alone gives no message.
        board.fire(ScreenBoard::Event::Exit, QStringLiteral("DBEdit4"));
        QCOMPARE(refusedControl, QStringLiteral("DBEdit4"));
        QCOMPARE(refused, QStringLiteral("'on iki' geçerli bir sayı değil"));
        sm->cancel();
        QCOMPARE(sm->value(QStringLiteral("STK_SATIS")).toDouble(), 12.75);
        // Closed dataset: empty fields.
        sm->close();
        QCOMPARE(board.text(QStringLiteral("DBEdit2")), QString());
    }

    void navigatorMovesAndAsksBeforeDeleting()
    {
        ScriptedDialogs dialogs;
        DbNavigator nav;
        nav.setObjectName(QStringLiteral("DBNavigator1"));
        nav.setDataset(sm.get());
        nav.setDialogs(&dialogs);
        nav.press(DbNavigator::Last);
        QCOMPARE(sm->value(QStringLiteral("STK_IDN")).toInt(), 3);
        // The button states follow the dataset's position: on row 3 there is nothing to go forward
        // to, while First stays usable.
        QVERIFY(!nav.button(DbNavigator::Next)->isEnabled());
        QVERIFY(nav.button(DbNavigator::First)->isEnabled());
        nav.press(DbNavigator::First);
        QCOMPARE(sm->value(QStringLiteral("STK_IDN")).toInt(), 1);
        // The answer is set before the press because press() asks and acts before it returns; the
        // row count is compared right after. No leaves 3 rows, Yes leaves 2.
        dialogs.answerNo();
        nav.press(DbNavigator::Delete);
        QCOMPARE(sm->rowCount(), 3);
        dialogs.answerYes();
        nav.press(DbNavigator::Delete);
        QCOMPARE(sm->rowCount(), 2);
        // The deletion is so far only a pending change in the dataset; this test never applies it.
        QVERIFY(sm->hasPendingChanges());
        // A refused post is shown, not thrown.
        nav.press(DbNavigator::Insert);
        // The inserted row has no STK_IDN, so posting it fails. The single message also shows that
        // the two delete questions are not counted as messages, and Cancel must stay enabled so
        // that the operator can leave the unfinished row.
        nav.press(DbNavigator::Post);
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY(dialogs.messages().front().contains(QStringLiteral("STK_IDN")));
        QVERIFY(nav.button(DbNavigator::Cancel)->isEnabled());
    }

    void gridModelListsRowsAndMovesTheDataset()
    {
        DatasetTableModel model;
        model.setDataset(sm.get(), {{QStringLiteral("STK_IDN"), QStringLiteral("No")},
                                    {QStringLiteral("STK_ADI"), QStringLiteral("Stok Adı")}});
        // The rows fetched so far; the rest as the grid asks for them.
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.canFetchMore({}));
        // Opening fetched one row; this call brings the other two, after which nothing is left to
        // fetch.
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Stok Adı"));
        QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("SU 0,5 LT"));
        // The argument is a model row counted from 0, so 1 is the product with STK_IDN 2.
        QVERIFY(model.moveDatasetTo(1));
        QCOMPARE(sm->value(QStringLiteral("STK_IDN")).toInt(), 2);
        // An edit of the current row shows in the grid.
        sm->edit();
        sm->setValue(QStringLiteral("STK_ADI"), QStringLiteral("LOR"));
        sm->post();
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("LOR"));
        // Reopening with another statement lists the new rows.
        sm->close();
        sm->setSelectSql(QStringLiteral("select * from STOK where SATISTURU = 'ADET' order by STK_IDN"));
        sm->open();
        // The model is not given the dataset again: it must notice the reopening itself. Only
        // product 3 is ADET, hence one row, with the dataset on it.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.currentRow(), 0);
    }

    // The grid makes its texts when it shows a cell: every cell is the
    // dataset's own display text of that row, a posted new row included.
    void gridTextsAreTheDatasetsTexts()
    {
        DatasetTableModel model;
        model.setDataset(sm.get());
        // Walks the dataset from first() to its end and compares every cell of each row it stands
        // on, so it leaves the dataset's position changed. A failed QCOMPARE returns from the
        // lambda only: the failure is recorded, but the test function goes on.
        auto compareAll = [&] {
            QCOMPARE(model.rowCount(), sm->rowCount());
            int row = 0;
            for (bool ok = sm->first(); ok && !sm->eof(); ok = sm->next(), ++row)
                for (int c = 0; c < model.columnCount(); ++c)
                    QCOMPARE(model.data(model.index(row, c)).toString(), sm->text(sm->columns().at(c)));
            // Proves that the walk met as many rows as the model lists; a walk that ended early
            // would otherwise pass.
            QCOMPARE(row, model.rowCount());
        };
        compareAll();
        // The walk has fetched all three rows, so the appended one becomes the fourth, at model
        // row 3.
        sm->append();
        sm->setValue(QStringLiteral("STK_IDN"), 4);
        sm->setValue(QStringLiteral("STOK_BARKOD"), QStringLiteral("44444"));
        sm->setValue(QStringLiteral("STK_ADI"), QStringLiteral("ÇÖKELEK"));
        sm->setValue(QStringLiteral("KDV"), 8);
        sm->setValue(QStringLiteral("STK_ALIS"), 1.5);
        sm->setValue(QStringLiteral("STK_SATIS"), 12.125);
        sm->post();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.currentRow(), 3);
        compareAll();
        // The second walk left the dataset at its end; the move by model row has to work from
        // there too.
        QVERIFY(model.moveDatasetTo(0));
        QCOMPARE(sm->value(QStringLiteral("STK_IDN")).toInt(), 1);
    }

    void gridOfAllColumnsFollowsANewSelect()
    {
        DatasetTableModel model;
        model.setDataset(sm.get());
        QCOMPARE(model.columnCount(), 26);
        sm->close();
        // A select with other columns than the product definition: the model must drop its 26
        // columns for these two and take the alias SAYI as the header.
        sm->setSelectSql(QStringLiteral("select SATISTURU, count(*) as SAYI from STOK group by SATISTURU"));
        sm->open();
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("SAYI"));
        // Fetches until nothing is left, because opening need not bring every row. The products
        // form two groups, KİLO with 2 and ADET with 1.
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 2);
    }
};

// The navigator is a widget, so the tests need the application object this macro creates. The moc
// output is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DataViewTest)
#include "dataview_test.moc"
