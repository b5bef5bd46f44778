/*
 * Keeps the installed database API and the two handlers as process-wide state, turns failing
 * result codes into EDatabaseError with the API's own text, and reports failures from the end of a
 * scope guard to the error handler, or to the error output when no handler is set.
 */
#include "platform/data/dbi.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {
TDbi* g_dbi = nullptr;
TDatabaseInfoHandler g_infoHandler;
TDatabaseErrorHandler g_errorHandler;

void ToErrorOutput(const char* text) { std::fprintf(stderr, "Datenbankfehler am Ende eines Vorgangs: %s\n", text); }

// A handler that raises is caught here. Its own text goes to the error output, or the original
// text when it raised something other than a std::exception.
void ReportDatabaseError(const std::exception& error)
{
    if (!g_errorHandler) {
        ToErrorOutput(error.what());
        return;
    }
    try {
        g_errorHandler(error);
    } catch (const std::exception& inner) {
        ToErrorOutput(inner.what());
    } catch (...) {
        ToErrorOutput(error.what());
    }
}
}  // namespace

TDbi* Dbi() { return g_dbi; }

void SetDbi(TDbi* dbi) { g_dbi = dbi; }

void DatabaseError(const QString& message, DBIResult code) { throw EDatabaseError(message, code); }

TDbi& InstalledDbi()
{
    if (!g_dbi)
        DatabaseError(QStringLiteral("Keine Datenbankschnittstelle installiert"));
    return *g_dbi;
}

void DbiCheck(DBIResult result)
{
    if (result == DBIERR_NONE)
        return;
    QString text;
    if (g_dbi)
        g_dbi->DbiGetErrorString(result, text);
    // The fallback text is used without an API or when it gives no text. For example, DBIERR_EOF
    // (0x2202) gives "Datenbankfehler 8706", because arg prints the code in decimal.
    if (text.isEmpty())
        text = QStringLiteral("Datenbankfehler %1").arg(result);
    DatabaseError(text, result);
}

void SetDatabaseInfoHandler(TDatabaseInfoHandler handler) { g_infoHandler = std::move(handler); }

void ShowDatabaseInfo(const QString& text)
{
    if (g_infoHandler)
        g_infoHandler(text);
}

void SetDatabaseErrorHandler(TDatabaseErrorHandler handler) { g_errorHandler = std::move(handler); }

void AtScopeEnd(bool unwinding, const std::function<void()>& fn) noexcept
{
    try {
        fn();
    } catch (const std::exception& error) {
        // While unwinding, the failure is dropped, so the leaving exception stays the one
        // reported.
        if (!unwinding)
            ReportDatabaseError(error);
    } catch (...) {
        if (!unwinding)
            ReportDatabaseError(std::runtime_error("Unbekannter Fehler"));
    }
}
