// Folders listed off the window's thread: the window shows at once, and its
// lists fill in when the listing is ready, however many files the folder
// holds.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sprconv {

// File name patterns separated by ";", matched without regard to letter
// case; "*" and "*.*" match every name, as does a mask without any pattern.
// A pattern "*" followed by plain text is a test of the name's end; others
// become regular expressions.
class TNameFilter {
 public:
  explicit TNameFilter(const QString& mask);
  bool Matches(const QString& name) const;

 private:
  bool all_ = false;
  QStringList endings_;
  std::vector<QRegularExpression> others_;
};

// Whether a comes before b in the lists: natural order (frame2 before
// frame10) without regard to the letter case of ASCII letters, ties broken
// by natural order with it.
bool ListedBefore(std::string_view a, std::string_view b);

// A name as the system's bytes, for the controls, converted once: as
// NameFromBytes converts it, quickly when it is well-formed UTF-8.
QString ListedName(std::string_view bytes);

// What a folder holds, as its lists show it.
struct TFolderListing {
  QString Folder;
  std::uint64_t Number = 0;  // of the request it answers
  QStringList Folders;       // its visible subfolders (links to folders too)
  QStringList Files;         // its visible regular files that match the mask
};

// Lists the visible entries of folder (names not beginning with "."), links
// followed: its folders when folders is set, and its regular files whose
// names match mask when files is set; each list in ListedBefore order.
TFolderListing ListFolderNames(const QString& folder, bool folders, bool files,
                               const QString& mask);

// Lists folders on a thread of its own. The newest request wins: the
// answer to an older one is dropped.
class TFolderReader : public QObject {
  Q_OBJECT

 public:
  explicit TFolderReader(QObject* parent = nullptr);
  // Waits for the listing in hand.
  ~TFolderReader() override;

  // Asks for a listing (ListFolderNames); Listed comes with it.
  void Read(const QString& folder, bool folders, bool files, const QString& mask);
  // Drops what was asked for.
  void Drop();
  // Whether a listing asked for has not come yet.
  bool Busy() const { return busy_; }

 signals:
  // On the reader's thread.
  void Listed(const sprconv::TFolderListing& listing);

 private:
  QThreadPool pool_;
  std::atomic<std::uint64_t> newest_{0};
  bool busy_ = false;
};

}  // namespace sprconv

Q_DECLARE_METATYPE(sprconv::TFolderListing)
