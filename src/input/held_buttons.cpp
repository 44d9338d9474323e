#include "input/held_buttons.h"

namespace tvx::input {

void HeldButtons::press(std::size_t index) {
    if (index >= kCount || down_.test(index)) return;
    down_.set(index);
    if (!shown_.test(index) || released_.test(index)) pressed_.set(index);
}

void HeldButtons::release(std::size_t index) {
    if (index >= kCount || !down_.test(index)) return;
    down_.reset(index);
    if (shown_.test(index) && !pressed_.test(index)) released_.set(index);
}

void HeldButtons::clear() {
    down_.reset();
    shown_.reset();
    pressed_.reset();
    released_.reset();
}

void HeldButtons::advance() {
    // Up before: held when it is down or went down since. Held before: up
    // for this tick when it was let go, else as it is; a press after that
    // release waits for the next tick. A button shown held that is up
    // already shows its release at the next tick.
    const std::bitset<kCount> next = (~shown_ & (down_ | pressed_)) | (shown_ & ~released_ & down_);
    pressed_ &= shown_ & released_;
    released_ = next & ~down_;
    shown_ = next;
}

}  // namespace tvx::input
