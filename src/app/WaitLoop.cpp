#include "WaitLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

#include <cmath>

namespace trimora {

namespace {

// Nearest whole number, a half going to the even neighbour.
double whole(double x)
{
    return std::nearbyint(x);
}

} // namespace

QString WaitDisplay::caption(const QString &caption, int n)
{
    if (n < FirstWaitingPoll)
        return caption;
    return caption + QStringLiteral(", ") + QCoreApplication::translate("trimora::Form1", "Please wait.. ")
           + QString::number(n - FirstWaitingPoll);
}

std::optional<double> WaitDisplay::barValue(int n, double base, int total)
{
    if (n < FirstWaitingPoll || (n - FirstWaitingPoll) % PollsPerStep != 0 || total <= 0)
        return std::nullopt;
    const double step = whole(100.0 / total / 10.0);
    const double limit = whole(100.0 / total + base - step);
    const double v = double(n - FirstWaitingPoll) / PollsPerStep * step + base;
    return v >= limit ? limit : v;
}

void waitWithDisplay(const std::function<bool()> &finished, const std::function<bool()> &stop,
                     const std::function<void(const QString &, std::optional<double>)> &show, const QString &caption,
                     double base, int total, int intervalMs, QFutureWatcherBase *wake)
{
    int n = 0;
    for (;;) {
        const bool done = finished();
        QCoreApplication::processEvents();
        // Once the work is known to be done the interval is not slept out; while it runs, its end cuts the
        // interval short so that no file waits a whole poll for nothing.
        if (!done && !(wake && wake->isFinished())) {
            QEventLoop interval;
            QTimer::singleShot(intervalMs, &interval, &QEventLoop::quit);
            if (wake)
                QObject::connect(wake, &QFutureWatcherBase::finished, &interval, &QEventLoop::quit);
            interval.exec();
        }
        ++n;
        if (n >= WaitDisplay::FirstWaitingPoll)
            show(WaitDisplay::caption(caption, n), WaitDisplay::barValue(n, base, total));
        if (done || (stop && stop()))
            break;
    }
    show(caption, std::nullopt);
}

} // namespace trimora
