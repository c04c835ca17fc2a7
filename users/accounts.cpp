/*
 * Ties the accounts board to the users dataset in both directions: dataset signals redraw the
 * fields through showRow(), and typed text goes into the current row through typed(). The counter
 * m_pushing keeps one direction from setting off the other. The buttons take the dataset from
 * Browse to Insert or Edit and back, and saving and deleting apply and commit at once. Closing the
 * window commits what was posted by other means. Exceptions from these dataset operations end as a
 * message to the operator.
 */
#include "users/accounts.h"

#include "core/textcodec.h"
#include "store/errortext.h"

namespace velmora::users {

using Event = ScreenBoard::Event;
using State = store::Dataset::State;
using namespace accounts;

namespace {
const QString kSifid = QStringLiteral("SIFID");
const QString kUserName = QStringLiteral("KULLANICIADI");
const QString kSifre = QStringLiteral("SIFRE");

QString captionOf(const QString &control)
{
    // Any control other than the password box gets the user name's caption, so a third input field
    // would need its own case here.
    return control == kPassword ? QStringLiteral("Şifre") : QStringLiteral("Kullanıcı adı");
}
} // namespace

QString lastOperatorMessage()
{
    return QStringLiteral("Son kullanıcı silinemez: en az bir kullanıcı kalmalı, yoksa kimse programa giriş yapamaz");
}

// The handlers and connections use the board, the data and the dialogs long after the constructor
// returns, so all three must outlive the screen. The board handlers capture this and must not be
// fired once the screen is gone.
AccountsScreen::AccountsScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                               QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs)
{
    seedBoard(board);
    board.on(Event::Click, kNew, [this] { addOperator(); });
    board.on(Event::Click, kEdit, [this] { editOperator(); });
    board.on(Event::Click, kDelete, [this] { deleteOperator(); });
    board.on(Event::Click, kSave, [this] { saveOperator(); });
    board.on(Event::Click, kClose, [this] { closeAccounts(); });
    board.on(Event::Close, kWindow, [this] { commitAccountChanges(); });
    board.on(Event::Show, kWindow, [this] { showRow(); });
    board.on(Event::Change, kName, [this] { typed(kName, kUserName); });
    board.on(Event::Change, kPassword, [this] { typed(kPassword, kSifre); });

    store::Dataset &users = data.users;
    connect(&users, &store::Dataset::opened, this, &AccountsScreen::showRow);
    connect(&users, &store::Dataset::closed, this, &AccountsScreen::showRow);
    connect(&users, &store::Dataset::currentRowChanged, this, &AccountsScreen::showRow);
    connect(&users, &store::Dataset::stateChanged, this, &AccountsScreen::showRow);
    connect(&users, &store::Dataset::valueChanged, this, &AccountsScreen::showRow);
    // The dataset may have been opened before the connections were made, in which case no signal
    // is coming to fill the fields.
    showRow();
}

AccountsScreen::~AccountsScreen() = default;

void AccountsScreen::seedBoard(ScreenBoard &b)
{
    b.setText(kWindow, QStringLiteral("Kullanıcı İşlemleri"));
    b.setText(QStringLiteral("Label1"), QStringLiteral("Kullanıcı adı"));
    b.setText(QStringLiteral("Label2"), QStringLiteral("Şifre"));
    b.setText(kNew, QStringLiteral("Yeni Kayıt"));
    b.setText(kEdit, QStringLiteral("Düzenle"));
    b.setText(kDelete, QStringLiteral("Sil"));
    b.setText(kSave, QStringLiteral("Kaydet"));
    b.setText(kClose, QStringLiteral("Kapat"));
    // Save is hidden except while a row is being added or edited: addOperator() and editOperator()
    // show it, a successful saveOperator() hides it.
    b.setVisible(kSave, false);
}

void AccountsScreen::showRow()
{
    store::Dataset &users = m_data.users;
    // A first user being inserted counts as a row even if the dataset still reports itself empty;
    // otherwise the new name would not be shown.
    const bool row = users.isOpen() && (!users.isEmpty() || users.state() == State::Insert);
    // setText() fires the Change handlers, and typed() ignores them while the counter is above
    // zero. It is a counter because showRow() can run inside typed(): 1 becomes 2 and then 1
    // again, where a flag would already be cleared.
    ++m_pushing;
    m_board.setText(kName, row ? users.text(kUserName) : QString());
    m_board.setText(kPassword, row ? users.text(kSifre) : QString());
    --m_pushing;
}

