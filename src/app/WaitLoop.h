#pragma once

#include <QString>

class QFutureWatcherBase;

#include <functional>
#include <optional>

namespace trimora {

/// The progress bar's waiting display while background work runs.
struct WaitDisplay
{
    /// The poll from which the waiting text shows.
    static constexpr int FirstWaitingPoll = 50;
    /// The bar moves every this many polls from then on.
    static constexpr int PollsPerStep = 150;

    /// The caption at poll `n` (counted from 1): the caption unchanged before the 50th poll, then
    /// caption + ", Please wait.. " + (n - 50).
    static QString caption(const QString &caption, int n);

    /// The bar's value at poll `n` when the bar moves then (every 150 polls from the 50th), for a bar that
    /// stood at `base` with `total` files in the list: one tenth of a file's share per move, up to one
    /// file's share above the base less one move. Nothing when the bar does not move, or when total is 0.
    static std::optional<double> barValue(int n, double base, int total);
};

/// Waits for work running on another thread while the window's events run: every `intervalMs` the work is
/// polled, and from the 50th poll on the bar shows the waiting display. `finished` is read before each
/// interval and tested after it; `stop` ends the wait early (the window is closing). `show` receives each
/// caption and, when the bar moves, its value. The caption is restored when the wait ends. When `wake` is
/// given, the work's end cuts the current interval short.
void waitWithDisplay(const std::function<bool()> &finished, const std::function<bool()> &stop,
                     const std::function<void(const QString &caption, std::optional<double> value)> &show,
                     const QString &caption, double base, int total, int intervalMs,
                     QFutureWatcherBase *wake = nullptr);

} // namespace trimora
