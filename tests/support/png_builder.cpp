#include "png_builder.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace sctest {
namespace {

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

int SamplesPerPixel(std::uint8_t colorType) {
  switch (colorType) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// Packs one row of samples (no filter byte) at the bit depth.
std::vector<std::uint8_t> PackRow(const TPngSpec& spec, const std::vector<std::uint32_t>& samples) {
  std::vector<std::uint8_t> row;
  if (spec.BitDepth >= 8) {
    for (std::uint32_t s : samples) {
      if (spec.BitDepth == 16) row.push_back(static_cast<std::uint8_t>(s >> 8));
      row.push_back(static_cast<std::uint8_t>(s));
    }
    return row;
  }
  int bits = 0;
  std::uint32_t acc = 0;
  for (std::uint32_t s : samples) {
    acc = (acc << spec.BitDepth) | (s & ((1u << spec.BitDepth) - 1));
    bits += spec.BitDepth;
    if (bits == 8) {
      row.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      bits = 0;
    }
  }
  if (bits > 0) row.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
  return row;
}

}  // namespace

std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("Zlib: compress failed");
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> FilteredRows(std::size_t height, std::size_t rowBytes,
                                       std::uint8_t value) {
  std::vector<std::uint8_t> raw;
  raw.reserve(height * (rowBytes + 1));
  for (std::size_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rowBytes, value);
  }
  return raw;
}

std::vector<std::uint8_t> Chunk(const std::string& type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  PutBE32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

std::vector<std::uint8_t> BuildPng(const TPngSpec& spec) {
  const int spp = SamplesPerPixel(spec.ColorType);
  const std::size_t expected =
      std::size_t{spec.Width} * spec.Height * static_cast<std::size_t>(spp);
  if (spec.Samples.size() != expected) throw std::invalid_argument("BuildPng: wrong sample count");

  auto sampleAt = [&](std::uint32_t x, std::uint32_t y, int c) {
    return spec.Samples[(std::size_t{y} * spec.Width + x) * static_cast<std::size_t>(spp) +
                        static_cast<std::size_t>(c)];
  };
  // Raw image data: filter type 0 before every row (of every Adam7 pass).
  std::vector<std::uint8_t> raw;
  auto addRow = [&](const std::vector<std::uint32_t>& samples) {
    raw.push_back(0);
    const std::vector<std::uint8_t> packed = PackRow(spec, samples);
    raw.insert(raw.end(), packed.begin(), packed.end());
  };
  if (!spec.Interlaced) {
    for (std::uint32_t y = 0; y < spec.Height; ++y) {
      std::vector<std::uint32_t> samples;
      for (std::uint32_t x = 0; x < spec.Width; ++x)
        for (int c = 0; c < spp; ++c) samples.push_back(sampleAt(x, y, c));
      addRow(samples);
    }
  } else {
    static constexpr std::uint32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint32_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint32_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
      if (kStartX[pass] >= spec.Width) continue;
      for (std::uint32_t y = kStartY[pass]; y < spec.Height; y += kStepY[pass]) {
        std::vector<std::uint32_t> samples;
        for (std::uint32_t x = kStartX[pass]; x < spec.Width; x += kStepX[pass])
          for (int c = 0; c < spp; ++c) samples.push_back(sampleAt(x, y, c));
        addRow(samples);
      }
    }
  }
  const std::vector<std::uint8_t> idat = Zlib(raw);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  PutBE32(ihdr, spec.Width);
  PutBE32(ihdr, spec.Height);
  ihdr.insert(ihdr.end(), {spec.BitDepth, spec.ColorType, 0, 0,
                           spec.Interlaced ? std::uint8_t{1} : std::uint8_t{0}});
  auto append = [&](const std::vector<std::uint8_t>& c) {
    png.insert(png.end(), c.begin(), c.end());
  };
  append(Chunk("IHDR", ihdr));
  if (spec.Gamma >= 0) {
    std::vector<std::uint8_t> g;
    PutBE32(g, static_cast<std::uint32_t>(spec.Gamma));
    append(Chunk("gAMA", g));
  }
  if (!spec.Palette.empty()) append(Chunk("PLTE", spec.Palette));
  if (!spec.Trns.empty()) append(Chunk("tRNS", spec.Trns));
  append(Chunk("IDAT", idat));
  append(Chunk("IEND", {}));
  return png;
}

std::vector<std::uint8_t> BuildRgbaPng(std::uint32_t width, std::uint32_t height,
                                       const std::vector<std::uint8_t>& rgba) {
  TPngSpec spec;
  spec.Width = width;
  spec.Height = height;
  spec.ColorType = 6;
  spec.Samples.assign(rgba.begin(), rgba.end());
  return BuildPng(spec);
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += buf;
  }
  return text;
}

std::int64_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<std::int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<std::int64_t>(n);
}

std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(text);
  std::string token;
  while (in >> token) bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
  return bytes;
}

}  // namespace sctest
