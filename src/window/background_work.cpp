#include "background_work.h"

#include <QMetaObject>

#include <exception>
#include <utility>

namespace sprconv {

TBackgroundWork::TBackgroundWork(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);
}

TBackgroundWork::~TBackgroundWork() {
  Drop();
  pool_.waitForDone();
}

void TBackgroundWork::Run(TWork work) {
  const std::uint64_t number = ++newest_;
  busy_ = true;
  pool_.clear();  // work not begun is dropped at once
  pool_.start([this, number, work = std::move(work)] {
    if (newest_ != number) return;
    TDone done;
    try {
      done = work([this, number] { return newest_ != number; });
    } catch (...) {
      // Stopped, or a fault the work did not turn into a result.
    }
    QMetaObject::invokeMethod(
        this,
        [this, number, done = std::move(done)] {
          if (newest_ != number) return;
          busy_ = false;
          if (done) done();
        },
        Qt::QueuedConnection);
  });
}

void TBackgroundWork::Drop() {
  ++newest_;
  busy_ = false;
  pool_.clear();
}

}  // namespace sprconv
