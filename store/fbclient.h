// Inside the store: the Firebird client library, opened by its soname at the
// first call into it rather than linked into the programs. A station starts
// and shows its login window without loading the client (its loading,
// relocation and start-up work come with the first attachment, right after).
//
// Every function of the client the store calls is listed here once. In
// namespace velmora::store a function of the same name forwards to the
// library's, so the store's code calls the ISC API as it is written.
#pragma once

#include <ibase.h>

#include <QString>

#define VELMORA_FBCLIENT_FUNCTIONS(X)                                                                                  \
    X(isc_attach_database)                                                                                             \
    X(isc_create_database)                                                                                             \
    X(isc_detach_database)                                                                                             \
    X(isc_start_transaction)                                                                                           \
    X(isc_commit_transaction)                                                                                          \
    X(isc_commit_retaining)                                                                                            \
    X(isc_rollback_transaction)                                                                                        \
    X(isc_rollback_retaining)                                                                                          \
    X(isc_dsql_allocate_statement)                                                                                     \
    X(isc_dsql_prepare)                                                                                                \
    X(isc_dsql_describe)                                                                                               \
    X(isc_dsql_describe_bind)                                                                                          \
    X(isc_dsql_execute)                                                                                                \
    X(isc_dsql_fetch)                                                                                                  \
    X(isc_dsql_free_statement)                                                                                         \
    X(isc_dsql_sql_info)                                                                                               \
    X(isc_service_attach)                                                                                              \
    X(isc_service_detach)                                                                                              \
    X(isc_service_start)                                                                                               \
    X(isc_service_query)                                                                                               \
    X(isc_sqlcode)                                                                                                     \
    X(isc_vax_integer)                                                                                                 \
    X(fb_interpret)                                                                                                    \
    X(fb_cancel_operation)                                                                                             \
    X(fb_shutdown)

namespace velmora::store {

namespace fbclient {

struct Library {
#define VELMORA_FBCLIENT_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_FBCLIENT_FUNCTIONS(VELMORA_FBCLIENT_POINTER)
#undef VELMORA_FBCLIENT_POINTER
    QString file; // where the library was loaded from
};

// The library, opened on the first call; throws DbError saying the client
// could not be loaded (and why) when it cannot be opened.
const Library &library();
// Whether it has been opened (and found whole).
bool loaded();
// The soname the library is opened by.
const char *soname();

} // namespace fbclient

#define VELMORA_FBCLIENT_FORWARD(name)                                                                                 \
    template <typename... Args>                                                                                        \
    inline auto name(Args... args)                                                                                     \
    {                                                                                                                  \
        return fbclient::library().name(args...);                                                                      \
    }
VELMORA_FBCLIENT_FUNCTIONS(VELMORA_FBCLIENT_FORWARD)
#undef VELMORA_FBCLIENT_FORWARD

} // namespace velmora::store
