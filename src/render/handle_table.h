#pragma once
// The table behind the renderer's texture and mesh handles, one per kind of
// resource in each back end and in the swappable renderer: handle n names
// slot n - 1 and 0 names nothing; a freed handle is handed out again before
// the table grows, the most recently freed first. The table never shrinks.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tvx::render {

template <typename Entry>
class HandleTable {
public:
    // Stores the entry and returns its handle, never 0.
    std::uint32_t add(Entry entry) {
        if (!free_.empty()) {
            const std::uint32_t handle = free_.back();
            free_.pop_back();
            slots_[handle - 1] = Slot{std::move(entry), true};
            return handle;
        }
        slots_.push_back(Slot{std::move(entry), true});
        return static_cast<std::uint32_t>(slots_.size());
    }

    // The live entry of a handle; none for 0, a handle beyond the table or a
    // freed one.
    Entry* find(std::uint32_t handle) {
        if (handle == 0 || handle > slots_.size() || !slots_[handle - 1].live) return nullptr;
        return &slots_[handle - 1].entry;
    }
    const Entry* find(std::uint32_t handle) const { return const_cast<HandleTable*>(this)->find(handle); }

    // Frees a live handle: its entry becomes a default one (what it owned
    // goes) and the handle is the next one handed out. False, changing
    // nothing, for a handle that names no live entry.
    bool remove(std::uint32_t handle) {
        if (find(handle) == nullptr) return false;
        slots_[handle - 1] = Slot{};
        free_.push_back(handle);
        return true;
    }

    // Live entries.
    std::size_t size() const { return slots_.size() - free_.size(); }

    // Calls f(handle, entry) for every live entry, in handle order.
    template <typename F>
    void forEach(F&& f) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].live) f(static_cast<std::uint32_t>(i + 1), slots_[i].entry);
        }
    }
    template <typename F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].live) f(static_cast<std::uint32_t>(i + 1), slots_[i].entry);
        }
    }

    // Forgets every entry and handle: the next handle is 1 again.
    void clear() {
        slots_.clear();
        free_.clear();
    }

private:
    struct Slot {
        Entry entry{};
        bool live = false;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;  // handles, the most recently freed last
};

}  // namespace tvx::render
