// The image commands over a fake decoder: argument decoding, the resources they make,
// and the limits that keep a page from making the shell hold huge images.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command_test_util.h"
#include "commands/image_commands.h"

namespace halvora::shell::commands {
namespace {

using testing::call;

// Decodes "PNG" files of the form 89 'P' 'N' 'G' ... into a 1x2 image; anything else fails.
class FakeDecoder final : public ImageBackend {
 public:
  Result<ImageData> decode(std::span<const std::uint8_t> encoded) override {
    // Counted before the type check, so a refused input counts as a call as well.
    ++calls;
    if (sniff_image_type(encoded) == nullptr) return fail("not a PNG or JPEG image");
    // 1 * 2 * 4 = 8 bytes. Width and height differ so that a swap of the two shows up in the size
    // checks.
    return ImageData{1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  }
  int calls = 0;
};

// gtest builds a new fixture for each test, so resource ids and decoder.calls start afresh. The
// constructor's body runs after the members below it are built, so the commands can be given them
// there.
class ImageCommandsTest : public ::testing::Test {
 protected:
  ImageCommandsTest() { add_image_commands(table, resources, decoder, {}); }
  CommandTable table;
  ResourceTable resources;
  FakeDecoder decoder;
};

// A call that must fail. The command is written without its "plugin:image|" prefix, and
// error_contains needs to be only a part of the message.
struct BadCall {
  const char* name;
  const char* command;
  Json args;
  const char* error_contains;
};

TEST_F(ImageCommandsTest, RefusesMalformedArguments) {
  // The size cases pass an empty rgba on purpose: width and height must be refused before the
  // pixel count is compared, or the error would be the one about width * height * 4. 8193 is one
  // over the longest side, while 4096 x 4096 passes on each side and fails on its 16777216 pixels.
  // Five rgba values for one pixel are "too large", three are a length mismatch.
  const std::vector<BadCall> cases = {
      {"width missing", "new", Json{{"height", 1}, {"rgba", {0, 0, 0, 0}}},
       "missing argument \"width\""},
      {"width text", "new", Json{{"width", "1"}, {"height", 1}, {"rgba", {0, 0, 0, 0}}},
       "\"width\" must be a whole number"},
      {"width zero", "new", Json{{"width", 0}, {"height", 1}, {"rgba", Json::array()}},
       "\"width\" is out of range"},
      {"width fraction", "new", Json{{"width", 1.5}, {"height", 1}, {"rgba", {0, 0, 0, 0}}},
       "whole number"},
      {"too wide", "new", Json{{"width", 8193}, {"height", 1}, {"rgba", Json::array()}},
       "out of range"},
      {"too many pixels", "new", Json{{"width", 4096}, {"height", 4096}, {"rgba", Json::array()}},
       "too large"},
      {"rgba short", "new", Json{{"width", 1}, {"height", 1}, {"rgba", {0, 0, 0}}},
       "width * height * 4"},
      {"rgba long", "new", Json{{"width", 1}, {"height", 1}, {"rgba", {0, 0, 0, 0, 0}}},
       "too large"},
      {"rgba value 256", "new", Json{{"width", 1}, {"height", 1}, {"rgba", {0, 0, 0, 256}}},
       "0 to 255"},
      {"rgba negative", "new", Json{{"width", 1}, {"height", 1}, {"rgba", {0, -1, 0, 0}}},
       "0 to 255"},
      {"rgba text", "new", Json{{"width", 1}, {"height", 1}, {"rgba", "AAAA"}}, "array"},
      {"bytes missing", "from_bytes", Json::object(), "missing argument \"bytes\""},
      {"bytes not an image", "from_bytes", Json{{"bytes", {1, 2, 3}}}, "not a PNG or JPEG"},
      {"path missing", "from_path", Json::object(), "missing argument \"path\""},
      {"path number", "from_path", Json{{"path", 3}}, "must be a string"},
      {"path absent file", "from_path", Json{{"path", "/nonexistent/x.png"}}, "no such file"},
      {"path a folder", "from_path", Json{{"path", "/"}}, "no such file"},
      {"rid missing", "rgba", Json::object(), "missing argument \"rid\""},
      {"rid negative", "size", Json{{"rid", -1}}, "must be a resource id"},
      {"rid unknown", "size", Json{{"rid", 99}}, "no image with id 99"},
  };
  for (const BadCall& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = call(table, std::string("plugin:image|") + c.command, c.args);
    // Ends the test on an unexpected success, because the next check reads error(), which only a
    // failed answer has.
    ASSERT_FALSE(answer.has_value()) << answer->dump();
    EXPECT_NE(answer.error().message.find(c.error_contains), std::string::npos)
        << answer.error().message;
  }
  // All the cases ran against one resource table, so this shows that no refused call left an image
  // behind.
  EXPECT_EQ(resources.size(), 0u);
}

TEST_F(ImageCommandsTest, NewImageKeepsItsPixelsAndSize) {
  // The second pixel is half transparent. Premultiplying its colour would turn 0, 0, 255, 128 into
  // 0, 0, 128, 128, so the rgba check below also proves that pixels come back unchanged.
  auto made = call(table, "plugin:image|new",
                   Json{{"width", 2}, {"height", 1}, {"rgba", {255, 0, 0, 255, 0, 0, 255, 128}}});
  ASSERT_TRUE(made);
  const Json rid = *made;
  EXPECT_EQ(*call(table, "plugin:image|size", Json{{"rid", rid}}),
            (Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(*call(table, "plugin:image|rgba", Json{{"rid", rid}}),
            Json({255, 0, 0, 255, 0, 0, 255, 128}));
  // A whole number written with a fraction part is still whole.
  auto again =
      call(table, "plugin:image|new", Json{{"width", 1.0}, {"height", 1}, {"rgba", {1, 2, 3, 4}}});
  ASSERT_TRUE(again);
  EXPECT_NE(*again, rid);  // ids are never reused
}

TEST_F(ImageCommandsTest, ClosedImageIsGone) {
  auto made =
      call(table, "plugin:image|new", Json{{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}});
  ASSERT_TRUE(made);
  // Closes the image in the table directly, not through a command. The size command must then
  // answer with an error for the old id.
  ASSERT_TRUE(resources.close(made->get<ResourceId>()));
  auto size = call(table, "plugin:image|size", Json{{"rid", *made}});
  EXPECT_FALSE(size.has_value());
}

TEST_F(ImageCommandsTest, FromBytesAndFromPathGoThroughTheDecoder) {
  // The full eight-byte PNG signature and one more byte. No header chunk follows, so the size
  // cannot be read up front, and the commands still hand such bytes to the decoder.
  const std::vector<int> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  auto made = call(table, "plugin:image|from_bytes", Json{{"bytes", png}});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*call(table, "plugin:image|size", Json{{"rid", *made}}),
            (Json{{"width", 1}, {"height", 2}}));

  const auto file = std::filesystem::temp_directory_path() / "halvora-image-test.png";
  {
    // The inner block closes the stream, and so flushes it, before from_path reads the file.
    // Binary mode keeps the newline bytes as they are on every platform.
    std::ofstream out(file, std::ios::binary);
    for (int b : png) out.put(static_cast<char>(b));
  }
  auto from_file = call(table, "plugin:image|from_path", Json{{"path", file.string()}});
  // Removed before the assertion, so a failed call does not leave the file behind.
  std::filesystem::remove(file);
  ASSERT_TRUE(from_file) << from_file.error().message;
  EXPECT_EQ(*call(table, "plugin:image|rgba", Json{{"rid", *from_file}}),
            Json({1, 2, 3, 4, 5, 6, 7, 8}));
  // One decode for each of the two calls: the file's bytes take the same way as those passed in
  // directly.
  EXPECT_EQ(decoder.calls, 2);
}

TEST(SniffImageType, KnowsOnlyPngAndJpeg) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "png"},
      {"jpeg", {0xff, 0xd8, 0xff, 0xe0}, "jpeg"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a'}, nullptr},
      {"svg", {'<', 's', 'v', 'g'}, nullptr},
      {"png cut short", {0x89, 'P', 'N', 'G'}, nullptr},
      {"empty", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* type = sniff_image_type(c.bytes);
    // Compared as strings, since comparing two const char* would compare addresses. A null type
    // becomes "none" because a std::string cannot be built from a null pointer.
    EXPECT_EQ(type == nullptr ? std::string("none") : std::string(type),
              c.type == nullptr ? std::string("none") : std::string(c.type));
  }
}

TEST(ClaimedImageSize, ReadsTheHeadersBeforeAnyDecoder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // PNG stores numbers with the high byte first, so 0, 1, 0x86, 0xa0 is 65536 + 34464 = 100000.
  // The data ends right after the height, so the reader must not ask for the rest of the chunk. A
  // width far over the limit is still reported; refusing it is left to image_size_allowed.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                         'I',  'H', 'D', 'R', 0,    1,    0x86, 0xa0, 0, 0, 0, 3};
  // SOI, an APP0 segment of 4 bytes, fill, SOF2 (progressive) with 8-bit, 480 x 640.
  const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0, 0,    4, 1,    2,
                                          0xff, 0xff, 0xc2, 0,    11,   8, 0x01, 0xe0,
                                          0x02, 0x80, 3,    1,    0x22, 0};
  // Index 10 is the marker byte 0xc2 after the two 0xff. 0xc4 lies in the same range as the frame
  // markers, so a reader that took the whole range for frames would wrongly report 640 x 480 here.
  std::vector<std::uint8_t> jpeg_dht = jpeg;
  jpeg_dht[10] = 0xc4;  // a Huffman table, not a frame: no size before the end
  // JPEG stores height before width, so 480 x 640 in the bytes is expected as the pair 640, 480. A
  // segment length counts its own two bytes, so a length of zero is impossible and must end the
  // search without a size instead of stalling it.
  const std::vector<Case> cases = {
      {"png", png, std::pair{100000u, 3u}},
      {"png without its header chunk", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, {}},
      {"jpeg", jpeg, std::pair{640u, 480u}},
      {"jpeg with no frame header", jpeg_dht, {}},
      {"jpeg cut in its segment length", {0xff, 0xd8, 0xff, 0xe0, 0}, {}},
      {"jpeg of zero-length segments", {0xff, 0xd8, 0xff, 0xe0, 0, 0, 0xff, 0xc0}, {}},
      {"neither", {1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = claimed_image_size(c.bytes);
    // Stops on a mismatch, so *c.size below is read only when it holds a value.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(std::pair(size->width, size->height), *c.size);
    }
  }
  // Side and area are limited separately. 8192 x 512 is 4194304 pixels at the longest side and
  // passes. 8193 x 1 is small but too long, 4096 x 2048 has fitting sides but 8388608 pixels, and
  // a zero side is refused.
  EXPECT_TRUE(image_size_allowed({8192, 512}));
  EXPECT_FALSE(image_size_allowed({8193, 1}));
  EXPECT_FALSE(image_size_allowed({4096, 2048}));
  EXPECT_FALSE(image_size_allowed({0, 5}));
}

}  // namespace
}  // namespace halvora::shell::commands
