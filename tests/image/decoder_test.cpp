// The decode helper seen from the program: what it sends is checked before use, and a helper
// that crashes, hangs, lies or overspends ends in a plain failure with nothing left running.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ImageFileFixtures.h"
#include "protocol/DecodeStream.h"
#include "image/ImageDecoder.h"

namespace {

using fixtures::CTempDir;
using fixtures::WriteFile;
using image::DecodeImageFile;
using image::DecodeLimits;
using image::DecodeStatus;

// Resolves /proc/self/exe, which is Linux only, to the running test binary, so helpers built
// beside it are found wherever the build tree lives.
std::string ProgramDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// The helper's header; parts beyond the size are set through change.
std::string Header(uint32_t width, uint32_t height, const char* magic = decoder::kMagic,
                   const std::function<void(decoder::StreamHeader&)>& change = nullptr) {
  decoder::StreamHeader header{{}, width, height, 0, 8, 0, 0, 0, 0};
  // Copies exactly sizeof header.magic bytes from magic, so any string passed in must hold at
  // least that many bytes.
  std::memcpy(header.magic, magic, sizeof header.magic);
  // The callback runs last, so its edits win over the defaults set just above.
  if (change) change(header);
  // The header goes out as its raw in-memory bytes, the same layout the decoder reads back.
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// Lets a test change flags or metadata sizes without also spelling out the magic.
std::string Header(uint32_t width, uint32_t height, const std::function<void(decoder::StreamHeader&)>& change) {
  return Header(width, height, decoder::kMagic, change);
}

void WithAlpha(decoder::StreamHeader& header) { header.flags = decoder::kHasAlpha; }

// Rows of a 3 by 2 image: 9 pixel bytes and 3 padding bytes each.
std::string Rows3x2() { return std::string("\1\2\3\4\5\6\7\10\11\0\0\0\12\13\14\15\16\17\20\21\22\0\0\0", 24); }

// No child of this process may be left, running or unreaped.
void ExpectNoChildren() { EXPECT_TRUE(fixtures::NoChildrenLeft()); }

// Each test gets a fresh temporary folder, and one DecodedImage that every RunFake call in the
// test overwrites.
class DecoderTest : public ::testing::Test {
 protected:
  // The script's first line tells the helper what to do, such as exit with a code, abort, sleep or
  // check its environment; the bytes after it are what it writes as its stream.
  DecodeStatus RunFake(const std::string& script) {
    WriteFile(folder / "script", script);
    DecodeLimits limits;
    limits.helperPath = ProgramDirectory() + "/image_files_fake_decoder";
    limits.timeoutMs = timeoutMs;
    limits.maxPixelBytes = maxPixelBytes;
    // The script file itself is passed as the image path, so the helper can read its instructions
    // from the file it was asked to decode.
    return DecodeImageFile((folder / "script").c_str(), limits, decoded);
  }

  CTempDir folder;
  image::DecodedImage decoded;
  // Tests lower these two before calling RunFake; the defaults keep DecodeLimits' own pixel cap
  // and allow two seconds.
  int timeoutMs = 2000;
  uint64_t maxPixelBytes = DecodeLimits().maxPixelBytes;
};

TEST_F(DecoderTest, WellFormedStreamBecomesTheBitmap) {
  // Each row is 12 bytes here, 9 of pixel data plus 3 of padding, so two rows come to 24 bytes.
  ASSERT_EQ(RunFake("exit 0\n" + Header(3, 2) + Rows3x2()), DecodeStatus::kDecoded);
  ASSERT_TRUE(decoded.bitmap);
  EXPECT_EQ(decoded.bitmap->Width(), 3);
  EXPECT_EQ(decoded.bitmap->Height(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.bitmap->Bits()), 24), Rows3x2());
  ExpectNoChildren();
}

TEST_F(DecoderTest, AlphaMetadataDepthAndFramesArriveWithThePicture) {
  const auto header = Header(3, 2, [](decoder::StreamHeader& h) {
    h.flags = decoder::kHasAlpha | decoder::kFirstFrameOnly;
    h.sourceBitsPerChannel = 16;
    h.exifBytes = 3;
    h.iptcBytes = 2;
    h.xmpBytes = 4;
    h.iccBytes = 1;
  });
  // The metadata comes right after the header, in the order exif, iptc, xmp, icc, so "EXFIPXMP!I"
  // splits 3, 2, 4 and 1 bytes. The rows follow, then one alpha byte per pixel, 3 by 2 giving 6.
  ASSERT_EQ(RunFake("exit 0\n" + header + "EXFIPXMP!I" + Rows3x2() + std::string("\0\x80\xff\1\2\3", 6)),
            DecodeStatus::kDecoded);
  ASSERT_TRUE(decoded.bitmap);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.bitmap->Bits()), 24), Rows3x2());
  EXPECT_EQ(decoded.alpha, (std::vector<uint8_t>{0, 0x80, 0xff, 1, 2, 3}));
  EXPECT_EQ(decoded.sourceBitsPerChannel, 16);
  EXPECT_TRUE(decoded.firstFrameOnly);
  EXPECT_EQ(decoded.metadata.exif, (std::vector<uint8_t>{'E', 'X', 'F'}));
  EXPECT_EQ(decoded.metadata.iptc, (std::vector<uint8_t>{'I', 'P'}));
  EXPECT_EQ(decoded.metadata.xmp, "XMP!");
  EXPECT_EQ(decoded.metadata.icc, (std::vector<uint8_t>{'I'}));
  // An alpha channel that is opaque everywhere costs nothing: the picture gets none.
  ASSERT_EQ(RunFake("exit 0\n" + Header(3, 2, WithAlpha) + Rows3x2() + std::string(6, '\xff')), DecodeStatus::kDecoded);
  // A second decode into the same object must reset every field, not only the ones the new stream
  // carries.
  EXPECT_TRUE(decoded.alpha.empty());
  EXPECT_EQ(decoded.sourceBitsPerChannel, 8);
  EXPECT_FALSE(decoded.firstFrameOnly);
  EXPECT_TRUE(decoded.metadata.Empty());
  EXPECT_FALSE(decoded.metadataLeftOut);
  // Metadata the helper had to leave out is told with the picture.
  ASSERT_EQ(RunFake("exit 0\n" + Header(3, 2, [](decoder::StreamHeader& h) { h.flags = decoder::kMetadataLeftOut; }) +
                    Rows3x2()),
            DecodeStatus::kDecoded);
  // The flag is passed on even though no metadata bytes arrive with it.
  EXPECT_TRUE(decoded.metadataLeftOut);
  EXPECT_TRUE(decoded.metadata.Empty());
  ExpectNoChildren();
}

