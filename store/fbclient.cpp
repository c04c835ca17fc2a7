#include "store/fbclient.h"

#include "core/libraryfunction.h"
#include "store/store.h"

#include <QFile>

#include <atomic>
#include <dlfcn.h>

namespace velmora::store::fbclient {

namespace {

std::atomic<bool> g_loaded{false};

struct Loaded {
    Library library;
    QString error; // empty when the library is whole
};

Loaded load()
{
    Loaded l;
    // Global, as if linked: the engine and its plugins, which the client
    // loads in turn, find the client's symbols.
    void *h = ::dlopen(VELMORA_FBCLIENT_SONAME, RTLD_NOW | RTLD_GLOBAL);
    if (!h) {
        l.error = QString::fromLocal8Bit(::dlerror());
        return l;
    }
    bool whole = true;
#define VELMORA_FBCLIENT_RESOLVE(name) whole = whole && resolveLibraryFunction(h, #name, l.library.name);
    VELMORA_FBCLIENT_FUNCTIONS(VELMORA_FBCLIENT_RESOLVE)
#undef VELMORA_FBCLIENT_RESOLVE
    if (!whole) {
        l.error = QString::fromLocal8Bit(::dlerror());
        return l;
    }
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(l.library.isc_attach_database), &info) && info.dli_fname)
        l.library.file = QFile::decodeName(info.dli_fname);
    g_loaded = true;
    return l; // the library stays loaded for the life of the process
}

} // namespace

const Library &library()
{
    // Never destroyed: a thread may still call into the client while the
    // process ends.
    static const Loaded &loaded = *new Loaded(load());
    if (!loaded.error.isEmpty())
        throw DbError(QStringLiteral("Firebird istemci kitaplığı yüklenemedi (%1): %2")
                          .arg(QLatin1String(VELMORA_FBCLIENT_SONAME), loaded.error));
    return loaded.library;
}

bool loaded() { return g_loaded; }

const char *soname() { return VELMORA_FBCLIENT_SONAME; }

} // namespace velmora::store::fbclient
