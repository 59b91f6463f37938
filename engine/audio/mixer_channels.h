#pragma once
// Channel bookkeeping and level conversions for the mixer backend, kept free
// of SDL so they can be checked without an audio device.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace cove {

/// Which effect id owns each mixer channel, so an id whose channel was taken over never touches
/// the newer sound. Holds at most one id per channel, so fire-and-forget effects cost nothing.
class ChannelTable {
public:
    /// A table for `channels` mixer channels, none owned.
    explicit ChannelTable(int channels);

    /// Number of channels tracked.
    int size() const { return static_cast<int>(slots_.size()); }
    /// A channel for a new effect: the first one `busy` reports idle, else the one handed out
    /// longest ago (to be taken over); -1 only for a table without channels.
    int choose(const std::function<bool(int channel)>& busy) const;
    /// Records that `id` now plays on `channel`; the id that had it before loses it.
    void assign(unsigned id, int channel);
    /// The channel `id` still owns, or -1 when it is unknown, released or was taken over.
    int channelOf(unsigned id) const;
    /// Forgets `id` and frees its channel; unknown ids are ignored.
    void release(unsigned id);
    /// Forgets every id.
    void clear();

private:
    struct Slot {
        unsigned owner = 0;
        std::uint64_t generation = 0;  // when the channel was last handed out
    };
    std::vector<Slot> slots_;
    std::unordered_map<unsigned, int> channelById_;
    std::uint64_t nextGeneration_ = 1;
};

/// Left/right levels on the mixer's 0..255 scale.
struct StereoLevels {
    /// Left level.
    std::uint8_t left = 255;
    /// Right level.
    std::uint8_t right = 255;
};

/// Levels for a pan in -1..1: the near side stays full and the far side fades, so a centred
/// sound is exactly as loud as an unpanned one.
StereoLevels stereoLevelsForPan(float pan);

/// A 0..1 level on the mixer's 0..128 volume scale, clamped.
int mixerLevel(float level);

}  // namespace cove
