// Draws the program's icon and writes it as an icon group file: 16, 32, 48, 64, 128 and 256
// pixels, 32 bits per pixel with alpha. Runs on the build machine; usage: icon_generator out.ico

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// One stroke from (x0, y0) to (x1, y1); y grows with the drawing row, so 0 is the top of the icon.
struct Segment {
    double x0, y0, x1, y1;
};

// The letter K in white on a rounded blue square; coordinates are fractions of the icon's side.
constexpr Segment kLetter[] = {
    {0.35, 0.26, 0.35, 0.74},
    {0.37, 0.53, 0.66, 0.26},
    {0.44, 0.46, 0.68, 0.74},
};
// A sample is white within 0.07 of a stroke, so strokes are 0.14 of the side wide; a transparent
// border of 0.04 surrounds the square, whose corners have radius 0.2.
constexpr double kStrokeHalfWidth = 0.07;
constexpr double kMargin = 0.04;
constexpr double kCornerRadius = 0.2;

// Projects the point onto the stroke's line and clamps the position t to [0, 1], so the ends act
// as round caps. For the first stroke and point (0.40, 0.10): t = −0.0768 / 0.2304 ≈ −0.33,
// clamped to 0, so the distance to (0.35, 0.26) is hypot(0.05, −0.16) ≈ 0.168.
double distanceToSegment(double x, double y, const Segment &s) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// Clamps the point into the inner square [0.24, 0.76] and tests its distance to that clamp against
// the radius. (0.5, 0.05) clamps to (0.5, 0.24), at 0.19, so it is inside; (0.05, 0.05) clamps to
// (0.24, 0.24), at about 0.27, so it is outside.
bool insideSquare(double x, double y) {
    double low = kMargin + kCornerRadius, high = 1.0 - kMargin - kCornerRadius;
    double cx = std::clamp(x, low, high), cy = std::clamp(y, low, high);
    return std::hypot(x - cx, y - cy) <= kCornerRadius;
}

bool insideLetter(double x, double y) {
    for (const Segment &s : kLetter) {
        if (distanceToSegment(x, y, s) <= kStrokeHalfWidth)
            return true;
    }
    return false;
}

// BGRA, bottom row first, as icon bitmaps store them; 4 × 4 samples per pixel.
std::vector<uint8_t> draw(int side) {
    constexpr int samples = 4;
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            double coverage = 0, white = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Sample centres sit at (sx + 0.5) / 4 within the pixel; for side 16, column 0
                    // and sx 0 this gives x = 0.125 / 16 ≈ 0.0078.
                    double x = (column + (sx + 0.5) / samples) / side;
                    double y = (row + (sy + 0.5) / samples) / side;
                    // The letter is counted only inside the square, so white never exceeds
                    // coverage.
                    if (insideSquare(x, y)) {
                        coverage += 1;
                        if (insideLetter(x, y))
                            white += 1;
                    }
                }
            }
            coverage /= samples * samples;
            white /= samples * samples;
            double y = (row + 0.5) / side;
            // Blue, lighter at the top; the letter blends in by its share of the samples.
            double blue[3] = {0xd4 - 40 * y, 0x78 - 30 * y, 0x00 + 10 * (1 - y)};
            // The letter's share is taken of the covered samples only, because alpha already
            // carries the coverage: 8 covered samples, 4 of them white, give mix 0.5 and alpha
            // 128. The colour array is in blue, green, red order to match the BGRA bytes.
            double mix = coverage > 0 ? white / coverage : 0;
            // Drawing row 0, the top, goes into the last stored row.
            uint8_t *out = &pixels[(size_t(side - 1 - row) * side + column) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::lround(blue[c] * (1 - mix) + 255 * mix));
            out[3] = uint8_t(std::lround(coverage * 255));
        }
    }
    return pixels;
}

// Little-endian, low byte first, as the icon and bitmap headers expect.
void put16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

} // namespace

// Exit code 2 for wrong usage, 1 when the file cannot be written or closed.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.ico\n", argv[0]);
        return 2;
    }
    const int sides[] = {16, 32, 48, 64, 128, 256};
    std::vector<std::vector<uint8_t>> images;
    for (int side : sides) {
        std::vector<uint8_t> image;
        // Each mask row is padded to whole 4-byte words: side 48 gives (48 + 31) / 32 × 4 = 8
        // bytes.
        uint32_t maskRow = uint32_t((side + 31) / 32 * 4);
        uint32_t pixelBytes = uint32_t(side * side * 4);
        // A 40-byte bitmap header follows: size, width, height, one plane, 32 bits per pixel, no
        // compression, the data size, then four zero fields.
        put32(image, 40);
        put32(image, uint32_t(side));
        put32(image, uint32_t(side * 2)); // colour rows and mask rows
        put16(image, 1);
        put16(image, 32);
        put32(image, 0);
        // For side 16: 16 × 16 × 4 = 1024 colour bytes plus 4 × 16 mask bytes gives 1088.
        put32(image, pixelBytes + maskRow * uint32_t(side));
        for (int i = 0; i < 4; ++i)
            put32(image, 0);
        std::vector<uint8_t> pixels = draw(side);
        image.insert(image.end(), pixels.begin(), pixels.end());
        image.insert(image.end(), size_t(maskRow) * side, 0); // transparency comes from alpha
        images.push_back(std::move(image));
    }

    std::vector<uint8_t> file;
    // The directory header: reserved 0, type 1 for icons, then the image count.
    put16(file, 0);
    put16(file, 1);
    put16(file, uint16_t(images.size()));
    // The 6-byte header plus one 16-byte entry per image; with six images the first one starts at
    // byte 102.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // A width or height byte of 0 stands for 256, which does not fit in a byte.
        file.push_back(uint8_t(sides[i] == 256 ? 0 : sides[i]));
        file.push_back(uint8_t(sides[i] == 256 ? 0 : sides[i]));
        file.push_back(0);
        file.push_back(0);
        put16(file, 1);
        put16(file, 32);
        put32(file, uint32_t(images[i].size()));
        put32(file, offset);
        // Offsets accumulate in the same order in which the images are appended below.
        offset += uint32_t(images[i].size());
    }
    for (const auto &image : images)
        file.insert(file.end(), image.begin(), image.end());

    FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
        std::fprintf(stderr, "icon_generator: cannot write %s\n", argv[1]);
        if (out)
            std::fclose(out);
        return 1;
    }
    // A failing fclose also counts as failure, because buffered bytes may still be written there.
    return std::fclose(out) == 0 ? 0 : 1;
}
