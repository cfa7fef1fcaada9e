/*
 * Short paths from pixels or PNG bytes through the product's libraries to sprites and their file
 * bytes. Images made from raw pixels are encoded as PNG and decoded again, so they pass through
 * the product's own loader. Files are written to a memory stream whose bytes are returned.
 */
#include "library_sprite.h"

#include <utility>

#include "output/binary_sprite.h"
#include "output/stream.h"
#include "png_builder.h"

namespace sctest {

sprconv::TPngImage ImageOf(std::uint32_t width, std::uint32_t height, const TBytes& rgba) {
  sprconv::TPngImage image;
  // BuildRgbaPng throws std::invalid_argument unless rgba holds exactly width x height x 4 bytes.
  image.LoadFromMemory(BuildRgbaPng(width, height, rgba));
  return image;
}

TBytes FileOf(const sprconv::TSprite& sprite) {
  sprconv::TMemoryStream stream;
  // Calls the binary writer directly, without options, whereas SpriteFile leaves the form of the
  // file to WriteSprite and its options.
  sprconv::WriteBinarySprite(stream, sprite.Layout, sprite.Pixels, sprite.Mask);
  return stream.Bytes;
}

TBytes SpriteFile(const sprconv::TPngImage& image, const sprconv::TConvertOptions& options,
                  const std::string& name) {
  const sprconv::TSprite sprite = sprconv::BuildSprite(image, options);
  sprconv::TMemoryStream stream;
  sprconv::WriteSprite(stream, sprite, options, name);
  return stream.Bytes;
}

sprconv::TSprite BuildSpriteFromFile(const std::filesystem::path& path,
                                     const sprconv::TConvertOptions& options) {
  // The pixel limit goes to the reader itself, which BuildSprite then draws on in place of a
  // loaded image.
  sprconv::TPngRowReader reader(path, options.MaxPixels);
  return sprconv::BuildSprite(reader, options);
}

std::vector<sprconv::TNamedSprite> BuildMembers(const sprconv::TRgbaImage& image,
                                                const sprconv::TJobOptions& options,
                                                const std::string& baseName) {
  std::vector<sprconv::TNamedSprite> members;
  // The outer loop keeps the sprites of one frame together, in the order BuildFrameSprites gives
  // them.
  for (const sprconv::TFrame& frame : sprconv::CutFrames(image, options))
    for (sprconv::TNamedSprite& sprite :
         sprconv::BuildFrameSprites(image, frame, options, baseName))
      members.push_back(std::move(sprite));
  return members;
}

TBytes LibrarySprite(const TBytes& png, const sprconv::TConvertOptions& options,
                     const std::string& name) {
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  return SpriteFile(image, options, name);
}

}  // namespace sctest
