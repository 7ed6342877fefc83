#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace trimora {

/// The memory all pictures decoded at once may take. A decoder reserves what a picture will need before it
/// allocates; a reservation that does not fit waits until others are given back. One larger than the whole
/// budget is granted when nothing else is held, so that every picture can be read, one at a time.
class MemoryBudget
{
public:
    /// What is held until the last copy of it goes.
    using Reservation = std::shared_ptr<void>;

    explicit MemoryBudget(qint64 capacity);

    /// The budget of this process: half the machine's memory, at most 2 GiB, at least 512 MiB.
    static MemoryBudget &process();

    /// Waits until `bytes` fit, then holds them. Returns nothing when `stop` says so first. The caller must
    /// hold no other reservation meanwhile, or two waiting threads could hold what the other waits for.
    Reservation reserve(qint64 bytes, const std::function<bool()> &stop = {});

    qint64 capacity() const { return m_capacity; }
    qint64 held() const;

private:
    void release(qint64 bytes);

    const qint64 m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    qint64 m_held = 0;
};

} // namespace trimora
