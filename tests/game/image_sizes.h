#pragma once
// Picture sizes as the texture cache would report them, for stations' tests and benchmarks
// that build sprites without reading any picture.

#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/sprite.h"

namespace gametest {

/// Answers image size questions from `lookup` while it lives (then the previous answerer again).
class ImageSizes : public cove::ImageInfo {
public:
    using Lookup = std::optional<cove::Size> (*)(const std::string& name);
    explicit ImageSizes(Lookup lookup) : lookup_(lookup), previous_(cove::ImageInfo::setCurrent(this)) {}
    ~ImageSizes() override { cove::ImageInfo::setCurrent(previous_); }
    ImageSizes(const ImageSizes&) = delete;
    ImageSizes& operator=(const ImageSizes&) = delete;
    std::optional<cove::Size> imageSize(const std::string& name) override { return lookup_(name); }

private:
    Lookup lookup_;
    cove::ImageInfo* previous_;
};

}  // namespace gametest
