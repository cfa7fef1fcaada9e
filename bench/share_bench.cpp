// What sharing identical blocks costs the writing of a long chain: 4,096
// frames written by TSpriteFileWriter into a stream that keeps nothing, with
// sharing and without (--no-share), for frames all distinct (every block
// hashed and copied, none found: the worst case), three poses in turn, and
// one frame throughout; beside it, building the same frames from their
// images, the work the writing follows.
//   sc_bench_share [--benchmark_... flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/sprite_builder.h"
#include "image/rgba_image.h"
#include "output/sprite_file_writer.h"

namespace {

constexpr int kFrames = 4096;

// Takes every byte and keeps none, counting them.
class TCounting final : public sprconv::TStream {
 public:
  using TStream::Write;
  void Write(const void*, std::size_t size) override { Bytes += size; }
  std::uint64_t Bytes = 0;
};

// Frame k of size x size pixels: a figure on a transparent ground whose
// colours and place follow the pose.
sprconv::TRgbaImage FrameImage(int size, int pose) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * size + x) * 4;
      const int dx = x - size / 2 - pose % 7, dy = y - size / 2 - pose / 7 % 5;
      const bool inside = dx * dx + dy * dy < size * size / 6;
      p[0] = static_cast<std::uint8_t>(pose * 37 + x * 5);
      p[1] = static_cast<std::uint8_t>(pose * 11 + y * 3);
      p[2] = static_cast<std::uint8_t>(pose * 53 + (x ^ y));
      p[3] = inside ? 255 : 0;
    }
  return sprconv::TRgbaImage(std::move(rgba), {size, size});
}

sprconv::TConvertOptions Options(bool rle) {
  sprconv::TConvertOptions o;
  o.ColourMode = sprconv::cm32;
  o.MaskMode = sprconv::mmAlpha;
  o.RLE = rle;
  return o;
}

// The chain's frames: poses distinct ones, in turn.
std::vector<std::shared_ptr<const sprconv::TSprite>> Frames(int size, int poses, bool rle) {
  std::vector<std::shared_ptr<const sprconv::TSprite>> built;
  for (int k = 0; k < poses; ++k)
    built.push_back(std::make_shared<const sprconv::TSprite>(
        sprconv::BuildSprite(FrameImage(size, k), Options(rle))));
  std::vector<std::shared_ptr<const sprconv::TSprite>> frames;
  for (int k = 0; k < kFrames; ++k) frames.push_back(built[static_cast<std::size_t>(k % poses)]);
  return frames;
}

void Build(benchmark::State& state, int size, bool rle) {
  std::vector<sprconv::TRgbaImage> images;
  for (int k = 0; k < kFrames; ++k) images.push_back(FrameImage(size, k));
  for (auto _ : state) {
    for (const sprconv::TRgbaImage& image : images) {
      sprconv::TSprite sprite = sprconv::BuildSprite(image, Options(rle));
      benchmark::DoNotOptimize(sprite.Pixels.data());
    }
  }
}

void Write(benchmark::State& state, int size, bool rle, int poses, bool share) {
  const auto frames = Frames(size, poses, rle);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    TCounting out;
    sprconv::TSpriteFileWriter writer(out, {true, true, "walk", {}, share});
    for (std::size_t k = 0; k < frames.size(); ++k)
      writer.Add({"walk_" + std::to_string(k), static_cast<std::int32_t>(k), frames[k]->Layout,
                  frames[k]->Pixels, frames[k]->Mask, frames[k]});
    writer.Finish();
    bytes = out.Bytes;
  }
  state.counters["file_KiB"] = static_cast<double>(bytes) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  for (const int size : {32, 64})
    for (const bool rle : {true, false}) {
      const std::string shape =
          std::to_string(size) + "x" + std::to_string(size) + (rle ? "-rle" : "-unpacked");
      benchmark::RegisterBenchmark(("build/" + shape).c_str(), Build, size, rle)
          ->Unit(benchmark::kMillisecond);
      for (const int poses : {kFrames, 3, 1})
        for (const bool share : {false, true}) {
          const std::string name =
              "write/" + shape + "/" +
              (poses == kFrames ? std::string("distinct") : std::to_string(poses) + "-poses") +
              (share ? "/share" : "/no-share");
          benchmark::RegisterBenchmark(name.c_str(), Write, size, rle, poses, share)
              ->Unit(benchmark::kMillisecond);
        }
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
