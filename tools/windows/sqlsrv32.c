/*
 * The host's FreeTDS ODBC driver, as the Windows program meets Windows' own "SQL Server"
 * driver (SQLSRV32.DLL) in two things that FreeTDS does otherwise:
 *
 * - SERVER=host,port. FreeTDS takes the port from it, but cuts the text at the comma by
 *   writing a NUL into it and then sends the whole text, NUL and port included, as the server
 *   name of its login; a server that checks that name (Babelfish: "invalid UTF16 byte
 *   sequence - code point 0 not supported") ends the connection. Here it becomes
 *   SERVER=host;PORT=port, as the Linux build writes it itself.
 * - The driver's name (SQLGetInfo SQL_DRIVER_NAME). Qt's ODBC driver binds and reads texts
 *   in eight bits, not UTF-16, once the name holds "tdsodbc"; with Windows' driver it takes
 *   UTF-16. Here the name is Windows' driver's (FreeTDS's own with -DKEEP_FREETDS_NAME).
 *
 * Every other call goes to FreeTDS, which this library is linked against, so the driver
 * manager finds the rest there. Built with the host's gcc for the bitness of the driver
 * manager (-m32 for 32-bit Wine's odbc32), against no headers or C library of that bitness
 * but libc.so.6 itself:
 *   gcc -m32 -shared -fPIC -nostdlib -ffreestanding -O2 -DFREETDS='"…/libtdsodbc.so"'
 *       -o sqlsrv32.so sqlsrv32.c …/libtdsodbc.so …/libc.so.6
 */

typedef short SQLRETURN;
typedef short SQLSMALLINT;
typedef unsigned short SQLUSMALLINT;
typedef unsigned short SQLWCHAR; /* unixODBC's: UTF-16 */
typedef unsigned char SQLCHAR;
typedef void *SQLHDBC;
typedef void *SQLHWND;

#define SQL_NTS (-3)
#define SQL_ERROR (-1)
#define SQL_SUCCESS 0
#define SQL_SUCCESS_WITH_INFO 1
#define SQL_DRIVER_NAME 6
#define RTLD_LAZY 1

extern void *dlopen(const char *file, int mode);
extern void *dlsym(void *handle, const char *name);

typedef SQLRETURN (*DriverConnectW)(SQLHDBC, SQLHWND, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                                    SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);
typedef SQLRETURN (*DriverConnectA)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                    SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);
typedef SQLRETURN (*GetInfo)(SQLHDBC, SQLUSMALLINT, void *, SQLSMALLINT, SQLSMALLINT *);

static const char windowsDriver[] = "SQLSRV32.DLL";
#ifdef KEEP_FREETDS_NAME
static const int windowsName = 0;
#else
static const int windowsName = 1;
#endif

static void *freetds(const char *name)
{
    void *driver = dlopen(FREETDS, RTLD_LAZY);
    return driver ? dlsym(driver, name) : 0;
}

static int upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

/* Whether the key of length n at key is name, regardless of case and of blanks around it. */
static int isKey(const unsigned *key, int n, const char *name)
{
    while (n > 0 && key[0] == ' ')
        ++key, --n;
    while (n > 0 && key[n - 1] == ' ')
        --n;
    int i = 0;
    for (; i < n && name[i]; ++i) {
        if (upper((int)key[i]) != upper(name[i]))
            return 0;
    }
    return i == n && !name[i];
}

enum { Max = 4096 };

/*
 * Rewrites the connection string in[0..n) (code units) into out, with room for Max units;
 * returns the length written, or -1 to pass the string on as it came (no SERVER with a port,
 * a braced SERVER, a PORT of its own, or too long).
 */
static int rewrite(const unsigned *in, int n, unsigned *out)
{
    int serverAt = -1, serverEnd = -1, comma = -1;
    int i = 0;
    while (i < n) {
        int keyStart = i;
        while (i < n && in[i] != '=' && in[i] != ';')
            ++i;
        if (i >= n || in[i] == ';') {
            ++i;
            continue;
        }
        int keyEnd = i++;
        int valueStart = i;
        int braced = i < n && in[i] == '{';
        if (braced) {
            /* Up to the closing brace; a doubled one stands for itself. */
            for (++i; i < n; ++i) {
                if (in[i] == '}') {
                    if (i + 1 < n && in[i + 1] == '}')
                        ++i;
                    else
                        break;
                }
            }
        }
        while (i < n && in[i] != ';')
            ++i;
        if (isKey(in + keyStart, keyEnd - keyStart, "PORT"))
            return -1;
        if (isKey(in + keyStart, keyEnd - keyStart, "SERVER") && !braced) {
            serverAt = valueStart;
            serverEnd = i;
            for (int c = valueStart; c < i; ++c) {
                if (in[c] == ',')
                    comma = c;
            }
        }
        ++i;
    }
    if (serverAt < 0 || comma < 0 || n + 8 > Max)
        return -1;
    static const char port[] = ";PORT=";
    int o = 0;
    for (i = 0; i < comma; ++i)
        out[o++] = in[i];
    for (i = 0; port[i]; ++i)
        out[o++] = (unsigned char)port[i];
    for (i = comma + 1; i < serverEnd; ++i) {
        if (in[i] != ' ')
            out[o++] = in[i];
    }
    for (i = serverEnd; i < n; ++i)
        out[o++] = in[i];
    return o;
}

