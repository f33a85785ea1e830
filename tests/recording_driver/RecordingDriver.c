/* A small ODBC driver for tests: the driver manager (unixODBC) loads it as it
 * loads any driver registered in odbcinst.ini, and it records what a
 * connect hands it, so that a test sees what a driver really receives
 * through the real driver manager.
 *
 * Every SQLDriverConnect (and SQLDriverConnectW, in the variant built with
 * RECORDING_WIDE, which has the wide entry points a driver such as
 * FreeTDS has) appends a record to the file TAMBLERO_RECORDING_LOG names:
 *   connect narrow|wide
 *   text HEX        the connection string's bytes (narrow) or UTF-16 units
 *                   (wide, 4 hex digits a unit), as received
 *   env HEX         one line a variable of the process's environment
 *   map PATH        one line a file mapped into the process
 *   end
 * and a current catalog set on the connection (a database chosen once
 * connected) as a line "catalog narrow|wide HEX". Without the variable
 * nothing is recorded. A connect always succeeds; a
 * command succeeds without columns and changes no row. Nothing else is
 * written anywhere.
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The process environment, declared here and written out entry by entry on each connect. */
extern char** environ;

/* Every handle the driver hands out has this one shape, whatever its type; the driver keeps no
   other state for a handle. */
struct handle {
    SQLSMALLINT type;
};

/* Writes the tag, a blank, two lowercase hex digits for each byte, and a newline; the bytes "ab"
   give "text 6162". */
static void hex_line(FILE* out, const char* tag, const unsigned char* bytes, size_t n) {
    fprintf(out, "%s ", tag);
    for (size_t i = 0; i < n; ++i) fprintf(out, "%02x", bytes[i]);
    fputc('\n', out);
}

/* For narrow text, units counts bytes; for wide text it counts SQLWCHAR units. If the variable is
   unset or empty, or the file cannot be opened, nothing is written, and the connect still
   succeeds. */
static void record(const char* entry, const void* text, size_t units, int wide) {
    const char* log = getenv("TAMBLERO_RECORDING_LOG");
    if (!log || !*log) return;
    /* The file is opened for appending and closed after each record, so the records of successive
       connects follow one another in the one file. */
    FILE* out = fopen(log, "a");
    if (!out) return;
    fprintf(out, "connect %s\n", entry);
    if (wide) {
        const SQLWCHAR* w = (const SQLWCHAR*)text;
        fputs("text ", out);
        /* Each unit is written as four hex digits, so a wide "A" gives 0041. */
        for (size_t i = 0; i < units; ++i) fprintf(out, "%04x", (unsigned)w[i]);
        fputc('\n', out);
    } else {
        hex_line(out, "text", (const unsigned char*)text, units);
    }
    /* Writing each NAME=VALUE entry in hex keeps bytes such as a newline in a value from breaking
       the one-line format. */
    for (char** e = environ; e && *e; ++e) hex_line(out, "env", (const unsigned char*)*e, strlen(*e));
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps) {
        char line[4096];
        /* Lines without a '/' have no path and are skipped. fgets keeps each line's newline, so
           fprintf adds none. */
        while (fgets(line, sizeof line, maps)) {
            const char* path = strchr(line, '/');
            if (path) fprintf(out, "map %s", path);
        }
        fclose(maps);
    }
    fputs("end\n", out);
    fclose(out);
}

/* SQL_NTS means the text ends at its NUL byte; any other negative length counts as 0. */
static size_t narrow_length(const SQLCHAR* s, SQLSMALLINT n) {
    return n == SQL_NTS ? strlen((const char*)s) : (size_t)(n < 0 ? 0 : n);
}

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    (void)input;
    /* The parent handle is ignored; calloc returns a zeroed handle, or SQL_ERROR is returned when
       memory runs out. */
    struct handle* h = calloc(1, sizeof *h);
    if (!h) return SQL_ERROR;
    h->type = type;
    *output = h;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    (void)type;
    free(handle);
    return SQL_SUCCESS;
}

/* Environment attributes are accepted and ignored, so a setting such as the ODBC version succeeds. */
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    (void)env, (void)attribute, (void)value, (void)length;
    return SQL_SUCCESS;
}

/* A current catalog (a database chosen on a connection) is recorded too:
 *   catalog narrow|wide HEX  */
static void record_catalog(const void* value, SQLINTEGER length, int wide) {
    const char* log = getenv("TAMBLERO_RECORDING_LOG");
    /* A null value, like a missing variable, writes nothing. */
    if (!log || !*log || !value) return;
    FILE* out = fopen(log, "a");
    if (!out) return;
    fprintf(out, "catalog %s ", wide ? "wide" : "narrow");
    if (wide) {
        const SQLWCHAR* w = (const SQLWCHAR*)value;
        size_t units = 0;
        /* With SQL_NTS, units are counted up to the zero unit. Otherwise length is in bytes and is
           divided by the unit size, so 8 bytes of 2-byte units give 4. */
        if (length == SQL_NTS)
            while (w[units]) ++units;
        else
            units = (size_t)(length < 0 ? 0 : length) / sizeof(SQLWCHAR);
        for (size_t i = 0; i < units; ++i) fprintf(out, "%04x", (unsigned)w[i]);
    } else {
        const unsigned char* b = (const unsigned char*)value;
        const size_t n = length == SQL_NTS ? strlen((const char*)b) : (size_t)(length < 0 ? 0 : length);
        for (size_t i = 0; i < n; ++i) fprintf(out, "%02x", b[i]);
    }
    fputc('\n', out);
    fclose(out);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    (void)dbc;
    /* Only the current catalog is recorded here, in the narrow form; any other attribute is
       ignored. */
    if (attribute == SQL_ATTR_CURRENT_CATALOG) record_catalog(value, length, 0);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                    SQLINTEGER* out) {
    (void)dbc, (void)length;
    /* A dead-connection query is always answered "alive", and any other attribute as 0, written as
       a SQLUINTEGER. */
    if (attribute == SQL_ATTR_CONNECTION_DEAD && value) *(SQLUINTEGER*)value = SQL_CD_FALSE;
    else if (value) *(SQLUINTEGER*)value = 0;
    if (out) *out = sizeof(SQLUINTEGER);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                                   SQLSMALLINT out_max, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
    (void)dbc, (void)window, (void)completion;
    /* Whatever the completion mode, nothing is prompted for. The completed connection string comes
       back empty when there is room for its terminator. */
    record("narrow", in, narrow_length(in, in_length), 0);
    if (out && out_max > 0) out[0] = 0;
    if (out_length) *out_length = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsn_length, SQLCHAR* user, SQLSMALLINT user_length,
                             SQLCHAR* password, SQLSMALLINT password_length) {
    (void)dbc, (void)user, (void)user_length, (void)password, (void)password_length;
    /* Only the DSN is recorded, under the entry "dsn"; the user and password are not written. */
    record("dsn", dsn, narrow_length(dsn, dsn_length), 0);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
    (void)dbc;
    return SQL_SUCCESS;
}

