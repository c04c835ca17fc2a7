// The anchors' database side: the Firebird client library called directly
// (ISC API, XSQLDA), the plainest way to read rows. One attachment with the
// station's settings (SYSDBA, WIN1254, dialect 1, read committed), one
// prepared select, rows fetched one at a time into one buffer.
#pragma once

#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::bench {

// execute() must come before fetch() and the accessors, because it allocates the descriptor and
// the row buffer. Each fetch() overwrites that buffer, so copy what data() points to if it is
// needed longer.
class RawSelect {
public:
    RawSelect(const std::string &database, const std::string &sql)
    {
        std::string dpb;
        dpb += char(isc_dpb_version1);
        // Appends a tag, one length byte and the value, so "SYSDBA" becomes the tag, 6 and six
        // letters. The single length byte limits a value to 255 bytes.
        auto add = [&dpb](char item, const std::string &v) {
            dpb += item;
            dpb += char(v.size());
            dpb += v;
        };
        add(isc_dpb_user_name, "SYSDBA");
        if (const char *pw = std::getenv("ISC_PASSWORD"))
            add(isc_dpb_password, pw);
        add(isc_dpb_lc_ctype, "WIN1254");
        dpb += char(isc_dpb_sql_dialect);
        dpb += char(1);
        dpb += char(1);
        isc_attach_database(m_status, short(database.size()), database.c_str(), &m_db, short(dpb.size()), dpb.data());
        check("attach");
        // With nowait a lock conflict is reported at once instead of blocking.
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_nowait};
        isc_start_transaction(m_status, &m_tr, 1, &m_db, short(sizeof tpb), tpb);
        check("transaction");
        m_sql = sql;
    }

    ~RawSelect()
    {
        // The order matters: the statement goes first, then the transaction, since an attachment
        // with an active transaction cannot be detached. Statuses are not checked, as check()
        // would throw out of a destructor.
        if (m_stmt)
            isc_dsql_free_statement(m_status, &m_stmt, DSQL_drop);
        if (m_tr)
            isc_commit_transaction(m_status, &m_tr);
        if (m_db)
            isc_detach_database(m_status, &m_db);
        std::free(m_out);
    }

    // Prepares and opens the cursor; the columns are then described by
    // sqlda() and each fetch() fills their buffers.
    void execute(ISC_DATE paramFrom = 0, ISC_DATE paramTo = 0, int params = 0)
    {
        // A repeated call starts over with a new statement and descriptor.
        if (m_stmt) {
            isc_dsql_free_statement(m_status, &m_stmt, DSQL_drop);
            std::free(m_out);
            m_out = nullptr;
        }
        isc_dsql_allocate_statement(m_status, &m_db, &m_stmt);
        check("allocate");
        m_out = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(16)));
        m_out->version = SQLDA_VERSION1;
        // Must match the length allocated above: it tells the library how many columns it may
        // describe.
        m_out->sqln = 16;
        isc_dsql_prepare(m_status, &m_tr, &m_stmt, 0, m_sql.c_str(), 1, m_out);
        check("prepare");
        size_t size = 0;
        std::vector<size_t> offsets;
        for (int i = 0; i < m_out->sqld; ++i) {
            const XSQLVAR &v = m_out->sqlvar[i];
            offsets.push_back(size);
            // Masking the lowest bit removes the nullable flag from the type. A VARCHAR needs 2
            // more bytes for its length prefix, and rounding up to 8 keeps the next column
            // aligned: 20 bytes of text take 22, rounded to 24.
            size += (((v.sqltype & ~1) == SQL_VARYING ? v.sqllen + 2 : v.sqllen) + 7) & ~size_t(7);
        }
        // The null indicators follow the columns in the same buffer. Pointers into it are set only
        // after assign(), which may move it.
        m_buffer.assign(size + size_t(m_out->sqld) * sizeof(short), 0);
        m_nulls = reinterpret_cast<short *>(m_buffer.data() + size);
        for (int i = 0; i < m_out->sqld; ++i) {
            m_out->sqlvar[i].sqldata = m_buffer.data() + offsets[size_t(i)];
            m_out->sqlvar[i].sqlind = m_nulls + i;
        }
        XSQLDA *in = nullptr;
        ISC_TIMESTAMP from{paramFrom, 0}, to{paramTo, 0};
        short noNull = 0;
        // Takes at most two parameters, the first being paramFrom, both at midnight. Their values
        // are locals here, so they last through the execute call below.
        if (params > 0) {
            in = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(2)));
            in->version = SQLDA_VERSION1;
            in->sqln = 2;
            in->sqld = short(params);
            ISC_TIMESTAMP *values[] = {&from, &to};
            for (int i = 0; i < params; ++i) {
                // Adding 1 marks the parameter as nullable, so its indicator is read; 0 there
                // means a value is present.
                in->sqlvar[i].sqltype = SQL_TIMESTAMP + 1;
                in->sqlvar[i].sqllen = sizeof(ISC_TIMESTAMP);
                in->sqlvar[i].sqldata = reinterpret_cast<char *>(values[i]);
                in->sqlvar[i].sqlind = &noNull;
            }
        }
        isc_dsql_execute(m_status, &m_tr, &m_stmt, 1, in);
        // Freed before check(), which may throw.
        std::free(in);
        check("execute");
    }

    bool fetch()
    {
        const ISC_STATUS rc = isc_dsql_fetch(m_status, &m_stmt, 1, m_out);
        // 100 is the end of the rows, not an error.
        if (rc == 100)
            return false;
        check("fetch");
        return true;
    }

    XSQLDA *sqlda() const { return m_out; }
    bool isNull(int i) const { return m_nulls[i] < 0; }
    // Raw column bytes: a VARCHAR starts with its 2-byte length and has no closing zero.
    const char *data(int i) const { return m_out->sqlvar[i].sqldata; }

    // Days since 17 November 1858 of a date.
    static ISC_DATE dateOf(int year, int month, int day)
    {
        ISC_TIMESTAMP ts;
        struct tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        isc_encode_timestamp(&t, &ts);
        return ts.timestamp_date;
    }

private:
    void check(const char *what)
    {
        // An error vector starts with 1 and a nonzero code. fb_interpret() moves p on with each
        // message and returns 0 after the last one.
        if (m_status[0] == 1 && m_status[1]) {
            char buf[512];
            const ISC_STATUS *p = m_status;
            std::string text = what;
            while (fb_interpret(buf, sizeof buf, &p) > 0)
                text += std::string(": ") + buf;
            throw std::runtime_error(text);
        }
    }

    ISC_STATUS_ARRAY m_status{};
    // The API wants handles zero before it fills them, and the destructor closes only nonzero
    // ones.
    isc_db_handle m_db = 0;
    isc_tr_handle m_tr = 0;
    isc_stmt_handle m_stmt = 0;
    XSQLDA *m_out = nullptr;
    std::vector<char> m_buffer;
    short *m_nulls = nullptr;
    std::string m_sql;
};

} // namespace velmora::bench
