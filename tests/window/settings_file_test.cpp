// The window's settings file on its own: the INI text read and written as
// Qt's QSettings reads and writes it, never blocking on what is not a
// regular file, written whole or not at all, and a failure that says why.
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

#include <filesystem>

#include "files.h"
#include "settings_file.h"
#include "temp_dir.h"

using sprconv::TSettingsValues;

namespace {

// On POSIX systems path.string() hands over the path's bytes as they are, and fromStdString reads
// them as UTF-8. The same conversion serves for the paths passed in and for those looked for in
// error messages, so the two compare equal.
QString PathOf(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// Values that need quotes, escapes or neither.
TSettingsValues Awkward() {
  // Each entry strains a different rule: 4,8 read without quotes would be a list, the blank before
  // -1 would be trimmed, and the folder holds a semicolon, quotes and a backslash. Keys without a
  // slash belong to [General], those with window/ to [window].
  return {
      {"mode", "64"},
      {"ql", "4,8"},
      {"name", ""},
      {"origin-x", " -1"},
      {"transparent", "FF00FF"},
      {"folder", QString::fromUtf8("/home/ann/Ärger; \"art\" = \\ 01")},
      {"output-dir", QStringLiteral("tab\there")},
      // A byte that is no UTF-8, kept as the window keeps it, followed by a
      // hex digit.
      {"frames-from", QStringLiteral("bad") + QChar(char16_t(0xDCFF)) + QStringLiteral("f.json")},
      {"window/geometry", "AdnQywADAAAAAAAA"},
      {"window/split", "200,180"},
  };
}

}  // namespace

// QtTest runs the private slots in the order declared and calls a _data slot to fill the rows of
// the test it is named after. The tests share no fields: those that need files make their own
// temporary folder.
class TSettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  void RoundTrip();
  void QSettingsReadsWhatIsWritten();
  void WhatQSettingsWroteIsRead();
  void HandWritten_data();
  void HandWritten();
  void NotARegularFile_data();
  void NotARegularFile();
  void WriteFailsWithTheCause();
  void WrittenThroughALink();
};

// Equal values after the round trip show only that writer and parser agree with each other, so the
// text itself is checked as well.
void TSettingsFileTest::RoundTrip() {
  const TSettingsValues values = Awkward();
  QCOMPARE(sprconv::ParseSettings(sprconv::FormatSettings(values)), values);
  const QByteArray text = sprconv::FormatSettings(values);
  QVERIFY2(text.startsWith("[General]\n"), text.constData());
  // The key must follow its header directly, without the window/ prefix that the header replaces.
  QVERIFY2(text.contains("\n[window]\ngeometry=AdnQywADAAAAAAAA\n"), text.constData());
  QVERIFY2(text.contains("\nmode=64\n") && text.contains("\nql=\"4,8\"\n"), text.constData());
}

void TSettingsFileTest::QSettingsReadsWhatIsWritten() {
  const sctest::TTempDir dir;
  const std::filesystem::path file = dir / "a" / "b.conf";
  // Folder a does not exist yet, so the write has to create it before the file.
  sprconv::WriteSettingsFile(PathOf(file), Awkward());
  QSettings settings(PathOf(file), QSettings::IniFormat);
  QCOMPARE(settings.status(), QSettings::NoError);
  for (const auto& [key, value] : Awkward()) {
    const QVariant read = settings.value(key);
    // QSettings returns a value with unquoted commas as a QStringList, so an unquoted 200,180
    // would arrive as two items. Joined with a bare comma, it compares with the same string as a
    // quoted value does.
    const QString text = read.typeId() == QMetaType::QStringList
                             ? read.toStringList().join(QLatin1Char(','))
                             : read.toString();
    QCOMPARE(text, value);
  }
}

void TSettingsFileTest::WhatQSettingsWroteIsRead() {
  const sctest::TTempDir dir;
  const std::filesystem::path file = dir / "q.conf";
  {
    // The inner block ends the QSettings object's life before the file is read back.
    QSettings settings(PathOf(file), QSettings::IniFormat);
    // The key skipped here must also be erased from the expected values below, or the comparison
    // fails.
    for (const auto& [key, value] : Awkward())
      if (key != QLatin1String("frames-from")) settings.setValue(key, value);
    settings.sync();
  }
  const sprconv::TSettingsRead read = sprconv::ReadSettingsFile(PathOf(file));
  QCOMPARE(read.Fault, QString());
  TSettingsValues expected = Awkward();
  expected.erase(QStringLiteral("frames-from"));
  QCOMPARE(read.Values, expected);
}

