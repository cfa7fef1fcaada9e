// Linked into the window's tests in a ThreadSanitizer build (SC_TSAN): tells
// the sanitizer of the ordering that Qt promises between threads, which it
// cannot see because Qt's own libraries are not instrumented (their mutexes
// are futexes and their atomics plain instructions to it):
//   - what a thread does before QThreadPool::start(function) happens before
//     the function runs on a pooled thread;
//   - what a pooled function does happens before waitForDone() (or the
//     pool's destructor) returns;
//   - what a thread does before it emits a signal or queues a call
//     (QMetaObject::activate, QMetaObject::invokeMethod) happens before a
//     queued call delivered after it runs on the receiver's thread.
// Each promise is given to the sanitizer where Qt keeps it, with the
// linker's --wrap (tests/window/CMakeLists.txt names the symbols), so every
// access of our code is still checked: a race in the window's code, or
// between the code and a test, is reported as before. Code that hands work
// between threads through another Qt function (QThreadPool::tryStart,
// QtConcurrent, QThread) gets reports for Qt's own ordering until that
// function is wrapped here too.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <utility>

extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
}

namespace {

// The one address that queued calls are ordered through: a call released
// here by any thread is acquired before any queued call is delivered. It
// orders a little more than Qt promises (a delivery also follows calls
// queued for other receivers); it never orders less.
char queuedCalls;

// A pooled function that acquires the ordering of its start before it reads
// anything of itself, and releases what it did to its pool once it is gone.
class TOrderedRunnable final : public QRunnable {
 public:
  TOrderedRunnable(std::function<void()> function, QThreadPool* pool)
      : function_(std::move(function)), pool_(pool) {
    setAutoDelete(true);
  }
  ~TOrderedRunnable() override {
    QThreadPool* pool = pool_;
    function_ = nullptr;
    __tsan_release(pool);
  }
  void run() override {
    __tsan_acquire(this);
    function_();
  }

 private:
  std::function<void()> function_;
  QThreadPool* pool_;
};

// Acquires the ordering of the queued calls before one is delivered on the
// main thread.
class TQueuedCallOrder final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) __tsan_acquire(&queuedCalls);
    return QObject::eventFilter(watched, event);
  }
};

void InstallQueuedCallOrder() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new TQueuedCallOrder(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallQueuedCallOrder)

// The wrapped functions, by their mangled names; the parameters as the
// Itanium C++ ABI passes them (this first, a class by value by address).
extern "C" {

// void QThreadPool::start(std::function<void()>, int)
void __wrap__ZN11QThreadPool5startESt8functionIFvvEEi(QThreadPool* pool,
                                                      std::function<void()>* function,
                                                      int priority) {
  auto* runnable = new TOrderedRunnable(std::move(*function), pool);
  __tsan_release(runnable);
  pool->start(runnable, priority);
}

bool __real__ZN11QThreadPool11waitForDoneEi(QThreadPool* pool, int msecs);
// bool QThreadPool::waitForDone(int)
bool __wrap__ZN11QThreadPool11waitForDoneEi(QThreadPool* pool, int msecs) {
  const bool done = __real__ZN11QThreadPool11waitForDoneEi(pool, msecs);
  __tsan_acquire(pool);
  return done;
}

void __real__ZN11QThreadPoolD1Ev(QThreadPool* pool);
// QThreadPool::~QThreadPool(), which waits for its functions
void __wrap__ZN11QThreadPoolD1Ev(QThreadPool* pool) {
  __real__ZN11QThreadPoolD1Ev(pool);
  __tsan_acquire(pool);
}

void __real__ZN11QMetaObject8activateEP7QObjectPKS_iPPv(QObject* sender, const QMetaObject* meta,
                                                        int localSignalIndex, void** argv);
// void QMetaObject::activate(QObject*, const QMetaObject*, int, void**): a
// signal emitted
void __wrap__ZN11QMetaObject8activateEP7QObjectPKS_iPPv(QObject* sender, const QMetaObject* meta,
                                                        int localSignalIndex, void** argv) {
  __tsan_release(&queuedCalls);
  __real__ZN11QMetaObject8activateEP7QObjectPKS_iPPv(sender, meta, localSignalIndex, argv);
}

bool __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret);
// bool QMetaObject::invokeMethodImpl(QObject*, QSlotObjectBase*,
// Qt::ConnectionType, void*): invokeMethod with a function
bool __wrap__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret) {
  __tsan_release(&queuedCalls);
  return __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
      object, slot, type, ret);
}

}  // extern "C"

// Qt's libraries are not instrumented: what their own code does to memory
// (through the C library: memcpy, free, pthread_mutex_destroy …) is not
// checked, while their locks and waits still order the threads.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
