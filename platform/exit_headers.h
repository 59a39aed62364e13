// Sound files whose headers must come right even when the process ends
// without closing them: a forced exit from a signal handler (an engine
// stuck in a native call past its stop deadline) ends the process at once,
// and a header left from the last refresh would hide the data after it.
//
// A writer enters each file it opens with the header's size fields and
// tells the data bytes in the file after every write; `complete_all` then
// writes every entered file's fields for its data with nothing but pwrite
// and atomics, so that a signal handler may call it. Everything here is
// inline: the toolkit's bindings, a library of their own, keep their own
// registry of the same kind.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace platform {

// A 32-bit size field of a header: at byte `offset`, `add` plus the data
// bytes divided by `divisor` (1 for a byte count, the frame size for a
// frame count), in the format's byte order.
struct Header_Field {
    uint32_t offset = 0;
    uint32_t add = 0;
    uint32_t divisor = 1;
    bool big_endian = false;
};

struct Header_Fields {
    static constexpr unsigned k_most = 3;
    Header_Field field[k_most];
    unsigned count = 0;

    Header_Fields& add(uint32_t offset, uint32_t add, uint32_t divisor, bool big_endian)
    {
        if (count < k_most) field[count++] = {offset, add, divisor, big_endian};
        return *this;
    }
};

// Writes each field for `data_bytes` of data into the file at `fd`; false
// when a write fails. The file's position does not move.
inline bool write_header_fields(int fd, const Header_Fields& fields, uint64_t data_bytes)
{
    bool ok = true;
    for (unsigned i = 0; i < fields.count; i++) {
        const Header_Field& f = fields.field[i];
        const auto value = static_cast<uint32_t>(f.add + data_bytes / (f.divisor ? f.divisor : 1));
        unsigned char b[4];
        for (int k = 0; k < 4; k++) b[k] = static_cast<unsigned char>(value >> (8 * (f.big_endian ? 3 - k : k)));
        ok = pwrite(fd, b, 4, static_cast<off_t>(f.offset)) == 4 && ok;
    }
    return ok;
}

// The open files of one writer kind, in fixed slots (no allocation, no
// lock). A file that finds no free slot is simply not completed on a
// forced exit; its own refreshes still apply.
class Exit_Headers {
public:
    static constexpr int k_slots = 256;

    // The slot of a file just opened, or -1.
    int enter(int fd, const Header_Fields& fields)
    {
        for (int i = 0; i < k_slots; i++) {
            Slot& s = m_slots[i];
            int free_state = k_free;
            if (!s.state.compare_exchange_strong(free_state, k_filling, std::memory_order_acquire)) continue;
            s.fd = fd;
            s.fields = fields;
            s.data_bytes.store(0, std::memory_order_relaxed);
            s.state.store(k_open, std::memory_order_release);
            return i;
        }
        return -1;
    }

    // The data bytes now in the file.
    void tell(int slot, uint64_t data_bytes)
    {
        if (slot >= 0) m_slots[slot].data_bytes.store(data_bytes, std::memory_order_release);
    }

    // Before the file closes. Should the process be completing its files
    // for a forced exit right now, the descriptor stays open until the
    // exit, so that no other file can take its number meanwhile.
    void leave(int slot)
    {
        if (slot < 0) return;
        int open = k_open;
        while (!m_slots[slot].state.compare_exchange_weak(open, k_free, std::memory_order_acq_rel)) {
            if (open != k_open) {
                for (;;) pause(); // the exit is under way
            }
        }
    }

    // Async-signal-safe: every open file's fields for its data.
    void complete_all()
    {
        for (Slot& s : m_slots) {
            int open = k_open;
            if (!s.state.compare_exchange_strong(open, k_completing, std::memory_order_acquire)) continue;
            write_header_fields(s.fd, s.fields, s.data_bytes.load(std::memory_order_acquire));
        }
    }

private:
    enum { k_free, k_filling, k_open, k_completing };
    struct Slot {
        std::atomic<int> state{k_free};
        int fd = -1;
        Header_Fields fields;
        std::atomic<uint64_t> data_bytes{0};
    };
    Slot m_slots[k_slots];
};

// The platform's own writers' registry (WavWriter: the file device's output).
Exit_Headers& exit_headers();

} // namespace platform
