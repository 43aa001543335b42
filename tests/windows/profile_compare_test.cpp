// Our profile layer (what the Linux build reads and writes with) and the
// system's own profile functions, asked the same questions in one process on
// files of every shape that settings and page files come in. Under Wine the
// system's functions are Wine's, the nearest to the platform this machine
// has. Every difference fails, but for the few below that are kept on
// purpose, each with its reason.
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "profile.h"

namespace {

std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }
#define BYTES(literal) Bytes(literal, sizeof(literal) - 1)

std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (const char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}

struct Shape {
  const char* name;
  std::string bytes;
};

// One of each kind of line, line end, encoding and oddity the readers meet.
std::vector<Shape> Shapes() {
  const std::string lf = "[P1]\nTitle=Welcome\nL1=C,Hi\n[P2]\nTitle=Two\nNext=5\n[Brivant]\nDontShowIntro=1\n";
  std::string crlf;
  std::string cr;
  for (const char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  return {
      {"line ends LF", lf},
      {"line ends CR LF", crlf},
      {"line ends CR", cr},
      {"mixed line ends, the last line without one", "[P1]\r\nTitle=A\nL1=B\rL2=C\r\n\n[P2]\rTitle=D"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + crlf},
      {"UTF-16 LE byte order mark", Utf16(crlf, false)},
      {"UTF-16 BE byte order mark", Utf16(crlf, true)},
      {"Ctrl-Z at the end", crlf + "\x1a"},
      {"Ctrl-Z around values", "[P1]\r\nTitle=\x1aWel\x1a\r\nL1=a\x1a" "b\r\n\x1a[P2]\r\nTitle=x\r\n"},
      {"NUL in a value, a name and a header",
       BYTES("[P1]\nTitle=We\0lcome\nL\0" "1=x\nL1=ok\n[P2\0x]\nTitle=y\n")},
      {"blanks around names and values", "  [ P1 ]  \n  Title  =   Welcome   \n\tL1\t=\tx\t\n\vL2\f=\fy\v\n"},
      {"quotes",
       "[P1]\nTitle=\"Welcome\"\nL1='Hi'\nL2=\"mixed'\nL3=\" padded \"\nL4=\"\"\nL5=''\nL6=\"\nL7=\"a\"b\"\n"
       "L8= \"x\" \nL9='\"'\nL10=\"a\n"},
      {"letter case", "[p1]\ntItLe=x\nl1=y\n[BRIVANT]\ndontshowintro=2\n"},
      {"duplicate sections and keys",
       "[P1]\nTitle=first\nTitle=second\n[P2]\nL1=x\n[p1]\nTitle=third\nL1=later\n"},
      {"keys without =", "[P1]\nTitle\nTitle=later\nL1\n  L2  \nL3=z\n"},
      {"a 5000-byte value and a line over 64 KiB",
       "[P1]\nTitle=" + std::string(5000, 'a') + "\nL1=" + std::string(70000, 'b') + "\nL2=end\n"},
      {"values around the buffer sizes",
       "[Brivant]\nDontShowIntro=123456789012345\n[P1]\nTitle=1\nL1=12\nL2=123\nL3=123456789012\n"
       "L4=1234567890123\nL5=" + std::string(4095, 'c') + "\nL6=" + std::string(4096, 'd') + "\n"},
      {"comments", "[P1]\n;Title=no\nTitle=yes\n ;L1=x\n#L2=y\nL3=a;b\n"},
      {"lines before the first section", "Title=outside\nL1=out\n[P1]\nL2=in\n"},
      {"broken headers", "[P1\nTitle=x\n[P1]x\nTitle=y\n[P2]]\nTitle=z\n[ P 6 ]\nTitle=six\n"},
      {"empty values", "[P1]\nTitle=\nL1= \nL2=\t\n"},
      {"= in a value, blanks in a key", "[P1]\nL1=a=b\nL 2=x\nL2==\n"},
      {"bytes of the system code page", "[P1]\nTitle=Caf\xE9\nL1=\xA0x\xA0\n"},
      {"an empty file", ""},
      {"only blank lines", "\n\r\n  \n"},
  };
}

const char* const kSections[] = {"P1", "P2", "Brivant", "P 6", "P2]", "Missing"};
const char* const kKeys[] = {"Title", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8",
                             "L9", "L10", "Next", "DontShowIntro", "L 2", "Nope"};
const std::size_t kBuffers[] = {1, 2, 4, 13, 4096};

// A difference kept on purpose, and why: for the shapes whose name starts
// with `shape`, the keys named, and buffers below `belowBuffer`.
struct Kept {
  const char* shape;
  std::vector<std::string> keys;
  std::size_t belowBuffer;
  const char* reason;
};
const Kept kKept[] = {
    {"quotes", {"L7", "L8", "L9"}, 5,
     "a quoted value longer than the buffer: the system cuts it first and then drops the last character it "
     "kept as if it were the closing quote, so a real character goes; we drop the quotes, then cut"},
};

const char* KeptReason(const std::string& shape, const char* key, std::size_t size) {
  for (const Kept& k : kKept) {
    if (shape.starts_with(k.shape) && size < k.belowBuffer &&
        std::find(k.keys.begin(), k.keys.end(), key) != k.keys.end())
      return k.reason;
  }
  return nullptr;
}

std::string Theirs(const std::string& path, const char* section, const char* key, const char* def,
                   std::size_t size) {
  std::vector<char> buffer(size + 1, '\x7f');
  const DWORD n = ::GetPrivateProfileStringA(section, key, def, buffer.data(), static_cast<DWORD>(size),
                                             path.c_str());
  return std::string(buffer.data(), n);
}

// Our writer's change to the file, the same on every system (the Linux
// writer then puts the new file in place of the old one).
bool WriteOurs(const char* section, const char* key, const char* value, const std::string& path) {
  if (!brv::WritableProfileEntry(section, key, value)) return false;
  std::string old;
  struct stat info {};
  int error = 0;
  if (!brv::ReadWholeFile(path, old, &info, error) && error != ENOENT) return false;
  const std::string updated = brv::ProfileWithValue(old, section, key, value);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(updated.data(), static_cast<std::streamsize>(updated.size()));
  return static_cast<bool>(out.flush());
}

// Ours as the window reads a page: the file opened once for the section.
std::string Ours(const brv::ProfileFile& file, const char* section, const char* key, const char* def,
                 std::size_t size) {
  return file.getString(section, key, def, size);
}

class Folder {
 public:
  Folder() {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + "brvcompare-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(counter_++);
    ::CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A full path: a bare name would be the Windows folder's file.
  std::string file(const std::string& bytes) {
    const std::string name = path_ + "\\f" + std::to_string(files_.size()) + ".ini";
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files_.push_back(name);
    return name;
  }
  // A full path of a file that is not there (yet).
  std::string missing(int n = 0) const { return path_ + "\\missing" + std::to_string(n) + ".ini"; }

 private:
  static inline int counter_ = 0;
  std::string path_;
  std::vector<std::string> files_;
};

std::string Shown(const std::string& s) {
  if (s.size() > 40) return testing::PrintToString(s.substr(0, 20)) + "... (" + std::to_string(s.size()) + " bytes)";
  return testing::PrintToString(s);
}

// The questions asked of a file: every section and key above, or fewer.
struct Questions {
  std::vector<const char*> sections{std::begin(kSections), std::end(kSections)};
  std::vector<const char*> keys{std::begin(kKeys), std::end(kKeys)};
  std::vector<std::size_t> buffers{std::begin(kBuffers), std::end(kBuffers)};
};

// Every question on one file; each difference fails, but for the kept ones.
void CompareReads(const std::string& shape, const std::string& ours, const std::string& theirs,
                  std::set<std::string>& kept, const Questions& q = {}) {
  for (const char* section : q.sections) {
    const brv::ProfileFile file = brv::ProfileFile::FirstSection(ours, section);
    for (const char* key : q.keys) {
      for (const std::size_t size : q.buffers) {
        // The empty default only where a present empty value could be taken for it.
        for (const char* def : {"DEF", ""}) {
          if (*def == '\0' && size != 4096) continue;
          const std::string a = Ours(file, section, key, def, size);
          const std::string b = Theirs(theirs, section, key, def, size);
          if (a == b) continue;
          if (const char* reason = KeptReason(shape, key, size)) {
            kept.insert(std::string(key) + ": " + reason);
            continue;
          }
          ADD_FAILURE() << shape << ": [" << section << "] " << key << " default " << Shown(def) << " buffer "
                        << size << ": ours " << Shown(a) << ", the system's " << Shown(b);
        }
      }
    }
  }
}

TEST(ProfileCompare, ReadsAnswerAlike) {
  Folder folder;
  // Both readers find what is there, so that agreeing means something.
  const std::string plain = folder.file(Shapes().front().bytes);
  ASSERT_EQ(Theirs(plain, "P2", "Next", "DEF", 4096), "5");
  ASSERT_EQ(Ours(brv::ProfileFile::FirstSection(plain, "P2"), "P2", "Next", "DEF", 4096), "5");
  std::set<std::string> kept;
  for (const Shape& shape : Shapes()) {
    const std::string path = folder.file(shape.bytes);
    CompareReads(shape.name, path, path, kept);
  }
  const std::string missing = folder.missing();
  CompareReads("a missing file", missing, missing, kept);
  for (const std::string& k : kept) std::cout << "kept: " << k << "\n";
}

struct Write {
  const char* section;
  const char* key;
  const char* value;
};
const Write kWrites[] = {
    {"P1", "Title", "New"},      // an existing key
    {"p1", "title", "case"},     // the same, named in another case
    {"P1", "Added", "v"},        // a new key in an existing section
    {"Brivant", "DontShowIntro", "0"},
    {"Missing", "K", "v"},       // a new section
    {"P1", "L1", ""},            // an empty value
    {"P1", "L2", " padded "},    // blanks kept?
};

// Our writer on one copy, the system's on another; then both copies read by
// both readers. Differences in the bytes are allowed (the system rewrites
// the whole file its own way); differences in what is read are not.
TEST(ProfileCompare, WritesReadBackAlike) {
  Folder folder;
  std::set<std::string> kept;
  std::vector<Shape> shapes = Shapes();
  shapes.push_back({"no file yet", std::string()});
  int made = 0;
  for (const Shape& shape : shapes) {
    const bool create = std::string(shape.name) == "no file yet";
    for (const Write& w : kWrites) {
      const std::string ours = create ? folder.missing(made++) : folder.file(shape.bytes);
      const std::string theirs = create ? folder.missing(made++) : folder.file(shape.bytes);
      const bool wroteOurs = WriteOurs(w.section, w.key, w.value, ours);
      const bool wroteTheirs = ::WritePrivateProfileStringA(w.section, w.key, w.value, theirs.c_str()) != 0;
      const std::string label =
          std::string(shape.name) + ", after writing [" + w.section + "] " + w.key + "=" + Shown(w.value);
      EXPECT_EQ(wroteOurs, wroteTheirs) << label;
      // The key written and its neighbours, in its section and another.
      Questions q;
      q.sections = {w.section, "P1", "Brivant"};
      q.keys = {w.key, "Title", "L1", "L2", "DontShowIntro", "Nope"};
      q.buffers = {4096};  // the cuts are the reads' test
      CompareReads(label + " (ours read by us, theirs by the system)", ours, theirs, kept, q);
      CompareReads(label + " (ours read by the system, theirs by us)", theirs, ours, kept, q);
    }
  }
  for (const std::string& k : kept) std::cout << "kept: " << k << "\n";
}

}  // namespace
