// Keys the whole program sees before its windows: F6, F7 and F8 reach the main
// screen from any window (once an operator has logged in), and with the
// program's Caps Lock on, typed letters come out in Turkish upper case (not in
// fields that keep the letters' case: paths and device names).
#pragma once

#include <QObject>
#include <functional>

namespace velmora::shell {

class ApplicationKeys : public QObject {
    Q_OBJECT
public:
    // `functionKey(n)` answers whether F`n` was taken.
    explicit ApplicationKeys(std::function<bool(int)> functionKey, QObject *parent = nullptr);
    ~ApplicationKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(int)> m_functionKey;
    bool m_resending = false;
};

} // namespace velmora::shell