void TSettingsFileTest::HandWritten_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");

  QTest::newRow("plain") << QByteArray("[General]\nmode=16\n") << "mode"
                         << "16";
  // Blanks around a list's items are dropped and the items joined with a bare comma, so "4, 8"
  // becomes "4,8".
  QTest::newRow("a list") << QByteArray("[General]\nql=4, 8\n") << "ql"
                          << "4,8";
  QTest::newRow("quoted") << QByteArray("[General]\nanimate=\"60,120\"\n") << "animate"
                          << "60,120";
  QTest::newRow("blanks around") << QByteArray("[General]\n  name =  ball  \n") << "name"
                                 << "ball";
  // An unquoted semicolon starts a comment, and the blank before it goes too. Inside quotes it
  // belongs to the value, as in the folder of Awkward().
  QTest::newRow("a comment after") << QByteArray("[General]\nmode=32 ; the default\n") << "mode"
                                   << "32";
  // The carriage return belongs to the line end; left in, the value would be "solid" with a stray
  // character.
  QTest::newRow("CRLF") << QByteArray("[General]\r\nmask=solid\r\n") << "mask"
                        << "solid";
  // Keys ahead of any header get no prefix, just like those under [General].
  QTest::newRow("no group") << QByteArray("format=asm\n") << "format"
                            << "asm";
  QTest::newRow("another group") << QByteArray("[window]\nsplit=1,2\n") << "window/split"
                                 << "1,2";
  // Without the C++ escapes the file's value is "a\"b\\c\x41": an escaped quote, an escaped
  // backslash and hex 41, which is A.
  QTest::newRow("escapes") << QByteArray("[General]\nname=\"a\\\"b\\\\c\\x41\"\n") << "name"
                           << "a\"b\\cA";
}

void TSettingsFileTest::HandWritten() {
  QFETCH(QByteArray, text);
  QFETCH(QString, key);
  QFETCH(QString, value);
  const TSettingsValues values = sprconv::ParseSettings(text);
  // This check comes first because at() throws for a key that is absent.
  QVERIFY2(values.contains(key), text.constData());
  QCOMPARE(values.at(key), value);
}

void TSettingsFileTest::NotARegularFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("fault");
  QTest::newRow("FIFO") << "fifo"
                        << "not a regular file (a FIFO)";
  QTest::newRow("folder") << "folder"
                          << "is a folder, not a file";
  QTest::newRow("link to a FIFO") << "link"
                                  << "not a regular file (a FIFO)";
  QTest::newRow("link to nothing") << "dangling"
                                   << "a link to nothing";
}

// Whatever stands in the settings file's place, reading it never waits.
void TSettingsFileTest::NotARegularFile() {
  QFETCH(QString, kind);
  QFETCH(QString, fault);
  const sctest::TTempDir dir;
  const std::filesystem::path file = dir / "s.conf";
  // Opening a FIFO for reading normally blocks until a writer opens it, and here none ever does,
  // so a plain open would hang the test.
  if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
  if (kind == QLatin1String("folder")) std::filesystem::create_directory(file);
  if (kind == QLatin1String("link")) {
    QCOMPARE(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "pipe", file);
  }
  if (kind == QLatin1String("dangling")) std::filesystem::create_symlink(dir / "none", file);
  const sprconv::TSettingsRead read = sprconv::ReadSettingsFile(PathOf(file));
  // A link to nothing counts as existing too: something stands at the path, although its target is
  // absent.
  QVERIFY(read.Exists);
  QVERIFY2(read.Fault.contains(fault), qPrintable(read.Fault));
  QVERIFY(read.Values.empty());

  // Nothing there at all is no fault.
  const sprconv::TSettingsRead none = sprconv::ReadSettingsFile(PathOf(dir / "none.conf"));
  QVERIFY(!none.Exists);
  QCOMPARE(none.Fault, QString());
}

void TSettingsFileTest::WriteFailsWithTheCause() {
  const sctest::TTempDir dir;
  // A file no one may write (root neither, by its mode) is not replaced.
  const std::filesystem::path file = dir / "ro.conf";
  sctest::WriteFile(file, {'x'});
  // Only the owner's read bit is left, mode 0400.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  try {
    sprconv::WriteSettingsFile(PathOf(file), {{"mode", "16"}});
    // QFAIL records the failure and returns from the test; it throws nothing that the catch below
    // could take for the expected error.
    QFAIL("a read-only file was written");
  } catch (const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    QVERIFY2(message.contains(PathOf(file)) && message.contains("Permission denied"), e.what());
  }
  // The old byte must survive: a refused write may not empty the file first.
  QCOMPARE(sctest::ReadFile(file), std::vector<std::uint8_t>{'x'});
  // A folder that cannot be made: a file stands in its way.
  sctest::WriteFile(dir / "plain", {'y'});
  try {
    sprconv::WriteSettingsFile(PathOf(dir / "plain" / "s.conf"), {{"mode", "16"}});
    QFAIL("a folder was made inside a file");
  } catch (const std::exception& e) {
    QVERIFY2(QString::fromUtf8(e.what()).contains(PathOf(dir / "plain")), e.what());
  }
}

void TSettingsFileTest::WrittenThroughALink() {
  const sctest::TTempDir dir;
  std::filesystem::create_directory(dir / "dotfiles");
  sctest::WriteFile(dir / "dotfiles" / "s.conf", {'x'});
  // The link's target is relative, so it is resolved from the link's own folder, not from the
  // working directory.
  std::filesystem::create_symlink("dotfiles/s.conf", dir / "s.conf");
  sprconv::WriteSettingsFile(PathOf(dir / "s.conf"), {{"mode", "16"}});
  // Renaming a new file onto the link's path would put a regular file in its place and leave the
  // one in dotfiles with its old content.
  QVERIFY(std::filesystem::is_symlink(dir / "s.conf"));
  QCOMPARE(sprconv::ReadSettingsFile(PathOf(dir / "dotfiles" / "s.conf")).Values.at("mode"),
           QStringLiteral("16"));
}

QTEST_MAIN(TSettingsFileTest)
#include "settings_file_test.moc"
