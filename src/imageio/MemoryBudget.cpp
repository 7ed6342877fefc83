/*
 * Keeps one shared count of reserved bytes under a mutex. reserve() waits on a condition variable
 * until a request fits, adds it to the count and returns a shared_ptr whose deleter calls
 * release(). release() subtracts the bytes and wakes every waiter. process() sizes the budget from
 * the machine's physical memory.
 */
#include "MemoryBudget.h"

#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace trimora {

namespace {

qint64 physicalMemory()
{
#ifdef Q_OS_UNIX
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
#endif
    // Where the page counts cannot be told, 4 GiB is assumed, which process() halves to 2 GiB.
    return 4LL << 30;
}

} // namespace

MemoryBudget::MemoryBudget(qint64 capacity)
    : m_capacity(std::max<qint64>(1, capacity))
{}

MemoryBudget &MemoryBudget::process()
{
    static MemoryBudget budget(std::clamp<qint64>(physicalMemory() / 2, 512LL << 20, 2LL << 30));
    return budget;
}

qint64 MemoryBudget::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

MemoryBudget::Reservation MemoryBudget::reserve(qint64 bytes, const std::function<bool()> &stop)
{
    bytes = std::max<qint64>(0, bytes);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // With nothing held, any request passes, even one above capacity.
        if (m_held == 0 || m_held + bytes <= m_capacity)
            break;
        if (stop && stop())
            return {};
        // Polled, so that a stop is seen even when nothing is given back.
        m_released.wait_for(lock, std::chrono::milliseconds(100));
    }
    m_held += bytes;
    // The pointer is only a tag; the deleter calls back into this budget, so the budget must
    // outlive every reservation it grants.
    return Reservation(static_cast<void *>(this), [this, bytes](void *) { release(bytes); });
}

void MemoryBudget::release(qint64 bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_held -= bytes;
    }
    m_released.notify_all();
}

} // namespace trimora
