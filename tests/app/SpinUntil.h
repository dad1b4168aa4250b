#pragma once
// Runs this thread's event loop until `done` or the limit. QTest::qWaitFor sleeps between its
// looks, which would cost every call a worker makes into this thread 10 ms.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>

// Generous: the sanitizers slow everything down many times.
inline constexpr qint64 kSpinLimitMs = 30000;

// The milliseconds it took, or nothing after the limit.
inline std::optional<qint64> SpinUntil(const std::function<bool()>& done, qint64 limitMs = kSpinLimitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > limitMs)
            loop.quit();
    });
    look.start(1);
    if (!done())
        loop.exec();
    if (!done())
        return std::nullopt;
    return elapsed.elapsed();
}
