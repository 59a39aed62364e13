// The engine's fixed-capacity rings: CBufferAdvance (many readers, each at
// its own pace and with its event), AccumBuffer and DeccumBuffer (sample windows).
#include "util_buffers.h"

#include <cstring>
#include <new>

#include "ruru_errmsg.h"

// ---------------------------------------------------------------------------
// CBufferAdvance

CBufferAdvance::CBufferAdvance() : m_data(nullptr), m_data_width(0), m_write_offset(0), m_max_elem(0) {}

CBufferAdvance::~CBufferAdvance() { delete[] m_data; }

// The old storage goes first, so a failed call leaves the ring without storage: m_data is null,
// and put and get then move nothing.
unsigned CBufferAdvance::initialize(unsigned long num_elem, unsigned long width)
{
    m_mutex.acquire();
    delete[] m_data;
    m_data = nullptr;
    m_data_width = 0;
    m_max_elem = 0;
    m_write_offset = 0;
    unsigned ok = 0;
    // Dividing instead of multiplying keeps num_elem * width from wrapping round to a small
    // allocation that later writes would overrun.
    if (num_elem != 0 && width != 0 && num_elem <= ~0UL / width) {
        m_data = new (std::nothrow) unsigned char[num_elem * width];
        if (m_data) {
            m_data_width = width;
            m_max_elem = num_elem;
            ok = 1;
        }
    }
    // Positions of joined readers restart with the records.
    for (ReadOffset& r : m_read_offsets)
        if (r.read_offset >= 0)
            r.read_offset = 0;
    m_mutex.release();
    return ok;
}

// The returned number is an index into m_read_offsets. Entries are never erased, only marked with
// -1, so the numbers of other readers stay valid. Starting at m_write_offset means nothing is
// pending yet.
unsigned long CBufferAdvance::join(Ruru_Event* event)
{
    m_mutex.acquire();
    unsigned long reader;
    if (m_free.empty()) {
        reader = m_read_offsets.size();
        m_read_offsets.push_back({m_write_offset, event});
    } else {
        reader = m_free.front();
        m_free.pop_front();
        m_read_offsets[reader] = {m_write_offset, event};
    }
    m_mutex.release();
    return reader;
}

void CBufferAdvance::resign(unsigned long reader)
{
    m_mutex.acquire();
    // The test for a position of at least 0 makes a second resign do nothing. Without it the index
    // would enter m_free twice and two later joins would share one position.
    if (reader < m_read_offsets.size() && m_read_offsets[reader].read_offset >= 0) {
        m_read_offsets[reader] = {-1, nullptr};
        m_free.push_back(reader);
    }
    m_mutex.release();
}

bool CBufferAdvance::put(const void* data, unsigned long num_elem)
{
    m_mutex.acquire();
    // The capacity test matters when no reader is joined: the loop below then checks nothing, and
    // a put longer than the ring would overwrite its own first records.
    bool ok = m_data != nullptr && num_elem <= m_max_elem;
    for (const ReadOffset& r : m_read_offsets) {
        if (!ok)
            break;
        // A reader's unread records plus the new ones must fit. With capacity 8, 10 records
        // written and a reader at 5, 5 are pending: a put of 3 passes, a put of 4 is refused.
        if (r.read_offset >= 0)
            ok = static_cast<uint64_t>(m_write_offset - r.read_offset) + num_elem <= m_max_elem;
    }
    if (ok) {
        const unsigned char* src = static_cast<const unsigned char*>(data);
        for (unsigned long i = 0; i < num_elem; i++) {
            // Offsets count records and do not wrap; only the slot does, so offset 10 in a ring of
            // 8 is slot 2. This keeps a full ring (offsets 8 apart) distinct from an empty one
            // (equal offsets).
            unsigned long slot = static_cast<uint64_t>(m_write_offset) % m_max_elem;
            std::memcpy(m_data + slot * m_data_width, src + i * m_data_width, m_data_width);
            m_write_offset++;
        }
    }
    m_mutex.release();
    return ok;
}

unsigned long CBufferAdvance::get(void* data, unsigned long num_elem, unsigned long reader)
{
    unsigned long copied = 0;
    m_mutex.acquire();
    if (reader < m_read_offsets.size() && m_data) {
        // A reference, so that pos++ moves the stored position and thereby frees room for put. A
        // resigned reader's -1 ends the loop before any copy.
        int64_t& pos = m_read_offsets[reader].read_offset;
        unsigned char* dst = static_cast<unsigned char*>(data);
        while (pos >= 0 && pos != m_write_offset && copied < num_elem) {
            unsigned long slot = static_cast<uint64_t>(pos) % m_max_elem;
            std::memcpy(dst + copied * m_data_width, m_data + slot * m_data_width, m_data_width);
            pos++;
            copied++;
        }
    }
    m_mutex.release();
    return copied;
}

// Takes the lock: a join may be growing the reader list at the same time.
bool CBufferAdvance::empty(unsigned long reader)
{
    m_mutex.acquire();
    bool result = reader >= m_read_offsets.size() || m_read_offsets[reader].read_offset < 0 ||
                  m_read_offsets[reader].read_offset == m_write_offset;
    m_mutex.release();
    return result;
}

// Null for an unknown reader and also for a resigned one, whose entry resign overwrites. The lock
// covers only the lookup, not the caller's use of the event.
Ruru_Event* CBufferAdvance::event(unsigned long reader)
{
    m_mutex.acquire();
    Ruru_Event* e = reader < m_read_offsets.size() ? m_read_offsets[reader].event : nullptr;
    m_mutex.release();
    return e;
}

