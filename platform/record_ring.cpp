// The lock-free multi-writer, single-reader record ring.
#include "record_ring.h"

#include <cstring>
#include <new>

namespace platform {

// A bounded multi-producer, single-consumer ring. Writers
// claim consecutive positions with one compare-and-swap on m_write; each
// slot's sequence number tells the reader when its record is complete and
// tells writers when the reader has freed it.

RecordRing::RecordRing()
    : m_data(nullptr), m_seq(nullptr), m_data_width(0), m_max_elem(0), m_write(0), m_read(0)
{
}

RecordRing::~RecordRing() { release_storage(); }

void RecordRing::release_storage()
{
    delete[] m_data;
    delete[] m_seq;
    m_data = nullptr;
    m_seq = nullptr;
    m_data_width = 0;
    m_max_elem = 0;
    m_write.store(0);
    m_read = 0;
}

unsigned RecordRing::initialize(unsigned long num_elem, unsigned long width)
{
    release_storage();
    if (num_elem == 0 || width == 0 || num_elem > ~0UL / width)
        return 0;
    m_data = new (std::nothrow) unsigned char[num_elem * width];
    m_seq = new (std::nothrow) std::atomic<uint64_t>[num_elem];
    if (!m_data || !m_seq) {
        release_storage();
        return 0;
    }
    for (unsigned long i = 0; i < num_elem; i++)
        m_seq[i].store(i, std::memory_order_relaxed);
    m_data_width = width;
    m_max_elem = num_elem;
    return 1;
}

bool RecordRing::put(const void* data, unsigned long num_elem)
{
    if (num_elem == 0)
        return true;
    if (!m_data || num_elem > m_max_elem)
        return false;
    uint64_t pos = m_write.load(std::memory_order_relaxed);
    for (;;) {
        // The reader frees slots in order: when the group's last slot is
        // free for this lap, so are all before it.
        uint64_t last = pos + num_elem - 1;
        uint64_t seq = m_seq[last % m_max_elem].load(std::memory_order_acquire);
        int64_t diff = static_cast<int64_t>(seq - last);
        if (diff == 0) {
            if (m_write.compare_exchange_weak(pos, pos + num_elem, std::memory_order_relaxed))
                break;
        } else if (diff < 0) {
            uint64_t now = m_write.load(std::memory_order_relaxed);
            if (now == pos)
                return false; // full
            pos = now;
        } else {
            pos = m_write.load(std::memory_order_relaxed);
        }
    }
    const unsigned char* src = static_cast<const unsigned char*>(data);
    for (unsigned long i = 0; i < num_elem; i++) {
        uint64_t p = pos + i;
        unsigned long slot = p % m_max_elem;
        std::memcpy(m_data + slot * m_data_width, src + i * m_data_width, m_data_width);
        m_seq[slot].store(p + 1, std::memory_order_release);
    }
    return true;
}

bool RecordRing::empty() const
{
    if (!m_data)
        return true;
    return m_seq[m_read % m_max_elem].load(std::memory_order_acquire) != m_read + 1;
}

unsigned RecordRing::get(void* data, unsigned long num_elem)
{
    if (empty())
        return 0;
    unsigned char* dst = static_cast<unsigned char*>(data);
    for (unsigned long i = 0; i < num_elem && !empty(); i++) {
        unsigned long slot = m_read % m_max_elem;
        std::memcpy(dst + i * m_data_width, m_data + slot * m_data_width, m_data_width);
        m_seq[slot].store(m_read + m_max_elem, std::memory_order_release);
        m_read++;
    }
    return 1;
}

} // namespace platform
