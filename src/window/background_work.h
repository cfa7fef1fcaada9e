// Work of one kind on a thread of its own, the newest asked for winning: a
// new request stops the one before at its next check, and only the newest
// one's result reaches the window.
#pragma once

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>

#include "io/stop.h"

namespace sprconv {

class TBackgroundWork : public QObject {
  Q_OBJECT

 public:
  // What the work hands back: run on this object's thread once it is done.
  using TDone = std::function<void()>;
  using TWork = std::function<TDone(const TStopCheck& stopped)>;

  explicit TBackgroundWork(QObject* parent = nullptr);
  // Drops the work and waits for what is in hand.
  ~TBackgroundWork() override;

  // Runs work on the thread; stopped turns true once a newer Run or Drop
  // comes. What it returns runs here afterwards, unless that happened. An
  // exception that escapes work (TStopped among them) ends it quietly.
  void Run(TWork work);
  // Drops the work asked for: nothing comes of it.
  void Drop();
  // Whether work asked for has not finished yet.
  bool Busy() const { return busy_; }
  // Waits until the work in hand has finished on its thread (what it hands
  // back still comes through the event loop).
  void WaitForThread() { pool_.waitForDone(); }

 private:
  QThreadPool pool_;
  std::atomic<std::uint64_t> newest_{0};
  bool busy_ = false;
};

}  // namespace sprconv
