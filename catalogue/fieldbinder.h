// Board controls that show and edit columns of a dataset's current row, as the
// product entry screen's data-aware fields do:
// - what the operator types goes into the column at once (a product that is
//   only browsed is put into edit first); a text the program writes into a
//   control reaches the column only while the row is already being added or
//   edited, so passing through a field never starts an edit by itself;
// - text fields keep to their length and may turn typed letters to upper case
//   (Turkish rules); number fields take only digits, a sign, the decimal comma
//   and an exponent letter, and a text that is not a number yet (a lone sign)
//   leaves the column as it was until the field is left;
// - typed or pasted text is taken in its composed form (NFC), and a text
//   with a character the database cannot store is refused as a whole: the
//   operator is told the field's caption and the character, and the field
//   shows again what the column holds. The first half of an emoji typed one
//   UTF-16 unit at a time waits for its second half.
#pragma once

#include "core/screenboard.h"
#include "store/store.h"

#include <QHash>
#include <QObject>
#include <vector>

namespace velmora::catalogue {

struct BoundField {
    enum Kind { Text, Number };
    QString control;
    QString column;
    Kind kind = Text;
    int maxLength = 0; // 0: no limit
    bool upperCase = false;
    QString caption;   // the field's label, named when a text is refused
};

class FieldBinder : public QObject {
    Q_OBJECT
public:
    FieldBinder(store::Dataset &dataset, ScreenBoard &board, std::vector<BoundField> fields,
                QObject *parent = nullptr);

    // A text written by the program (an exit rule's default): the column
    // follows only while the row is being added or edited.
    void setText(const QString &control, const QString &text);
    // Copies the current row into the controls; runs by itself whenever the
    // dataset moves or changes, unless paused.
    void showCurrentRow();
    const BoundField *field(const QString &control) const;

    // The characters a number field accepts.
    static bool isNumberCharacter(QChar c);

    // Stops following the dataset while a long walk runs; shows the row after.
    class Pause {
    public:
        explicit Pause(FieldBinder &b) : m_b(b) { ++m_b.m_paused; }
        ~Pause()
        {
            if (--m_b.m_paused == 0)
                m_b.showCurrentRow();
        }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        FieldBinder &m_b;
    };

Q_SIGNALS:
    // Typing could not be stored (for example the data layer refused the edit).
    void editRefused(const QString &message);

private:
    void onBoardText(const QString &name, const QString &text);
    void showColumn(const QString &column);
    void show(const BoundField &f);
    bool hasRow() const;
    QVariant valueOf(const BoundField &f, const QString &text, bool *ok) const;

    store::Dataset &m_ds;
    ScreenBoard &m_board;
    std::vector<BoundField> m_fields;
    QHash<QString, QString> m_accepted; // last text each control accepted
    QString m_typing; // the control whose text is being stored
    int m_showing = 0;
    int m_programmatic = 0;
    int m_paused = 0;
};

} // namespace velmora::catalogue