SQLRETURN SQLDriverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR *in, SQLSMALLINT inLength,
                            SQLWCHAR *out, SQLSMALLINT outMax, SQLSMALLINT *outLength,
                            SQLUSMALLINT completion)
{
    static DriverConnectW real;
    if (!real)
        real = (DriverConnectW)freetds("SQLDriverConnectW");
    if (!real)
        return SQL_ERROR;
    unsigned from[Max], to[Max];
    SQLWCHAR rewritten[Max + 1];
    int n = 0;
    if (in) {
        while ((inLength == SQL_NTS ? in[n] != 0 : n < inLength) && n < Max) {
            from[n] = in[n];
            ++n;
        }
    }
    const int m = in && (inLength == SQL_NTS ? in[n] == 0 : n == inLength) ? rewrite(from, n, to)
                                                                            : -1;
    if (m < 0)
        return real(dbc, window, in, inLength, out, outMax, outLength, completion);
    for (int i = 0; i < m; ++i)
        rewritten[i] = (SQLWCHAR)to[i];
    rewritten[m] = 0;
    return real(dbc, window, rewritten, SQL_NTS, out, outMax, outLength, completion);
}

SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR *in, SQLSMALLINT inLength,
                           SQLCHAR *out, SQLSMALLINT outMax, SQLSMALLINT *outLength,
                           SQLUSMALLINT completion)
{
    static DriverConnectA real;
    if (!real)
        real = (DriverConnectA)freetds("SQLDriverConnect");
    if (!real)
        return SQL_ERROR;
    unsigned from[Max], to[Max];
    SQLCHAR rewritten[Max + 1];
    int n = 0;
    if (in) {
        while ((inLength == SQL_NTS ? in[n] != 0 : n < inLength) && n < Max) {
            from[n] = in[n];
            ++n;
        }
    }
    const int m = in && (inLength == SQL_NTS ? in[n] == 0 : n == inLength) ? rewrite(from, n, to)
                                                                            : -1;
    if (m < 0)
        return real(dbc, window, in, inLength, out, outMax, outLength, completion);
    for (int i = 0; i < m; ++i)
        rewritten[i] = (SQLCHAR)to[i];
    rewritten[m] = 0;
    return real(dbc, window, rewritten, SQL_NTS, out, outMax, outLength, completion);
}

/* The name in units of the given size (1 or 2 bytes), where it fits with its NUL. */
static SQLRETURN windowsDriverName(SQLRETURN result, void *value, SQLSMALLINT length,
                                   SQLSMALLINT *written, int unit)
{
    const int n = (int)sizeof windowsDriver - 1;
    if ((result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) || !value
        || length < (n + 1) * unit)
        return result;
    for (int i = 0; i <= n; ++i) {
        if (unit == 2)
            ((SQLWCHAR *)value)[i] = (unsigned char)windowsDriver[i];
        else
            ((SQLCHAR *)value)[i] = (unsigned char)windowsDriver[i];
    }
    if (written)
        *written = (SQLSMALLINT)(n * unit);
    return SQL_SUCCESS;
}

SQLRETURN SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, void *value, SQLSMALLINT length,
                      SQLSMALLINT *written)
{
    static GetInfo real;
    if (!real)
        real = (GetInfo)freetds("SQLGetInfoW");
    if (!real)
        return SQL_ERROR;
    const SQLRETURN result = real(dbc, type, value, length, written);
    return type == SQL_DRIVER_NAME && windowsName
            ? windowsDriverName(result, value, length, written, 2)
            : result;
}

SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, void *value, SQLSMALLINT length,
                     SQLSMALLINT *written)
{
    static GetInfo real;
    if (!real)
        real = (GetInfo)freetds("SQLGetInfo");
    if (!real)
        return SQL_ERROR;
    const SQLRETURN result = real(dbc, type, value, length, written);
    return type == SQL_DRIVER_NAME && windowsName
            ? windowsDriverName(result, value, length, written, 1)
            : result;
}
