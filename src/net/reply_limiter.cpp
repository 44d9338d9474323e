/*
 * Grants a reply only when both the overall window and the source's own have room, and counts it
 * in both.
 */
#include "net/reply_limiter.h"

#include <algorithm>

namespace tvx::net {

bool ReplyLimiter::allow(std::uint32_t source, SteadyTime now) {
    if (!total_.allows(now)) return false;
    // Forgetting a source after an idle second loses nothing, since its full window would allow
    // eight replies again anyway.
    std::erase_if(sources_, [&](const Source& s) { return s.address != source && s.window.idleSince(now); });
    auto it = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.address == source; });
    if (it == sources_.end()) {
        if (sources_.size() >= kSources) return false;
        it = sources_.insert(sources_.end(), Source{source, {}});
    }
    if (!it->window.allows(now)) return false;
    it->window.record(now);
    total_.record(now);
    return true;
}

void ReplyLimiter::clear() {
    sources_.clear();
    total_ = {};
}

}  // namespace tvx::net
