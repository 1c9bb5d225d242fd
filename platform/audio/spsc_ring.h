#pragma once
// A lock-free ring for exactly one producer thread and one consumer thread. The audio engine uses
// it wherever data crosses between the real-time callback and the rest of the program: MIDI
// messages in, tapped audio out, play-back audio in. All storage is allocated up front, so
// neither side ever allocates, locks or waits.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace platform {

template <typename T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring elements are copied bytewise");

public:
    // Storage is normally written once here, so neither side takes a page fault on first use.
    // A large ring that may never be used can leave that to fillStorage() instead.
    enum class Storage { Filled, Untouched };

    // Room for at least `minCapacity` elements (rounded up to a power of two).
    explicit SpscRing(std::size_t minCapacity, Storage storage = Storage::Filled) {
        std::size_t capacity = 2;
        while (capacity < minCapacity) capacity <<= 1;
        buffer_ = std::make_unique_for_overwrite<T[]>(capacity);
        mask_ = capacity - 1;
        if (storage == Storage::Filled) fillStorage();
    }
    // Writes every element, so the memory is really there. Only while neither side uses the ring.
    void fillStorage() { std::memset(static_cast<void*>(buffer_.get()), 0, capacity() * sizeof(T)); }
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const { return mask_ + 1; }

    // --- Producer side ---
    std::size_t writeAvailable() const {
        return capacity() - (head_.load(std::memory_order_relaxed) -
                             tail_.load(std::memory_order_acquire));
    }
    bool push(const T& value) { return write(&value, 1) == 1; }
    // Writes as many of `count` elements as fit; returns how many.
    std::size_t write(const T* data, std::size_t count) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t room = capacity() - (head - tail_.load(std::memory_order_acquire));
        if (count > room) count = room;
        copyIn(head, data, count);
        head_.store(head + count, std::memory_order_release);
        return count;
    }
    // Writes all `count` elements or none.
    bool writeAll(const T* data, std::size_t count) {
        if (writeAvailable() < count) return false;
        return write(data, count) == count;
    }

    // --- Consumer side ---
    std::size_t readAvailable() const {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
    }
    // The oldest element, or null when empty; stays in the ring until pop().
    const T* front() const {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (head_.load(std::memory_order_acquire) == tail) return nullptr;
        return &buffer_[tail & mask_];
    }
    void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    std::size_t read(T* out, std::size_t count) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t available = head_.load(std::memory_order_acquire) - tail;
        if (count > available) count = available;
        copyOut(tail, out, count);
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }
    // Drops up to `count` elements without copying them.
    std::size_t skip(std::size_t count) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t available = head_.load(std::memory_order_acquire) - tail;
        if (count > available) count = available;
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }
    void discardAll() { skip(readAvailable()); }

private:
    void copyIn(std::size_t head, const T* data, std::size_t count) {
        const std::size_t start = head & mask_;
        const std::size_t first = count < capacity() - start ? count : capacity() - start;
        std::memcpy(&buffer_[start], data, first * sizeof(T));
        std::memcpy(&buffer_[0], data + first, (count - first) * sizeof(T));
    }
    void copyOut(std::size_t tail, T* out, std::size_t count) const {
        const std::size_t start = tail & mask_;
        const std::size_t first = count < capacity() - start ? count : capacity() - start;
        std::memcpy(out, &buffer_[start], first * sizeof(T));
        std::memcpy(out + first, &buffer_[0], (count - first) * sizeof(T));
    }

    std::unique_ptr<T[]> buffer_;
    std::size_t mask_ = 0;
    // Indices grow without bound and are masked on access; each lives on its own cache line.
    alignas(64) std::atomic<std::size_t> head_{0};  // written by the producer only
    alignas(64) std::atomic<std::size_t> tail_{0};  // written by the consumer only
};

}  // namespace platform
