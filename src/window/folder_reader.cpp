/*
 * Lists the names in a folder on a pool thread and hands them, filtered and sorted, to the thread
 * the reader lives in. Read numbers each request, ListFolderNames does the work, and a queued call
 * emits Listed if no newer Read or Drop has come since. Sorting works on the raw bytes of the
 * names, while the filter sees them converted by ListedName.
 */
#include "folder_reader.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

#include "io/system.h"
#include "text/natural_order.h"
#include "window_files.h"

namespace sprconv {
namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more = 0;
    // Narrowed below for four first bytes: E0 80 80 would be an overlong form, and ED A0 80 the
    // surrogate U+D800.
    unsigned low = 0x80, high = 0xBF;  // the range of the byte after the first
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Tested before the following bytes are read: E2 82 at the end leaves 2 bytes where 3 are
    // needed, and 2 <= 2 refuses it.
    if (end - p <= more) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int k = 2; k <= more; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += more + 1;
  }
  return true;
}

// The names of the entries in ListedBefore order, converted.
QStringList SortedNames(std::vector<TFolderEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
    return ListedBefore(a.Name, b.Name);
  });
  QStringList names;
  names.reserve(static_cast<qsizetype>(entries.size()));
  for (const TFolderEntry& entry : entries) names << ListedName(entry.Name);
  return names;
}

}  // namespace

// --- TNameFilter

TNameFilter::TNameFilter(const QString& mask) {
  for (QString pattern : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    pattern = pattern.trimmed();
    if (pattern.isEmpty()) continue;
    const QString rest = pattern.mid(1);
    const bool plainRest = !rest.contains(QLatin1Char('*')) && !rest.contains(QLatin1Char('?')) &&
                           !rest.contains(QLatin1Char('['));
    // Taken before the other kinds, since as a wildcard "*.*" would demand a dot. "*.png" becomes
    // the ending ".png", which needs no regular expression; "a?.png" does need one.
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
      all_ = true;
    } else if (pattern.startsWith(QLatin1Char('*')) && plainRest) {
      endings_ << rest;
    } else {
      others_.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                           QRegularExpression::CaseInsensitiveOption);
    }
  }
  // A mask that is blank or holds only separators lets every name through.
  if (endings_.isEmpty() && others_.empty()) all_ = true;
}

bool TNameFilter::Matches(const QString& name) const {
  if (all_) return true;
  for (const QString& ending : endings_)
    if (name.endsWith(ending, Qt::CaseInsensitive)) return true;
  for (const QRegularExpression& pattern : others_)
    if (pattern.match(name).hasMatch()) return true;
  return false;
}

// --- names

bool ListedBefore(std::string_view a, std::string_view b) {
  // Compared folded first; most names differ there already.
  const auto fold = [](std::string_view name, std::string& into) -> std::string_view {
    into.assign(name);
    for (char& c : into)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return into;
  };
  // Kept between calls so that a sort does not allocate for every comparison, and one pair per
  // thread, as readers sort on threads of their own. Two buffers are needed because both views are
  // in use at once.
  thread_local std::string foldedA, foldedB;
  const std::string_view x = fold(a, foldedA);
  const std::string_view y = fold(b, foldedB);
  if (x != y) return NaturalLess(x, y);
  // Names that differ only in the case of ASCII letters are ordered by their own bytes, so they do
  // not count as equal.
  return NaturalLess(a, b);
}

QString ListedName(std::string_view bytes) {
  if (IsWellFormedUtf8(bytes))
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return NameFromBytes(bytes);
}

TFolderListing ListFolderNames(const QString& folder, bool folders, bool files,
                               const QString& mask) {
  TFolderListing listing;
  listing.Folder = folder;
  const std::filesystem::path path = ToPath(folder);
  if (folders) listing.Folders = SortedNames(ListFolder(path, TEntryKind::Folder));
  if (files) {
    const TNameFilter filter(mask);
    std::vector<TFolderEntry> matching;
    for (TFolderEntry& entry : ListFolder(path, TEntryKind::File))
      if (filter.Matches(ListedName(entry.Name))) matching.push_back(std::move(entry));
    listing.Files = SortedNames(std::move(matching));
  }
  return listing;
}

// --- TFolderReader

TFolderReader::TFolderReader(QObject* parent) : QObject(parent) {
  static const int registered = qRegisterMetaType<TFolderListing>();
  (void)registered;
  // With one thread the listings of a reader run one after another.
  pool_.setMaxThreadCount(1);
}

TFolderReader::~TFolderReader() {
  // A listing that has not begun is dropped, and one in progress is waited for, because it still
  // uses this object.
  Drop();
  pool_.waitForDone();
}

void TFolderReader::Read(const QString& folder, bool folders, bool files, const QString& mask) {
  const std::uint64_t number = ++newest_;
  busy_ = true;
  pool_.clear();  // a listing not begun is not needed any more
  pool_.start([this, number, folder, folders, files, mask] {
    // Checked here to spare the work and again on delivery, as a newer request can come while the
    // folder is read. If request 2 follows during listing 1, listing 1 is ignored and busy_ stays
    // set until listing 2 arrives.
    if (newest_ != number) return;
    TFolderListing listing = ListFolderNames(folder, folders, files, mask);
    listing.Number = number;
    QMetaObject::invokeMethod(
        this,
        [this, listing = std::move(listing)] {
          if (newest_ != listing.Number) return;
          busy_ = false;
          emit Listed(listing);
        },
        Qt::QueuedConnection);
  });
}

void TFolderReader::Drop() {
  // A listing in progress is not interrupted; its number is out of date now, so its result is
  // ignored.
  ++newest_;
  busy_ = false;
  pool_.clear();
}

}  // namespace sprconv
