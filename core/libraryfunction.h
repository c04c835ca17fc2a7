// A function of a library the programs open at its first use (dlopen by
// soname) rather than link: looked up by name into a pointer of the type of
// its declaration in the library's header.
#pragma once

#include <dlfcn.h>

namespace velmora {

// Sets `f` to the library's function `name`; false (dlerror() says why) when
// the library has none.
template <typename F>
bool resolveLibraryFunction(void *library, const char *name, F &f)
{
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

} // namespace velmora
