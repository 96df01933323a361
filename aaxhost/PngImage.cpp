/*
 * Holds an 8-bit RGB raster in a flat byte vector and writes it as a non-interlaced 8-bit RGB PNG
 * through libpng, one row at a time, reporting any failure through an error string.
 */
#include "PngImage.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace Vantrel::AAXHost {

// Every pixel is filled through Set, so background is packed 0xRRGGBB like any other color.
RgbImage::RgbImage(int w, int h, uint32_t background) : width(w), height(h), pixels(size_t(w) * size_t(h) * 3)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Set(x, y, background);
}

void RgbImage::Set(int x, int y, uint32_t rgb)
{
    // Points outside the picture are dropped silently, so drawing may run past the edges.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // Three bytes per pixel, row-major: in a 10-wide image, pixel (2, 1) starts at (1*10+2)*3 =
    // 36.
    uint8_t* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
    pixel[0] = uint8_t(rgb >> 16);
    pixel[1] = uint8_t(rgb >> 8);
    pixel[2] = uint8_t(rgb);
}

uint32_t RgbImage::At(int x, int y) const
{
    // No bounds check here, unlike Set; the caller must stay inside the picture.
    const uint8_t* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return (uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[2];
}

bool WritePng(const RgbImage& image, const std::string& path, std::string& error)
{
    // unique_ptr closes the file on every return, the long-jump error path included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (file == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    // libpng reports its errors by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, &image.pixels[size_t(y) * size_t(image.width) * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace Vantrel::AAXHost