/* length is in bytes. At most length-1 bytes are copied and then terminated. *out gets the full
   length, so a caller can see truncation when *out is at least length. */
static SQLRETURN info_text(const char* text, SQLPOINTER value, SQLSMALLINT length, SQLSMALLINT* out) {
    if (value && length > 0) {
        strncpy((char*)value, text, (size_t)length - 1);
        ((char*)value)[length - 1] = 0;
    }
    if (out) *out = (SQLSMALLINT)strlen(text);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                             SQLSMALLINT* out) {
    (void)dbc;
    switch (type) {
        case SQL_DRIVER_NAME: return info_text("librecording_odbc.so", value, length, out);
        case SQL_DRIVER_ODBC_VER: return info_text("03.00", value, length, out);
        case SQL_DBMS_NAME: return info_text("Recorder", value, length, out);
        default: break;
    }
    /* Any other info type is answered 0 when the buffer can hold a SQLUINTEGER. */
    if (value && length >= (SQLSMALLINT)sizeof(SQLUINTEGER)) *(SQLUINTEGER*)value = 0;
    if (out) *out = sizeof(SQLUINTEGER);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record_number, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT length, SQLSMALLINT* out) {
    (void)type, (void)handle, (void)record_number, (void)state, (void)native, (void)message, (void)length, (void)out;
    /* No diagnostics are ever held, so every request gets SQL_NO_DATA. */
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record_number, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT length, SQLSMALLINT* out) {
    (void)type, (void)handle, (void)record_number, (void)field, (void)value, (void)length, (void)out;
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    (void)stmt, (void)attribute, (void)value, (void)length;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    (void)stmt, (void)text, (void)length;
    /* A statement is accepted and has no effect; the calls below report no columns, no rows and no
       further result sets. */
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* columns) {
    (void)stmt;
    *columns = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* rows) {
    (void)stmt;
    *rows = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
    (void)stmt;
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
    (void)stmt, (void)option;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
    (void)stmt;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
    (void)type, (void)handle, (void)completion;
    return SQL_SUCCESS;
}

#ifdef RECORDING_WIDE
SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR* in, SQLSMALLINT in_length, SQLWCHAR* out,
                                    SQLSMALLINT out_max, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
    (void)dbc, (void)window, (void)completion;
    size_t units = 0;
    /* With SQL_NTS, units are counted up to the zero unit. Any other length is taken as a count of
       characters. */
    if (in_length == SQL_NTS)
        while (in[units]) ++units;
    else
        units = (size_t)(in_length < 0 ? 0 : in_length);
    record("wide", in, units, 1);
    if (out && out_max > 0) out[0] = 0;
    if (out_length) *out_length = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
    (void)stmt, (void)text, (void)length;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                              SQLSMALLINT* out) {
    /* The three text types are answered in wide units, with each ASCII byte widened; any other
       type goes to the narrow SQLGetInfo. */
    const char* text = type == SQL_DRIVER_NAME       ? "librecording_odbc_wide.so"
                       : type == SQL_DRIVER_ODBC_VER ? "03.00"
                       : type == SQL_DBMS_NAME       ? "Recorder"
                                                     : NULL;
    if (!text) return SQLGetInfo(dbc, type, value, length, out);
    const size_t n = strlen(text);
    SQLWCHAR* w = (SQLWCHAR*)value;
    /* room is the number of units that fit in length bytes. With 8 bytes and 2-byte units, room is
       4, so three characters are written, each followed by a zero unit. */
    const size_t room = value && length > 0 ? (size_t)length / sizeof(SQLWCHAR) : 0;
    for (size_t i = 0; room && i < n && i + 1 < room; ++i) w[i] = (SQLWCHAR)text[i], w[i + 1] = 0;
    /* With room for one unit, only the terminator is written. */
    if (room == 1) w[0] = 0;
    /* As with the wide buffer size, the full length is given in bytes. */
    if (out) *out = (SQLSMALLINT)(n * sizeof(SQLWCHAR));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record_number, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT length, SQLSMALLINT* out) {
    (void)type, (void)handle, (void)record_number, (void)state, (void)native, (void)message, (void)length, (void)out;
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    (void)dbc;
    /* Records a current catalog set through the wide entry point. */
    if (attribute == SQL_ATTR_CURRENT_CATALOG) record_catalog(value, length, 1);
    return SQL_SUCCESS;
}
#endif
