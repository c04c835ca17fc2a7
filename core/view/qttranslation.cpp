/*
 * Loads Qt's Turkish texts into the running application; without an application object it returns
 * an empty text at once and prints no warning.
 */
#include "core/view/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace velmora {

QString installQtTranslation()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return QString();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A child of the application, because installTranslator() takes no ownership and the
    // translator must outlive this call.
    auto *translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        delete translator;
        std::fprintf(stderr, "Qt'nin Türkçe çevirisi bulunamadı (%s/qtbase_tr.qm); Qt'nin kendi metinleri İngilizce kalır\n",
                     folder.toUtf8().constData());
        return QString();
    }
    QCoreApplication::installTranslator(translator);
    return translator->filePath();
}

} // namespace velmora
