// Run-length BMP pixel data (8 and 4 bits per pixel) expanded to one palette
// index per pixel. Every run is checked against the picture's declared size
// before it is written, so a damaged or hostile file is refused instead of
// writing past a row or past the picture.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Plix10::Utils::Graphic {

// `data` is the pixel data after the headers; `bitsPerPixel` is 8 (RLE8) or
// 4 (RLE4). On success `indices` holds width × height palette indices in
// storage order (the bottom row first); pixels the data skips keep index 0.
// False when a run, an absolute run or a move leaves the picture, or the data
// ends before its end-of-picture mark.
bool expandBmpRunLength(std::string_view data, uint32_t width, uint32_t height, int bitsPerPixel,
                        std::vector<uint8_t>& indices);

}  // namespace Plix10::Utils::Graphic