// Takes a field's text into the current row. The order matters: wait for a complete character,
// compose, check against the code page, and only then touch the dataset, so a refused text never
// starts an edit.
void AccountsScreen::typed(const QString &control, const QString &column)
{
    if (m_pushing)
        return;
    store::Dataset &users = m_data.users;
    if (!users.isOpen())
        return;
    const bool hasRow = !users.isEmpty() || users.state() == State::Insert;
    const QString typedText = m_board.text(control);
    // An emoji is two UTF-16 units and may arrive one at a time. The first alone would be refused
    // before the character is complete.
    if (endsInHalfCharacter(typedText))
        return; // the second half of the character is on its way
    const QString text = composedText(typedText);
    const QString refused = firstCharacterWithoutCp1254(text);
    if (!refused.isEmpty()) {
        // Refused as a whole: the field shows what the column holds.
        showRow();
        // The last argument marks a password, for which the message must not show the character.
        m_dialogs.showMessage(characterNotStorableMessage(captionOf(control), refused, control == kPassword));
        return;
    }
    if (text != typedText) {
        // Example: "s" with a combining cedilla is set again as "ş". That fires Change, and the
        // nested call, finding nothing left to compose, does the storing; hence the return.
        m_board.setText(control, text); // comes back here composed
        return;
    }
    // Text equal to the stored value must not switch a browsing dataset to Edit.
    if (hasRow && users.text(column) == text)
        return;
    // Raised while the dataset is changed, since its signals redraw the fields. Each way out below
    // has to lower it again, or later typing would be ignored.
    ++m_pushing;
    try {
        if (users.state() == State::Browse) {
            if (users.isEmpty()) {
                --m_pushing;
                showRow();
                return;
            }
            // A redraw set off here puts the old value back in the field. The new one is not lost,
            // because text was read beforehand and is stored next.
            users.edit();
        }
        // An emptied field is passed on as an invalid QVariant, not as an empty string.
        users.setValue(column, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const std::exception &e) {
        --m_pushing;
        m_dialogs.showMessage(store::operatorMessage(e));
        showRow();
        return;
    }
    --m_pushing;
}

// Walks the whole dataset for the highest id: 2 and 7 give 8, no users give 1. It leaves the
// dataset past its last row, so a caller that needs the current row must find it again.
int AccountsScreen::nextUserId()
{
    store::Dataset &users = m_data.users;
    int highest = 0;
    users.last(); // every user fetched
    users.first();
    while (!users.eof()) {
        const QVariant id = users.value(kSifid);
        if (id.isValid() && !id.isNull())
            highest = std::max(highest, id.toInt());
        users.next();
    }
    return highest + 1;
}

void AccountsScreen::addOperator()
{
    // Composed before the checks, so that the duplicate search compares the same form that is
    // stored.
    const QString name =
        composedText(m_dialogs.inputBox(QStringLiteral("ismi giriniz"), QStringLiteral("isim"), QString()));
    if (name.isEmpty()) {
        m_dialogs.showMessage(QStringLiteral("ismi boş geçemezsiniz"));
        m_board.setFocus(kNew);
        return;
    }
    const QString refused = firstCharacterWithoutCp1254(name);
    if (!refused.isEmpty()) {
        m_dialogs.showMessage(characterNotStorableMessage(captionOf(kName), refused));
        m_board.setFocus(kNew);
        return;
    }
    store::Dataset &users = m_data.users;
    try {
        // A half-finished insert or edit is dropped, not saved, before the search and the walk
        // move to other rows.
        if (users.state() != State::Browse)
            users.cancel();
        // A match also makes the existing user current, so the fields show who already has the
        // name.
        if (users.locate(kUserName, name)) {
            m_dialogs.showMessage(QStringLiteral("Aynı isimde kullanıcı var"));
            m_board.setFocus(kNew);
            return;
        }
        // The highest id + 1, never an id still in use (a count + 1 would
        // repeat one after a deletion).
        const int id = nextUserId();
        // Appended only after the id is known, because nextUserId() moves through the rows.
        users.append();
        users.setValue(kSifid, id);
        users.setValue(kUserName, name);
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
        return;
    }
    m_board.setFocus(kPassword);
    m_board.setVisible(kSave, true);
}

void AccountsScreen::editOperator()
{
    m_board.setVisible(kSave, true);
    try {
        m_data.users.edit();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
        return;
    }
    m_board.setFocus(kName);
}

void AccountsScreen::saveOperator()
{
    store::Dataset &users = m_data.users;
    try {
        // Thrown so that a save with nothing being edited is reported by the same catch as a
        // database error.
        if (users.state() == State::Browse)
            throw store::DbError(store::faultText(store::DbFault::NotEditing));
        // If one of these steps fails, Save stays visible and the operator can correct the entry
        // and try again.
        users.post();
        users.applyAndCommit(); // the change is durable at once
        users.refresh();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
        return;
    }
    m_board.setVisible(kSave, false);
}

void AccountsScreen::deleteOperator()
{
    store::Dataset &users = m_data.users;
    try {
        if (users.state() == State::Insert) {
            // A row not stored yet: dropping it deletes nothing.
            users.cancel();
            return;
        }
        if (users.state() == State::Edit)
            users.cancel();
        if (users.isEmpty())
            return;
        // last() brings in the remaining rows so that the count is complete, but loses the current
        // one. The position counts from 1: for row 3, first() and two next() calls lead back to
        // it, so the row removed is the one the operator chose.
        const int at = users.recNo();
        users.last();
        const int count = users.rowCount();
        users.first();
        for (int i = 1; i < at; ++i)
            users.next();
        if (count <= 1) {
            m_dialogs.showMessage(lastOperatorMessage());
            return;
        }
        users.remove();
        users.applyAndCommit();
        if (!users.isEmpty())
            users.refresh();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
    }
}

void AccountsScreen::closeAccounts()
{
    // Only asks to be closed. The commit hangs on the window's Close event, so it also happens
    // when the window is closed without this button.
    Q_EMIT closeRequested();
}

// Commits what has been posted; a row still being edited is not posted here. The retaining form
// keeps the transaction context, so the login dataset can stay in use after the window closes.
void AccountsScreen::commitAccountChanges()
{
    try {
        m_data.login.commitRetaining();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
    }
}

} // namespace velmora::users
