#include "picture_file.h"

#include <cctype>
#include <memory>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

namespace {

// Guards the allocation for a header that claims an absurd size.
constexpr long long MaxPicturePixels = 1LL << 26;

constexpr std::uint8_t Black = 0;
constexpr std::uint8_t White = 255;

class PbmReader {
public:
    explicit PbmReader(std::string_view bytes) : bytes_(bytes) {}

    // Skips blanks and "#" comments, as the header and P1 data allow.
    void SkipBlanks() {
        while (pos_ < bytes_.size()) {
            if (bytes_[pos_] == '#')
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
            else if (std::isspace(static_cast<unsigned char>(bytes_[pos_])))
                ++pos_;
            else
                return;
        }
    }

    std::optional<long long> Number() {
        SkipBlanks();
        long long value = 0;
        std::size_t digits = 0;
        while (pos_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[pos_])) && digits < 12) {
            value = value * 10 + (bytes_[pos_++] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

    std::optional<char> NextChar() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        return bytes_[pos_++];
    }

    std::string_view Rest() const { return bytes_.substr(pos_); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool ReadP1Pixels(PbmReader& reader, GreyImage& image) {
    for (auto& level : image.levels) {
        reader.SkipBlanks();
        const auto c = reader.NextChar();
        if (!c || (*c != '0' && *c != '1')) return false;
        level = *c == '1' ? Black : White;
    }
    return true;
}

bool ReadP4Pixels(PbmReader& reader, GreyImage& image) {
    // Exactly one blank ends the header; every row is padded to a whole byte.
    const auto blank = reader.NextChar();
    if (!blank || !std::isspace(static_cast<unsigned char>(*blank))) return false;
    const std::string_view data = reader.Rest();
    const std::size_t rowBytes = (std::size_t(image.width) + 7) / 8;
    if (data.size() < rowBytes * std::size_t(image.height)) return false;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto byte = static_cast<unsigned char>(data[std::size_t(y) * rowBytes + std::size_t(x) / 8]);
            const bool black = (byte >> (7 - x % 8)) & 1u;
            image.levels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] = black ? Black : White;
        }
    return true;
}

std::optional<GreyImage> DecodeWithStb(std::string_view bytes, std::string& error) {
    int width = 0, height = 0, channels = 0;
    // Grey plus alpha: a transparent pixel counts as the white it shows on.
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height,
                              &channels, 2),
        &stbi_image_free);
    if (!pixels) {
        error = std::string("not a PNG or PBM picture (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    for (std::size_t i = 0; i < image.levels.size(); ++i) {
        const unsigned grey = pixels.get()[2 * i], alpha = pixels.get()[2 * i + 1];
        image.levels[i] = std::uint8_t((grey * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
    return image;
}

// The largest size with the picture's proportions that fits the raster.
std::pair<int, int> FittedSize(int width, int height, int columns, int rows) {
    if (width <= columns && height <= rows) return {width, height};
    const long long w = width, h = height;
    if (w * rows >= h * columns) return {columns, int(std::max(1LL, h * columns / w))};
    return {int(std::max(1LL, w * rows / h)), rows};
}

}  // namespace

std::optional<GreyImage> ReadPbm(std::string_view bytes, std::string& error) {
    PbmReader reader(bytes);
    const bool text = bytes.substr(0, 2) == "P1";
    if (!text && bytes.substr(0, 2) != "P4") {
        error = "not a PBM picture";
        return std::nullopt;
    }
    reader.NextChar();
    reader.NextChar();
    const auto width = reader.Number();
    const auto height = reader.Number();
    if (!width || !height || *width <= 0 || *height <= 0 || *width * *height > MaxPicturePixels) {
        error = "PBM header has no usable width and height";
        return std::nullopt;
    }
    GreyImage image{int(*width), int(*height), std::vector<std::uint8_t>(std::size_t(*width * *height))};
    if (!(text ? ReadP1Pixels(reader, image) : ReadP4Pixels(reader, image))) {
        error = "PBM pixel data is short or malformed";
        return std::nullopt;
    }
    return image;
}

// What the sender says when it scaled a picture down.
std::string ScaledNote(int width, int height, int columns, int rows, int toWidth, int toHeight, const char* unit) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, larger than the " +
           std::to_string(columns) + " x " + std::to_string(rows) + " " + unit + " that the window shows; scaled down to " +
           std::to_string(toWidth) + " x " + std::to_string(toHeight) + " " + unit;
}

PictureResult DotsFromGrey(const GreyImage& image, int columns, int rows) {
    PictureResult result;
    const auto [width, height] = FittedSize(image.width, image.height, columns, rows);
    const std::vector<std::uint8_t>* levels = &image.levels;
    std::vector<std::uint8_t> scaled;
    if (width != image.width || height != image.height) {
        scaled.resize(std::size_t(width) * std::size_t(height));
        stbir_resize_uint8(image.levels.data(), image.width, image.height, 0, scaled.data(), width, height, 0, 1);
        levels = &scaled;
        result.note = ScaledNote(image.width, image.height, columns, rows, width, height, "dots");
    }
    DotPicture picture(width, height);
    for (std::size_t i = 0; i < picture.dots.size(); ++i) picture.dots[i] = (*levels)[i] < 128 ? 1 : 0;
    result.picture = std::move(picture);
    return result;
}

PictureResult DecodePicture(std::string_view bytes, int columns, int rows) {
    PictureResult result;
    const bool pbm = bytes.substr(0, 2) == "P1" || bytes.substr(0, 2) == "P4";
    const auto image = pbm ? ReadPbm(bytes, result.error) : DecodeWithStb(bytes, result.error);
    if (!image) return result;
    return DotsFromGrey(*image, columns, rows);
}

ColourPictureResult DecodeColourPicture(std::string_view bytes, int columns, int rows) {
    ColourPictureResult result;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (bytes.substr(0, 2) == "P1" || bytes.substr(0, 2) == "P4") {
        const auto image = ReadPbm(bytes, result.error);
        if (!image) return result;
        width = image->width;
        height = image->height;
        for (std::uint8_t level : image->levels) rgb.insert(rgb.end(), 3, level);
    } else {
        int channels = 0;
        std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height,
                                  &channels, 4),
            &stbi_image_free);
        if (!pixels) {
            result.error = std::string("not a PNG or PBM picture (") + stbi_failure_reason() + ")";
            return result;
        }
        // A transparent pixel counts as the white it shows on.
        rgb.resize(std::size_t(width) * std::size_t(height) * 3);
        for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
            const unsigned alpha = pixels.get()[4 * i + 3];
            for (std::size_t k = 0; k < 3; ++k)
                rgb[3 * i + k] = std::uint8_t((pixels.get()[4 * i + k] * alpha + 255u * (255u - alpha) + 127u) / 255u);
        }
    }
    const auto [w, h] = FittedSize(width, height, columns, rows);
    if (w != width || h != height) {
        std::vector<std::uint8_t> scaled(std::size_t(w) * std::size_t(h) * 3);
        stbir_resize_uint8(rgb.data(), width, height, 0, scaled.data(), w, h, 0, 3);
        rgb.swap(scaled);
        result.note = ScaledNote(width, height, columns, rows, w, h, "pixels");
    }
    ColourPicture picture(w, h);
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    result.picture = std::move(picture);
    return result;
}
