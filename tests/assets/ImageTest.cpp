/*
 * Writes small pictures to the temporary folder or builds PNG bytes by hand, then reads them back
 * through the image, texture and sprite loaders. A valid picture must keep its rows in order, top
 * first in a PixelImage and bottom first in a texture. Bytes that are no usable PNG must be
 * refused with a reason, which the table of cases matches by a part of its text.
 */
#include "support/EngineTest.h"

#include <korel/assets/Image.h>
#include <korel/render/Texture.h>
#include <korel/ui/Sprite.h>

#include <zlib.h>

#include <fstream>
#include <iterator>

using namespace korel;

namespace {

class ImageTest : public test::EngineTest {};

// A 2x2 picture: top row red, bottom row blue, right column half transparent.
PixelImage TwoRows()
{
    // Four bytes a pixel, left to right, top row first: bytes 4 to 7 are the top right pixel, red
    // with alpha 128.
    return {2, 2, {255, 0, 0, 255, 255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 128}};
}

TEST_F(ImageTest, PngRoundTripKeepsRowsTopFirst)
{
    auto path = (TempDir() / "two.png").string();
    ASSERT_TRUE(WritePng(path, TwoRows()));
    auto back = ReadImageFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->rgba, TwoRows().rgba);
}

TEST_F(ImageTest, TexturesHoldTheBottomRowFirst)
{
    auto path = (TempDir() / "two.png").string();
    ASSERT_TRUE(WritePng(path, TwoRows()));
    auto tex = Texture2D::LoadFromFile(path);
    ASSERT_TRUE(tex.alive());
    // Row 0 of a texture is the bottom one, so (0, 0) is blue here although the file's first pixel
    // is red.
    EXPECT_EQ(tex->GetPixel(0, 0), Color(0, 0, 1, 1));
    EXPECT_EQ(tex->GetPixel(0, 1), Color(1, 0, 0, 1));
    EXPECT_NEAR(tex->GetPixel(1, 1).a, 128 / 255.0f, 1e-6);
}

// Appends one PNG chunk: big-endian data length, four type letters, data, CRC. The length counts
// the data alone, so an empty IDAT has length 0 and takes 12 bytes in all. The type must have at
// least four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(data.size() >> s));
    std::vector<uint8_t> chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, which is why those two are joined
    // first.
    uint32_t crc = uint32_t(crc32(0, chunk.data(), uInt(chunk.size())));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
}

// A PNG of the given size and colour type whose pixel data is empty.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height, uint8_t bitDepth = 8, uint8_t colourType = 6)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
    // Two sizes of four bytes and these five make the 13 bytes of an IHDR; the three zeros are the
    // compression, filter and interlace methods.
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", {});
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ImageTest, OnlyPngIsReadAndItsSizeIsCheckedFirst)
{
    auto good = TempDir() / "two.png";
    ASSERT_TRUE(WritePng(good.string(), TwoRows()));
    auto goodBytes = FileBytes(good.string());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // The oversized headers carry valid CRCs, so their sizes are what gets them refused. 16384 x
    // 16384 at four bytes a pixel is 1 GiB; 8192 x 8192 at one bit needs over 8 MB of rows, from a
    // file of 57 bytes.
    const Case cases[] = {
        {"no bytes", {}, "no data"},
        {"not a picture", {1, 2, 3, 4, 5}, "not a PNG picture"},
        {"a JPEG", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}, "not a PNG picture"},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0}, "not a PNG picture"},
        {"a TGA", std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 32, 8}, "not a PNG picture"},
        {"wider than the limit", PngHeader(uint32_t(kMaxImageSide) + 1, 1), "over the limit"},
        {"more pixel bytes than the limit", PngHeader(16384, 16384), "over the limit"},
        {"more than the file can hold", PngHeader(8192, 8192, 1, 0), "more than its"},
        {"no pixel data", PngHeader(2, 2), "bad PNG picture"},
        {"cut short", std::vector<uint8_t>(goodBytes.begin(), goodBytes.end() - 20), "bad PNG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(ReadImageFile((TempDir() / "absent.png").string(), &error));
    EXPECT_EQ(error, "cannot be opened");
    // A 2x2 picture needs 16 bytes of pixels; three must be refused.
    EXPECT_FALSE(WritePng((TempDir() / "short.png").string(), PixelImage{2, 2, {1, 2, 3}}));
    EXPECT_FALSE(WritePng((TempDir() / "no-such-folder" / "x.png").string(), TwoRows()));
}

// Where a user meets a refused picture: the sprite does not load, and the log says why.
TEST_F(ImageTest, ASpriteInAnotherFormatIsRefusedWithALogLine)
{
    // The name ends in .png, so the refusal has to come from the content.
    auto path = TempDir() / "common_bg.png";
    std::ofstream(path, std::ios::binary) << "GIF89a\x01\x00\x01\x00\x00\x00\x00";
    EXPECT_FALSE(Sprite::LoadPng(path.string()).alive());
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].level, LogLevel::Error);
    EXPECT_NE(log->entries()[0].text.find("not a PNG picture"), std::string::npos) << log->entries()[0].text;
}

}  // namespace
