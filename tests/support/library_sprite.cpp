#include "library_sprite.h"

#include "output/stream.h"
#include "png/png_image.h"

namespace sctest {

TBytes LibrarySprite(const TBytes& png, const sprconv::TConvertOptions& options,
                     const std::string& name) {
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  const sprconv::TSprite sprite = sprconv::BuildSprite(image, options);
  sprconv::TMemoryStream stream;
  sprconv::WriteSprite(stream, sprite, options, name);
  return stream.Bytes;
}

}  // namespace sctest