// The helper's C library is told to use huge pages, after any of its settings we were given;
// the rest of our environment reaches the helper as it is.
TEST_F(DecoderTest, TheHelperGetsOurEnvironmentWithHugePagesForItsCLibrary) {
  const char* before = std::getenv("GLIBC_TUNABLES");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = before ? before : "";
  ::setenv("MESHMORPH_DECODER_TEST_MARK", "kept", 1);
  struct Case {
    const char* given;  // nullptr: not set
    const char* expected;
  };
  for (const Case c : {Case{nullptr, "glibc.malloc.hugetlb=1"},
                       Case{"glibc.malloc.check=0", "glibc.malloc.check=0:glibc.malloc.hugetlb=1"}}) {
    SCOPED_TRACE(c.given ? c.given : "not set");
    if (c.given) {
      ::setenv("GLIBC_TUNABLES", c.given, 1);
    } else {
      ::unsetenv("GLIBC_TUNABLES");
    }
    const std::string stream = Header(3, 2) + Rows3x2();
    // In this mode the helper succeeds only when its environment holds exactly these values, so
    // the hugetlb setting must be appended after any tunables already given.
    EXPECT_EQ(RunFake("environment GLIBC_TUNABLES=" + std::string(c.expected) + " MESHMORPH_DECODER_TEST_MARK=kept\n" +
                      stream),
              DecodeStatus::kDecoded);
    // The same check against the unchanged value must fail, which shows the helper really compares
    // its environment and does not accept anything.
    EXPECT_EQ(RunFake("environment GLIBC_TUNABLES=" + std::string(c.given ? c.given : "") + "\n" + stream),
              DecodeStatus::kNotImage)
        << "the stand-in tells a wrong value";
  }
  // Restored after the loop whatever the results were, because EXPECT failures do not leave the
  // test early.
  if (before) {
    ::setenv("GLIBC_TUNABLES", saved.c_str(), 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
  ::unsetenv("MESHMORPH_DECODER_TEST_MARK");
  ExpectNoChildren();
}

TEST_F(DecoderTest, StreamsThatDoNotMatchTheirClaimsAreRefused) {
  struct Case {
    const char* name;
    std::string script;
    DecodeStatus expected;
  };
  const std::string rows = Rows3x2();
  // Size errors come back as kBadSize and layout errors as kBadStream. Cases that send no stream
  // show the helper's exit code alone choosing the status.
  const Case cases[] = {
      {"a byte short", "exit 0\n" + Header(3, 2) + rows.substr(1), DecodeStatus::kBadStream},
      {"a byte over", "exit 0\n" + Header(3, 2) + rows + "x", DecodeStatus::kBadStream},
      {"rows unpadded", "exit 0\n" + Header(3, 2) + std::string(18, '\7'), DecodeStatus::kBadStream},
      {"wrong magic", "exit 0\n" + Header(3, 2, "PNGIMAGE") + rows, DecodeStatus::kBadStream},
      {"header cut short", "exit 0\n" + Header(3, 2).substr(0, 10), DecodeStatus::kBadStream},
      {"no width", "exit 0\n" + Header(0, 2), DecodeStatus::kBadSize},
      {"no height", "exit 0\n" + Header(3, 0), DecodeStatus::kBadSize},
      {"width beyond limit", "exit 0\n" + Header(100001, 1), DecodeStatus::kBadSize},
      {"height beyond limit", "exit 0\n" + Header(1, 0x80000000u), DecodeStatus::kBadSize},
      {"nothing sent", "exit 0\n", DecodeStatus::kBadStream},
      {"alpha a byte short", "exit 0\n" + Header(3, 2, WithAlpha) + rows + std::string(5, '\1'), DecodeStatus::kBadStream},
      {"alpha a byte over", "exit 0\n" + Header(3, 2, WithAlpha) + rows + std::string(7, '\1'), DecodeStatus::kBadStream},
      {"alpha announced, none sent", "exit 0\n" + Header(3, 2, WithAlpha) + rows, DecodeStatus::kBadStream},
      {"metadata longer than sent",
       "exit 0\n" + Header(3, 2, [](decoder::StreamHeader& h) { h.xmpBytes = 10; }) + "<x/>" + rows,
       DecodeStatus::kBadStream},
      {"metadata beyond the limit",
       "exit 0\n" + Header(3, 2, [](decoder::StreamHeader& h) { h.iccBytes = uint32_t(decoder::kMaxMetadataBytes / 2 + 1);
                                                                 // Together these come to one byte over
                                                                 // kMaxMetadataBytes: half plus one, plus half.
                                                                 h.exifBytes = uint32_t(decoder::kMaxMetadataBytes / 2); }) +
           rows,
       DecodeStatus::kBadStream},
      {"metadata sizes that wrap round",
       "exit 0\n" + Header(3, 2, [](decoder::StreamHeader& h) { h.exifBytes = h.iptcBytes = h.xmpBytes = h.iccBytes = 0x40000000; }) + rows,
       DecodeStatus::kBadStream},
      {"unknown flag", "exit 0\n" + Header(3, 2, [](decoder::StreamHeader& h) { h.flags = 8; }) + rows, DecodeStatus::kBadStream},
      {"depth neither 8 nor 16",
       "exit 0\n" + Header(3, 2, [](decoder::StreamHeader& h) { h.sourceBitsPerChannel = 12; }) + rows,
       DecodeStatus::kBadStream},
      {"damaged metadata", "exit 11\n", DecodeStatus::kBadMetadata},
      {"error exit", "exit 3\n", DecodeStatus::kFailed},
      {"not an image", "exit 6\n", DecodeStatus::kNotImage},
      {"header beyond the limits", "exit 7\n", DecodeStatus::kTooLarge},
      {"file shorter than its header says", "exit 8\n", DecodeStatus::kTruncated},
      {"error exit after a whole image", "exit 1\n" + Header(3, 2) + rows, DecodeStatus::kFailed},
      {"crash after a whole image", "abort\n" + Header(3, 2) + rows, DecodeStatus::kCrashed},
      {"crash mid-image", "abort\n" + Header(3, 2) + rows.substr(0, 7), DecodeStatus::kCrashed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunFake(c.script), c.expected);
    // No refusal may leave a bitmap behind.
    EXPECT_FALSE(decoded.bitmap);
    ExpectNoChildren();
  }
}

TEST_F(DecoderTest, PixelBlockOverTheCapIsRefusedBeforeAllocation) {
  maxPixelBytes = 1000;
  // Twenty pixels make a 60 byte row, and 20 rows make 1200 bytes, over the cap of 1000.
  EXPECT_EQ(RunFake("exit 0\n" + Header(20, 20) + std::string(1200, '\0')), DecodeStatus::kBadSize);
  // 3 GiB, the default cap, holds a 30000 by 30000 colour image but not 32768 by 32769.
  EXPECT_GE(DecodeLimits().maxPixelBytes, uint64_t(30000) * platform::RowLength24(30000));
  maxPixelBytes = DecodeLimits().maxPixelBytes;
  // 32768 pixels make a 98304 byte row, and 32769 rows make 3,221,323,776 bytes, 98,304 over 3
  // GiB. Only the header is sent, so the refusal comes from the header alone, before any pixel
  // memory is taken.
  EXPECT_EQ(RunFake("exit 0\n" + Header(32768, 32769)), DecodeStatus::kBadSize);
  ExpectNoChildren();
}

TEST_F(DecoderTest, HelperThatStallsIsKilledAtTheDeadline) {
  timeoutMs = 300;
  const std::string rows = Rows3x2();
  // The prefixes are nothing, a bare header, a header with part of a row, and a whole image. Each
  // ends in kTimedOut, so even a complete stream is not taken until the helper has exited.
  for (const std::string& sent : {std::string(), Header(3, 2), Header(3, 2) + rows.substr(0, 5), Header(3, 2) + rows}) {
    SCOPED_TRACE(sent.size());
    EXPECT_EQ(RunFake("sleep\n" + sent), DecodeStatus::kTimedOut);
    EXPECT_FALSE(decoded.bitmap);
    ExpectNoChildren();
  }
}

TEST_F(DecoderTest, WaitingHandsOverInSlicesAndStopsAtOnceWhenCancelled) {
  timeoutMs = 30000;
  int asked = 0;
  const auto start = std::chrono::steady_clock::now();
  WriteFile(folder / "script", "sleep\n" + Header(3, 2));
  DecodeLimits limits;
  limits.helperPath = ProgramDirectory() + "/image_files_fake_decoder";
  limits.timeoutMs = timeoutMs;
  limits.sliceMs = 10;
  // Returning false on the 20th call cancels. At a 10 ms slice that comes after about 200 ms, far
  // short of the 30 second timeout.
  limits.whileWaiting = [&] { return ++asked < 20; };
  EXPECT_EQ(DecodeImageFile((folder / "script").c_str(), limits, decoded), DecodeStatus::kCancelled);
  // Exactly 20 shows that waiting stops at the first false, with no further calls after it.
  EXPECT_EQ(asked, 20);
  // Five seconds is a loose bound that still proves the 30 second deadline was never reached.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(decoded.bitmap);
  ExpectNoChildren();
}

TEST_F(DecoderTest, MissingOrBrokenHelperFails) {
  DecodeLimits limits;
  // A path in an empty temporary folder, so starting the helper must fail.
  limits.helperPath = folder / "no-such-helper";
  WriteFile(folder / "picture.bmp", fixtures::BmpBytes(fixtures::Pattern(2, 2)));
  EXPECT_EQ(DecodeImageFile((folder / "picture.bmp").c_str(), limits, decoded), DecodeStatus::kSpawnFailed);
  // With an empty image path the result is kFailed, not kSpawnFailed, even though the default
  // helper path is used.
  EXPECT_EQ(DecodeImageFile("", DecodeLimits(), decoded), DecodeStatus::kFailed);
  ExpectNoChildren();
}

TEST_F(DecoderTest, HelperIsFoundBesideTheProgramOrInItsInstalledPlace) {
  EXPECT_EQ(image::FindDecodeHelper(), ProgramDirectory() + "/meshmorph-decode");
  // The installed layout: <prefix>/bin/program and <prefix>/libexec/meshmorph/meshmorph-decode.
  std::filesystem::create_directories(folder / "bin");
  std::filesystem::create_directories(folder / "libexec/meshmorph");
  // With neither layout present, the search returns an empty string.
  EXPECT_EQ(image::FindDecodeHelperFrom(folder / "bin"), "");
  const std::string installed = folder / "libexec/meshmorph/meshmorph-decode";
  WriteFile(installed, "#!/bin/false\n");
  ::chmod(installed.c_str(), 0755);
  // The installed path is returned unnormalised, built from bin with "..".
  EXPECT_EQ(image::FindDecodeHelperFrom(folder / "bin"), folder / "bin/../libexec/meshmorph/meshmorph-decode");
  // One beside the program wins; a folder of that name is no helper.
  std::filesystem::create_directories(folder / "bin/meshmorph-decode");
  // A directory with the helper's name beside the program is passed over.
  EXPECT_EQ(image::FindDecodeHelperFrom(folder / "bin"), folder / "bin/../libexec/meshmorph/meshmorph-decode");
  std::filesystem::remove(folder / "bin/meshmorph-decode");
  WriteFile(folder / "bin/meshmorph-decode", "#!/bin/false\n");
  ::chmod((folder / "bin/meshmorph-decode").c_str(), 0755);
  // An executable file beside the program is preferred to the installed one.
  EXPECT_EQ(image::FindDecodeHelperFrom(folder / "bin"), folder / "bin/meshmorph-decode");
}

TEST_F(DecoderTest, RealHelperSurvivesFilesThatBreakTheLibrary) {
  DecodeLimits limits;
  limits.timeoutMs = 1000;
  // The scratch path is handed to the fixture, which uses it to build a file that makes the image
  // library hang, so only the 1000 ms deadline ends the decode.
  WriteFile(folder / "hangs.png", fixtures::HangingPng(folder / "scratch.png"));
  EXPECT_EQ(DecodeImageFile((folder / "hangs.png").c_str(), limits, decoded), DecodeStatus::kTimedOut);
  WriteFile(folder / "noise.png", "not a picture");
  // Bytes that are not a picture are reported as kNotImage.
  EXPECT_EQ(DecodeImageFile((folder / "noise.png").c_str(), limits, decoded), DecodeStatus::kNotImage);
  EXPECT_FALSE(decoded.bitmap);
  ExpectNoChildren();
}

TEST_F(DecoderTest, RealHelperStaysWithinItsAddressSpaceCap) {
  const std::string path = folder / "large.bmp";
  WriteFile(path, fixtures::BmpBytes(fixtures::Pattern(1000, 800)));
  DecodeLimits limits;
  ASSERT_EQ(DecodeImageFile(path.c_str(), limits, decoded), DecodeStatus::kDecoded);
  // 16 MiB is less than the helper already has mapped, so the 2.4 MB image cannot be had.
  limits.addressSpaceBytes = 16 << 20;
  const DecodeStatus capped = DecodeImageFile(path.c_str(), limits, decoded);
  // An allocation that fails under the cap may end as an error exit or as a crash, so either is
  // accepted, but never a bitmap.
  EXPECT_TRUE(capped == DecodeStatus::kFailed || capped == DecodeStatus::kCrashed) << int(capped);
  EXPECT_FALSE(decoded.bitmap);
  ExpectNoChildren();
}

}  // namespace
