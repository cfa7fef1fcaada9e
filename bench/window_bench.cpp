// The window's answers to its user, in one process on Qt's offscreen platform:
//   sc_bench_window [--quick] DATA_FOLDER WORK_FOLDER [REPS]
// 1. The preview: time from choosing a file in the file list to the finished
//    picture (fitted, and held for zooming), for the 4096 x 4096 photo and the 4096 x 4096 16-bit
//    image that make_inputs wrote into DATA_FOLDER, against decoding the same file alone
//    (decode_floor), and the same for "Show sprite" with the window's options (mode 32, alpha mask)
//    and with a drop shadow besides; all are measured by turns, REPS times each, fastest against
//    fastest.
// 2. Batches: a folder of 1000 sprites and a folder of 20,000 files (links
//    to the sprites of DATA_FOLDER, every tenth file a fake PNG that fails),
//    made in WORK_FOLDER: reading the folder into the file list, converting
//    all of it, and the report of the failures. --quick: 20 and 400 files.
// Throughout, a timer asks the event loop for a turn every millisecond; the
// longest wait between two turns is how long the window would have held back
// a click or a key.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "decode_floor.h"
#include "main_form.h"

namespace {

namespace fs = std::filesystem;

// Runs the event loop until done() holds, with a turn asked for every
// millisecond. Returns the elapsed time and the longest gap between turns,
// in milliseconds.
struct TLoopTimes {
  double Elapsed = 0;
  double LongestGap = 0;
};

TLoopTimes RunUntil(const std::function<bool()>& done, const std::function<void()>& start) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QElapsedTimer clock;
  TLoopTimes times;
  qint64 last = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    times.LongestGap = std::max(times.LongestGap, static_cast<double>(now - last) / 1e6);
    last = now;
    if (done()) loop.quit();
  });
  clock.start();
  start();
  // What start() itself held the loop for counts as a gap too.
  last = 0;
  times.LongestGap = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  tick.start();
  loop.exec();
  times.Elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  return times;
}

double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool Choose(sprconv::TForm1& form, const QString& name) {
  const auto found = form.Files.findItems(name, Qt::MatchExactly);
  if (found.isEmpty()) throw std::runtime_error(name.toStdString() + " is not in the file list");
  form.Files.setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
  return true;
}

double Min(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Max(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void Preview(sprconv::TForm1& form, const fs::path& data, const char* image, int reps) {
  const fs::path file = data / (std::string(image) + ".png");
  const QString name = QString::fromStdString(file.filename().string());
  // The views timed: the image, the sprite of the window's options (mode 32,
  // alpha mask) and the same with a drop shadow.
  enum { kImage, kSprite, kShadow, kViews };
  const char* const names[kViews] = {"preview", "sprite view", "shadow view"};
  std::vector<double> decode, times[kViews], gaps;
  auto previewOnce = [&](int view) {
    form.ShadowCheck.setChecked(view == kShadow);
    (view == kImage ? form.ShowImageItem : form.ShowSpriteItem).setChecked(true);
    // Another, small file first, so that each run starts from scratch.
    Choose(form, QStringLiteral("photo-quarter.png"));
    RunUntil([&] { return !form.PreviewBusy(); }, [] {});
    const TLoopTimes t = RunUntil([&] { return !form.PreviewBusy(); }, [&] { Choose(form, name); });
    gaps.push_back(t.LongestGap);
    times[view].push_back(t.Elapsed / 1e3);
  };
  previewOnce(kImage);  // unmeasured: fills the file cache
  times[kImage].clear();
  gaps.clear();
  // By turns, so that each view meets the machine as the decoding does.
  for (int r = 0; r < reps; ++r) {
    decode.push_back(Seconds([&] { scbench::DecodeFile(file); }));
    for (int view = 0; view < kViews; ++view) previewOnce(view);
  }
  form.ShadowCheck.setChecked(false);
  form.ShowImageItem.setChecked(true);
  const double floor = Min(decode);
  std::printf("%-24s %9.1f %9.1f %7.2f\n", (std::string(image) + " decode").c_str(), floor * 1e3,
              Median(decode) * 1e3, 1.0);
  for (int view = 0; view < kViews; ++view)
    std::printf("%-24s %9.1f %9.1f %7.2f\n", (std::string(image) + " " + names[view]).c_str(),
                Min(times[view]) * 1e3, Median(times[view]) * 1e3, Min(times[view]) / floor);
  std::printf("%-24s longest wait of the event loop %.1f ms\n", "", Max(gaps));
}

// Links (or copies) the sprites into folder, count files, every tenth one a
// fake PNG instead.
void MakeFolder(const fs::path& sprites, const fs::path& folder, int count, bool fakes) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(sprites))
    if (entry.path().extension() == ".png") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) throw std::runtime_error("no sprites in " + sprites.string());
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "icon-%05d.png", i);
    const fs::path target = folder / name;
    if (fakes && i % 10 == 9) {
      std::FILE* f = std::fopen(target.c_str(), "wb");
      if (f == nullptr) throw std::runtime_error("cannot write " + target.string());
      std::fputs("not a png", f);
      std::fclose(f);
      continue;
    }
    std::error_code ec;
    fs::create_hard_link(sources[static_cast<std::size_t>(i) % sources.size()], target, ec);
    if (ec) fs::copy_file(sources[static_cast<std::size_t>(i) % sources.size()], target);
  }
}

