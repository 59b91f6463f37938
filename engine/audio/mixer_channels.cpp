/*
 * Picks mixer channels for effect ids and converts pan and volume to the mixer's integer scales.
 * choose only suggests a channel; ownership changes when assign records it. The slots and the id
 * map mirror each other, so both are updated together.
 */
#include "engine/audio/mixer_channels.h"

#include <algorithm>
#include <cmath>

namespace cove {

ChannelTable::ChannelTable(int channels) : slots_(static_cast<std::size_t>(std::max(channels, 0))) {}

int ChannelTable::choose(const std::function<bool(int channel)>& busy) const {
    for (int ch = 0; ch < size(); ++ch) {
        if (!busy(ch)) return ch;
    }
    // Every channel is taken: cutting the oldest sound is the least noticeable.
    int oldest = -1;
    for (int ch = 0; ch < size(); ++ch) {
        if (oldest < 0 || slots_[ch].generation < slots_[oldest].generation) oldest = ch;
    }
    return oldest;
}

void ChannelTable::assign(unsigned id, int channel) {
    // Also absorbs the -1 that choose returns for an empty table.
    if (channel < 0 || channel >= size()) return;
    // An id that already holds another channel gives it up first, so no two slots name it.
    release(id);
    Slot& slot = slots_[channel];
    if (slot.owner != 0) channelById_.erase(slot.owner);
    slot.owner = id;
    slot.generation = nextGeneration_++;
    channelById_[id] = channel;
}

int ChannelTable::channelOf(unsigned id) const {
    auto it = channelById_.find(id);
    return it == channelById_.end() ? -1 : it->second;
}

void ChannelTable::release(unsigned id) {
    auto it = channelById_.find(id);
    if (it == channelById_.end()) return;
    slots_[it->second].owner = 0;
    channelById_.erase(it);
}

void ChannelTable::clear() {
    for (Slot& slot : slots_) slot.owner = 0;
    channelById_.clear();
}

StereoLevels stereoLevelsForPan(float pan) {
    // clamp would let NaN through to lround, which has no meaningful result for it.
    if (std::isnan(pan)) pan = 0.0f;
    pan = std::clamp(pan, -1.0f, 1.0f);
    auto level = [](float f) { return static_cast<std::uint8_t>(std::lround(255.0f * f)); };
    StereoLevels s;
    s.left = level(pan > 0.0f ? 1.0f - pan : 1.0f);
    // Pan -0.25 leaves left at 255 and gives right 0.75 * 255 = 191.25, rounded to 191.
    s.right = level(pan < 0.0f ? 1.0f + pan : 1.0f);
    return s;
}

int mixerLevel(float level) {
    if (std::isnan(level)) return 0;
    return static_cast<int>(std::lround(128.0f * std::clamp(level, 0.0f, 1.0f)));
}

}  // namespace cove
