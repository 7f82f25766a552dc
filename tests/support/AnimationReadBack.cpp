/*
 * Decodes an animated WebP or GIF file back into a ReadBack holding the canvas size, whether it
 * loops for ever, the duration of each frame and each frame's pixels as RGBA quadruples. read
 * becomes true once the file's header information is obtained and is set back to false when a
 * frame cannot be decoded, so callers check it before trusting the rest. WebP files go through
 * libwebp's animation decoder, which returns fully composited canvases. GIF files are read whole
 * with giflib, and each frame must cover the whole screen.
 */
#include "AnimationReadBack.h"

#include <gif_lib.h>
#include <webp/demux.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace animationtest {

namespace {

// A missing or unreadable file gives an empty string, and the decoder then fails to open it.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ReadBack ReadWebp(const std::string& path) {
  ReadBack back;
  const std::string bytes = ReadWhole(path);
  // data points into bytes, which stays alive until the decoder is deleted at the end of the
  // function.
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return back;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return back;
  WebPAnimInfo info;
  if (WebPAnimDecoderGetInfo(decoder, &info)) {
    back.read = true;
    back.width = int(info.canvas_width);
    back.height = int(info.canvas_height);
    // In WebP, a loop count of 0 means loop for ever.
    back.loopsForEver = info.loop_count == 0;
    int before = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
      uint8_t* canvas = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
        back.read = false;
        break;
      }
      // The decoder gives each frame's end time as a running total in milliseconds, so the
      // duration is the difference. For example, timestamps 100 and 250 give durations 100 and
      // 150.
      back.durations.push_back(timestamp - before);
      before = timestamp;
      std::vector<std::array<int, 4>> frame;
      // The canvas holds 4 bytes per pixel in the requested RGBA order.
      for (size_t i = 0; i < size_t(back.width) * size_t(back.height); ++i) {
        frame.push_back({canvas[4 * i], canvas[4 * i + 1], canvas[4 * i + 2], canvas[4 * i + 3]});
      }
      back.pixels.push_back(std::move(frame));
    }
  }
  WebPAnimDecoderDelete(decoder);
  return back;
}

ReadBack ReadGif(const std::string& path) {
  ReadBack back;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return back;
  if (DGifSlurp(gif) == GIF_OK) {
    back.read = true;
    back.width = gif->SWidth;
    back.height = gif->SHeight;
    // giflib hands the blocks before the first frame to that frame.
    const int count = gif->ImageCount > 0 ? gif->SavedImages[0].ExtensionBlockCount : 0;
    const ExtensionBlock* blocks = gif->ImageCount > 0 ? gif->SavedImages[0].ExtensionBlocks : nullptr;
    // Stops one block early, because the loop data sits in the sub-block that follows the
    // application block.
    for (int e = 0; e + 1 < count; ++e) {
      if (blocks[e].Function == APPLICATION_EXT_FUNC_CODE && blocks[e].ByteCount == 11 &&
          std::memcmp(blocks[e].Bytes, "NETSCAPE2.0", 11) == 0) {
        const ExtensionBlock& loop = blocks[e + 1];
        // Loops for ever only when the 3-byte sub-block is 1 followed by a little-endian loop
        // count of 0.
        back.loopsForEver = loop.ByteCount == 3 && loop.Bytes[0] == 1 && loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
      }
    }
    for (int k = 0; k < gif->ImageCount; ++k) {
      const SavedImage& image = gif->SavedImages[k];
      GraphicsControlBlock timing{};
      // The result is not checked. timing starts zeroed, and DelayTime is in hundredths of a
      // second.
      DGifSavedExtensionToGCB(gif, k, &timing);
      back.durations.push_back(timing.DelayTime);
      // A frame's own colour table takes precedence over the screen's global one.
      const ColorMapObject* palette = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      std::vector<std::array<int, 4>> frame;
      // Without a palette, or with a frame smaller than the screen, reading stops with read set to
      // false, because frames are not composited here.
      if (!palette || image.ImageDesc.Width != gif->SWidth || image.ImageDesc.Height != gif->SHeight) {
        back.read = false;
        break;
      }
      for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
        const GifColorType& c = palette->Colors[image.RasterBits[i]];
        // Transparency is not applied; every pixel is read with alpha 255.
        frame.push_back({c.Red, c.Green, c.Blue, 255});
      }
      back.pixels.push_back(std::move(frame));
    }
  }
  DGifCloseFile(gif, &error);
  return back;
}

ReadBack Read(image::AnimationFormat format, const std::string& path) {
  // Every format other than kGif is read as WebP.
  return format == image::AnimationFormat::kGif ? ReadGif(path) : ReadWebp(path);
}

}  // namespace animationtest
