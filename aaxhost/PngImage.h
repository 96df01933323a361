#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// An 8-bit RGB picture, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 3

    RgbImage(int w, int h, uint32_t background);
    void Set(int x, int y, uint32_t rgb);
    uint32_t At(int x, int y) const;
};

bool WritePng(const RgbImage& image, const std::string& path, std::string& error);

} // namespace Vantrel::AAXHost
