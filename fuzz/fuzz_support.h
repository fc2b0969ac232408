#pragma once

// What every fuzz target shares: a Qt core application for the link's timers,
// silence for Qt's message output, and a check that aborts (a crash the
// fuzzer records) when an invariant does not hold.

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

inline void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

/// Call once from LLVMFuzzerInitialize.
inline void start()
{
    qInstallMessageHandler(discardMessage);
    static int argc = 1;
    static char name[] = "zerode-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

[[noreturn]] inline void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

} // namespace FuzzSupport

/// Aborts the run when @p condition does not hold.
#define FUZZ_REQUIRE(condition) \
    ((condition) ? static_cast<void>(0) : FuzzSupport::fail(#condition, __FILE__, __LINE__))
