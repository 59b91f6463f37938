#pragma once
// Picture sizes as the texture cache would report them, for scenes tested without image files:
// installed as the sprites' ImageInfo while it lives. Needs nothing but the engine, so the
// layout tests, the station tests and the station benchmarks all use it.

#include <map>
#include <optional>
#include <string>

#include "engine/scene/sprite.h"

namespace vctest {

class ImageSizes : public cove::ImageInfo {
public:
    explicit ImageSizes(std::map<std::string, cove::Size> sizes)
        : sizes_(std::move(sizes)), previous_(cove::ImageInfo::setCurrent(this)) {}
    ~ImageSizes() override { cove::ImageInfo::setCurrent(previous_); }
    ImageSizes(const ImageSizes&) = delete;
    ImageSizes& operator=(const ImageSizes&) = delete;
    std::optional<cove::Size> imageSize(const std::string& name) override {
        auto it = sizes_.find(name);
        if (it == sizes_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, cove::Size> sizes_;
    cove::ImageInfo* previous_;
};

}  // namespace vctest
