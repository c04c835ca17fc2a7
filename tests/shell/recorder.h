// Platform services that record what the screens asked for.
#pragma once

#include "shell/platform.h"

#include <QStringList>

namespace velmora::testing {

// The handlers only append to lists or raise counters, so no process, browser or window is
// started. They hold this, so the recorder has to stay where it was built: a copy's handlers would
// still write into the first one.
struct PlatformRecorder {
    shell::ShellPlatform platform;
    int ended = 0;
    QStringList started, opened, shown, visibility;
    int printerDialogs = 0;
    int capsLock = 0;

    PlatformRecorder()
    {
        platform.endProgram = [this] { ++ended; };
        platform.startDetached = [this](const QString &p) { started << p; };
        platform.openUrl = [this](const QString &u) { opened << u; };
        platform.showWindow = [this](const QString &w, bool modal) {
            // The suffix keeps modal requests apart, as in "TFrmStok modal".
            shown << w + (modal ? QStringLiteral(" modal") : QString());
        };
        platform.printerDialog = [this] { ++printerDialogs; };
        platform.capsLockOn = [this] { ++capsLock; };
        platform.setWindowVisible = [this](const QString &w, bool on) {
            visibility << w + (on ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
        };
    }
};

} // namespace velmora::testing
