// How long the window takes to appear with a large folder remembered,
// against a bare Qt window, as whole processes:
//   sc_bench_window_start [--files N] WORK_FOLDER [REPS]
// makes a folder of N files (100,000 unless given; empty *.png files) in
// WORK_FOLDER and a settings file that remembers it, then starts by turns,
// REPS times each, a process that shows a bare QMainWindow and one that shows
// the real window, each ending as soon as its window has been painted, and
// prints for both the time to the first paint from the process's start (as
// a user waits for it) and from its main(), medians and fastest, and their
// ratios; for the real window also when its file list has filled in.
//   sc_bench_window_start --child bare|window
// is one such process (it prints its figures on standard output). Built with
// SC_BENCH_LIST_READ_AT_START against a window that reads its list before it
// shows (as before the list was read off the window's thread), it gives the
// figures of that window.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "main_form.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Milliseconds of the monotonic clock (the same in every process).
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// When the parent started this process (SC_BENCH_SPAWNED), else now.
double SpawnedMs() {
  const char* spawned = std::getenv("SC_BENCH_SPAWNED");
  return spawned != nullptr ? std::atof(spawned) : NowMs();
}

// Ends the event loop at the first paint of the watched widget.
class TFirstPaint final : public QObject {
 public:
  explicit TFirstPaint(const QElapsedTimer& clock) : clock_(clock) {}
  double Shown = -1;      // from main()
  double FromSpawn = -1;  // from the process's start

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && Shown < 0) {
      Shown = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
      FromSpawn = NowMs() - SpawnedMs();
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& clock_;
};

int Child(int argc, char** argv, bool window) {
  QElapsedTimer clock;
  clock.start();
  QApplication application(argc, argv);
  TFirstPaint paint(clock);
  double filled = -1;
  if (window) {
    sprconv::TForm1 form;
    form.Img.installEventFilter(&paint);
    form.show();
    application.exec();
#ifndef SC_BENCH_LIST_READ_AT_START
    // How long the list then takes to fill in (the window answering meanwhile).
    while (form.Files.Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
#endif
    filled = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("%.3f %.3f %.3f %d\n", paint.FromSpawn, paint.Shown, filled, form.Files.count());
    return 0;
  }
  QMainWindow bare;
  QLabel label(QStringLiteral("A bare window"), &bare);
  bare.setCentralWidget(&label);
  label.installEventFilter(&paint);
  bare.resize(487, 400);
  bare.show();
  application.exec();
  std::printf("%.3f %.3f %.3f %d\n", paint.FromSpawn, paint.Shown, paint.Shown, 0);
  return 0;
}

struct TRun {
  double FromSpawn = 0;  // ms from starting the process to its first paint
  double Shown = 0;      // ms from its main() to the first paint
  double Filled = 0;     // ms from its main() to a full file list
  int Files = 0;
};

TRun RunChild(const char* self, const char* kind) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* args[] = {self, "--child", kind, nullptr};
  ::setenv("SC_BENCH_SPAWNED", std::to_string(NowMs()).c_str(), 1);
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(args), environ) != 0)
    throw std::runtime_error("cannot start the child");
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  TRun run;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %lf %lf %d", &run.FromSpawn, &run.Shown, &run.Filled,
                  &run.Files) != 4)
    throw std::runtime_error(std::string("the child failed: ") + text);
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Min(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
    return Child(argc, argv, std::strcmp(argv[2], "window") == 0);
  int files = 100000;
  int arg = 1;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--files") == 0) {
    files = std::atoi(argv[arg + 1]);
    arg += 2;
  }
  if (argc - arg < 1) {
    std::fprintf(stderr, "usage: sc_bench_window_start [--files N] WORK_FOLDER [REPS]\n");
    return 2;
  }
  const fs::path work = fs::absolute(argv[arg]);
  const int reps = argc - arg >= 2 ? std::max(1, std::atoi(argv[arg + 1])) : 5;
  const fs::path folder = work / "window-start-folder";
  const fs::path config = work / "window-start-config";
  // The folder is made once and kept for later runs of the same size.
  std::error_code ec;
  const auto have =
      static_cast<int>(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
  if (ec || have != files) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "sprite-%06d.png", i);
      if (std::FILE* f = std::fopen((folder / name).c_str(), "wb")) std::fclose(f);
    }
  }
  fs::remove_all(config);
  fs::create_directories(config / "sprite-converter");
  if (std::FILE* f =
          std::fopen((config / "sprite-converter" / "sprite-converter.conf").c_str(), "w")) {
    std::fprintf(f, "[General]\nfolder=%s\n", folder.c_str());
    std::fclose(f);
  }
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  std::vector<double> bareSpawn, bareShown, spawn, shown, filled;
  int listed = 0;
  RunChild(self, "bare");  // unmeasured: the libraries into the page cache
  RunChild(self, "window");
  for (int r = 0; r < reps; ++r) {
    const TRun bare = RunChild(self, "bare");
    bareSpawn.push_back(bare.FromSpawn);
    bareShown.push_back(bare.Shown);
    const TRun run = RunChild(self, "window");
    spawn.push_back(run.FromSpawn);
    shown.push_back(run.Shown);
    filled.push_back(run.Filled);
    listed = run.Files;
  }
  std::printf("window start, %d files remembered, %s platform, %d runs each by turns\n", files,
              std::getenv("QT_QPA_PLATFORM"), reps);
  std::printf("%-48s %9s %9s\n", "(ms to the window's first paint)", "median", "fastest");
  std::printf("%-48s %9.1f %9.1f\n", "bare Qt window, from the process's start", Median(bareSpawn),
              Min(bareSpawn));
  std::printf("%-48s %9.1f %9.1f\n", "sprite-converter, from the process's start", Median(spawn),
              Min(spawn));
  std::printf("%-48s %9.1f %9.1f\n", "bare Qt window, from main()", Median(bareShown),
              Min(bareShown));
  std::printf("%-48s %9.1f %9.1f\n", "sprite-converter, from main()", Median(shown), Min(shown));
  std::printf("%-48s %9.1f %9.1f\n", "sprite-converter, from main() to its list filled",
              Median(filled), Min(filled));
  std::printf(
      "shown / bare, medians: %.2f x from the process's start, %.2f x from main(); %d files "
      "listed\n",
      Median(spawn) / Median(bareSpawn), Median(shown) / Median(bareShown), listed);
  return 0;
}
