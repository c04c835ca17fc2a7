// Preloaded into the station programs by the tests (LD_PRELOAD): adding a
// variable to the environment may move the whole environment, and a thread
// reading it meanwhile (getenv takes no lock) reads freed memory. The guard
// ends the program with a message at any addition made while the process has
// more than one thread; replacing a value or removing a variable frees
// nothing a reader could hold and passes.
#include <dirent.h>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

int threadCount()
{
    DIR *d = ::opendir("/proc/self/task");
    if (!d)
        return 1;
    int n = 0;
    while (const dirent *e = ::readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(d);
    return n;
}

bool present(const char *name, size_t length)
{
    for (char **entry = environ; entry && *entry; ++entry)
        if (!std::strncmp(*entry, name, length) && (*entry)[length] == '=')
            return true;
    return false;
}

void check(const char *name, size_t length)
{
    if (present(name, length))
        return;
    const int threads = threadCount();
    if (threads <= 1)
        return;
    std::fprintf(stderr, "envguard: %.*s added to the environment with %d threads running\n", int(length), name,
                 threads);
    std::abort();
}

} // namespace

extern "C" int setenv(const char *name, const char *value, int overwrite)
{
    using Real = int (*)(const char *, const char *, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "setenv"));
    if (name && !std::strchr(name, '='))
        check(name, std::strlen(name));
    return real(name, value, overwrite);
}

extern "C" int putenv(char *string)
{
    using Real = int (*)(char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "putenv"));
    if (const char *eq = std::strchr(string, '='))
        check(string, size_t(eq - string));
    return real(string);
}