// ---------------------------------------------------------------------------
// Sample rings

namespace {

// Copies n samples of a ring of length max starting at start (oldest first);
// places beyond the ring's length get 0.
void ring_copy(const float* ring, long max, long start, float* buffer, long n)
{
    // The first run goes from start to the end of the ring, the second wraps to slot 0. With max
    // 8, start 6 and n 10, t1 is 2 (slots 6 and 7), t2 is 6 (slots 0 to 5) and the last 2 places
    // get 0. With max 0 both runs are empty, so a null ring is not read.
    long t1 = max - start < n ? max - start : n;
    if (t1 > 0)
        std::memcpy(buffer, ring + start, sizeof(float) * t1);
    if (max - start >= n)
        return;
    long rest = n - t1;
    // Stopping at start keeps the second run from copying slots the first run has already
    // delivered.
    long t2 = start < rest ? start : rest;
    if (t2 > 0)
        std::memcpy(buffer + t1, ring + 0, sizeof(float) * t2);
    if (start >= rest)
        return;
    for (long i = t1 + t2; i < n; i++)
        buffer[i] = 0;
}

// Shared resize of the sample rings: keeps the contents oldest first from
// index, which becomes 0.
long ring_resize(float*& data, long& index, long& max, long n, const char* name)
{
    // An unchanged length leaves contents and index as they are. This also covers 0 on an empty
    // ring, which returns 0.
    if (n == max)
        return n;
    // A length of 0 still allocates one float, so that null stands for failure alone; a negative
    // length takes the failure path.
    float* fresh = n >= 0 ? new (std::nothrow) float[n > 0 ? n : 1]() : nullptr;
    if (!fresh) {
        EM_log(RR_LOG_WARNING, "%s:resize(%ld) failed to allocated...", name, n);
        delete[] data;
        data = nullptr;
        index = 0;
        max = 0;
        return 0;
    }
    if (data) {
        // Copying from index straightens the ring. Growing from 4 to 6 with index 1 gives old
        // slots 1, 2, 3, 0 and then two zeros, which is why index can restart at 0.
        ring_copy(data, max, index, fresh, n);
        delete[] data;
    }
    data = fresh;
    max = n;
    index = 0;
    return 1;
}

} // namespace

AccumBuffer::AccumBuffer() : m_data(nullptr), m_write_offset(0), m_max_elem(0) {}

AccumBuffer::~AccumBuffer()
{
    delete[] m_data;
    m_data = nullptr;
    m_write_offset = 0;
    m_max_elem = 0;
}

long AccumBuffer::resize(long num_elem)
{
    return ring_resize(m_data, m_write_offset, m_max_elem, num_elem, "AccumBuffer");
}

// The write offset is both the next slot to fill and the oldest sample, since the ring counts as
// full from the start. That is why get begins its copy there.
void AccumBuffer::put(float sample)
{
    if (m_max_elem == 0)
        return;
    m_data[m_write_offset] = sample;
    if (++m_write_offset >= m_max_elem)
        m_write_offset = 0;
}

void AccumBuffer::get(float* buffer, long num_elem) { ring_copy(m_data, m_max_elem, m_write_offset, buffer, num_elem); }

DeccumBuffer::DeccumBuffer() : m_data(nullptr), m_read_offset(0), m_max_elem(0) {}

DeccumBuffer::~DeccumBuffer()
{
    delete[] m_data;
    m_data = nullptr;
    m_read_offset = 0;
    m_max_elem = 0;
}

long DeccumBuffer::resize(long num_elem)
{
    return ring_resize(m_data, m_read_offset, m_max_elem, num_elem, "DeccumBuffer");
}

// Values are added to what the slots hold, so overlapping frames sum. The read position does not
// move: the caller takes samples with the one-sample get between frames, and that distance sets
// the overlap.
void DeccumBuffer::put(const float* data, long num_elem)
{
    long t1 = m_max_elem - m_read_offset < num_elem ? m_max_elem - m_read_offset : num_elem;
    for (long i = 0; i < t1; i++)
        m_data[m_read_offset + i] += data[i];
    if (num_elem > m_max_elem - m_read_offset) {
        long rest = num_elem - t1;
        // Limited to the slots before the read position, so no slot gets two values of one frame.
        // With length 8, read position 6 and 10 values, 2 go to slots 6 and 7, 6 to slots 0 to 5,
        // and 2 are dropped.
        long t2 = m_read_offset < rest ? m_read_offset : rest;
        for (long i = 0; i < t2; i++)
            m_data[i] += data[t1 + i];
    }
    if (num_elem > m_max_elem)
        EM_log(RR_LOG_WARNING, "(IFFT): discarding data during OLA synthesis...");
}

void DeccumBuffer::get(float* out)
{
    if (m_max_elem == 0) {
        *out = 0;
        return;
    }
    *out = m_data[m_read_offset];
    // The slot must be zero before the ring comes round again, because put adds to it; otherwise
    // old output would sound again.
    m_data[m_read_offset] = 0;
    if (++m_read_offset >= m_max_elem)
        m_read_offset = 0;
}

void DeccumBuffer::get(float* buffer, long num_elem) { ring_copy(m_data, m_max_elem, m_read_offset, buffer, num_elem); }