void Batch(sprconv::TForm1& form, const fs::path& folder, const char* label) {
  // Until the list is filled: it is read off the event thread.
  TLoopTimes read;
  read = RunUntil([&] { return !form.Files.Loading(); },
                  [&] { form.Dirs.SetDirectory(QString::fromStdString(folder.string())); });
  const TLoopTimes select = RunUntil([] { return true; }, [&] { form.Files.selectAll(); });
  RunUntil([&] { return !form.PreviewBusy(); }, [] {});
  const int files = form.Files.count();
  const TLoopTimes convert =
      RunUntil([&] { return !form.BatchRunning(); }, [&] { form.ConvertButton.click(); });
  int reported = 0;
  if (sprconv::TResultPanel* panel = form.ResultPanel()) {
    reported = panel->ProblemsList.count() > 0;
    panel->close();
  }
  std::printf(
      "%-24s %6d files: read %7.1f ms, select all %6.1f ms, convert %8.1f ms "
      "(%6.0f files/s)%s\n",
      label, files, read.Elapsed, select.Elapsed, convert.Elapsed, files / (convert.Elapsed / 1e3),
      reported ? ", failures reported" : "");
  std::printf(
      "%-24s longest wait of the event loop: reading %.1f ms, selecting %.1f ms, "
      "converting %.1f ms\n",
      "", read.LongestGap, select.LongestGap, convert.LongestGap);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool quick = !args.empty() && args.front() == "--quick";
  if (quick) args.erase(args.begin());
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s [--quick] DATA_FOLDER WORK_FOLDER [REPS]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window's settings go into the work folder, not the user's.
  qputenv("XDG_CONFIG_HOME",
          QFile::encodeName(QString::fromStdString((fs::absolute(args[1]) / "config").string())));
  QApplication application(argc, argv);
  const fs::path data = fs::absolute(args[0]);
  const fs::path work = fs::absolute(args[1]);
  const int reps = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 5;
  const int few = quick ? 20 : 1000;
  const int many = quick ? 400 : 20000;
  try {
    sprconv::TForm1 form;
    form.show();
    RunUntil([&] { return !form.Files.Loading(); },
             [&] { form.Dirs.SetDirectory(QString::fromStdString(data.string())); });

    std::printf("Preview: time from choosing the file to the finished picture (ms)\n");
    std::printf("%-24s %9s %9s %7s\n", "run", "fastest", "median", "x decode");
    for (const char* image : {"photo", "rgb16"}) Preview(form, data, image, reps);

    std::printf("\nBatches: all files of a folder selected and converted\n");
    const fs::path small = work / "sprites";
    MakeFolder(data / "sprites", small, few, false);
    Batch(form, small, (std::to_string(few) + " sprites").c_str());
    const fs::path large = work / "many";
    MakeFolder(data / "sprites", large, many, true);
    Batch(form, large, (std::to_string(many) + ", every 10th fake").c_str());
    form.Dirs.SetDirectory(QString::fromStdString(data.string()));
    fs::remove_all(small);
    fs::remove_all(large);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
