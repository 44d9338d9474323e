#pragma once
// Keys, mouse buttons or a device's buttons as the fixed ticks see them.
// Events arrive between ticks, often several at once when a frame was slow;
// every change of a button still reaches a tick. A button that went down
// since the last tick counts as held at the next one even when it is up
// again by then (the tick after shows it up), and a held button that was let
// go and pressed again between two ticks shows up for one tick, then held.
// Several presses between two ticks count once: this is held state, not a
// count of presses.

#include <bitset>
#include <cstddef>

namespace tvx::input {

class HeldButtons {
public:
    inline static constexpr std::size_t kCount = 512;

    // Indices outside 0..kCount-1 are ignored. A press of a button that is
    // down already (a key repeat) changes nothing.
    void press(std::size_t index);
    void release(std::size_t index);
    // Forgets every button and every change not yet shown.
    void clear();
    // The state of the next tick, from the changes since the last one.
    void advance();
    // As the last advance left it.
    bool held(std::size_t index) const { return index < kCount && shown_.test(index); }

private:
    std::bitset<kCount> down_;     // as the events left it
    std::bitset<kCount> shown_;    // what the last tick saw
    std::bitset<kCount> pressed_;  // a press the next tick (or the one after a shown release) must see
    std::bitset<kCount> released_; // a release of a shown button the next tick must see
};

}  // namespace tvx::input
