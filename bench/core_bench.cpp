// Showing the last page of a page file, against one streamed pass over it.
//
// The page file is made here (any size); the page shown is its last section,
// so the reading has to pass everything before it. The window is a stand-in
// with a fixed-width font and pictures of a fixed size, so only the page
// logic and the file reading are timed.
//
// Flags of our own (taken out before the benchmark library sees the rest):
//   --brv_dir=DIR     where the page files are kept (made when missing)
//   --brv_sizes=A,B   page file sizes in bytes (default 4 KB, 1 MB, 64 MB)
//   --brv_smoke       one iteration of each, for the build's test run

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchflags.h"
#include "fd.h"
#include "form.h"
#include "modelwindow.h"
#include "pagefile.h"
#include "profile.h"

namespace {

class BenchWindow final : public brv::ModelWindow {
 public:
  std::optional<brv::FoundPicture> FileExists(const std::string& path) const override {
    return brv::FoundPicture{path, false, std::nullopt};
  }
  brv::PictureSize ReadPicture(int, const brv::FoundPicture&) override { return {32, 32}; }
  // DoNotOptimize takes a value the benchmark may change: a copy of it.
  void Present(const brv::PageView& view) override {
    int height = view.WindowHeight;
    benchmark::DoNotOptimize(height);
  }
};

std::string g_dir;
std::vector<std::int64_t> g_sizes = {4 << 10, 1 << 20, 64 << 20};
bool g_smoke = false;

// One page section with everything a page can hold.
std::string Section(int n) {
  std::ostringstream s;
  s << "[P" << n << "]\r\n"
    << "Title=Page " << n << " of the guided tour\r\n"
    << "Next=" << n + 1 << "\r\nBack=" << n - 1 << "\r\n";
  for (int i = 1; i <= brv::kPageItems; ++i) {
    s << "L" << i << "=@" << (i % 3 == 0 ? n - 1 : 0) << ",C,Line " << i
      << " tells the reader something about this part of the program\r\n";
    s << "B" << i << "=" << (i % 2 ? "L," : "R,") << "art\\picture" << i << ".bmp\r\n";
  }
  return s.str();
}

struct PageFile {
  std::string path;
  int lastPage = 0;
  std::int64_t size = 0;
};

// Sections until the file reaches `size` bytes; the last one is the page shown.
PageFile MakePageFile(std::int64_t size) {
  PageFile f;
  f.path = g_dir + "/pages-" + std::to_string(size) + ".ini";
  const std::string one = Section(1);
  const auto each = static_cast<std::int64_t>(one.size());
  const int count = static_cast<int>(std::max<std::int64_t>(1, (size + each - 1) / each));
  f.lastPage = count;
  std::error_code ec;
  if (!std::filesystem::exists(f.path, ec)) {
    const std::string tmp = f.path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary);
      out << "; generated for the benchmarks\r\n";
      for (int n = 1; n <= count; ++n) out << Section(n);
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    std::filesystem::rename(tmp, f.path);
  }
  f.size = static_cast<std::int64_t>(std::filesystem::file_size(f.path));
  return f;
}

// Bytes this process has read so far, by any read call.
std::int64_t ReadBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  throw std::runtime_error("no rchar in /proc/self/io");
}

// What reading /proc/self/io itself adds to the count.
std::int64_t ReadBytesOverhead() {
  const std::int64_t a = ReadBytes();
  const std::int64_t b = ReadBytes();
  return b - a;
}

void CountReads(benchmark::State& state, const PageFile& f, std::int64_t before, std::int64_t overhead) {
  const std::int64_t read = ReadBytes() - before - overhead;
  state.counters["file_reads"] =
      static_cast<double>(read) / static_cast<double>(f.size) / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(f.size);
}

void BM_ShowLastPage(benchmark::State& state) {
  const PageFile f = MakePageFile(state.range(0));
  BenchWindow window;
  brv::IntroForm form(window);
  form.FormCreate({{"1", f.path}, g_dir, g_dir + "/no-settings.ini"});
  const std::int64_t overhead = ReadBytesOverhead();
  const std::int64_t before = ReadBytes();
  for (auto _ : state) {
    form.ShowPage(f.lastPage);
    int left = form.view().Lines[9].Left;
    benchmark::DoNotOptimize(left);
  }
  CountReads(state, f, before, overhead);
  if (form.view().TitleText != "Page " + std::to_string(f.lastPage) + " of the guided tour") {
    state.SkipWithError("the last page was not shown");
  }
}

// ReadPage alone, to tell the reading from the layout in the figures.
void BM_ReadLastPage(benchmark::State& state) {
  const PageFile f = MakePageFile(state.range(0));
  const std::int64_t overhead = ReadBytesOverhead();
  const std::int64_t before = ReadBytes();
  for (auto _ : state) {
    const brv::PageEntry page = brv::ReadPage(f.path, f.lastPage);
    const char* text = page.Lines[9].Text.data();
    benchmark::DoNotOptimize(text);
  }
  CountReads(state, f, before, overhead);
}

// The floor: one streamed pass that reads every byte and looks at each once,
// as fast as that goes here: pieces of the reader's size read into one
// buffer, each searched whole by the C library's block search for a byte no
// page file of ours holds. (A buffer of the file's size, taken fresh each
// time, took 33 ms of 64 MB for its page faults where this takes 7.)
void BM_StreamFileOnce(benchmark::State& state) {
  const PageFile f = MakePageFile(state.range(0));
  const std::int64_t overhead = ReadBytesOverhead();
  const std::int64_t before = ReadBytes();
  std::vector<char> piece(brv::ProfileFile::kPieceSize);
  for (auto _ : state) {
    const brv::Fd fd(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC));
    std::size_t seen = 0;
    for (;;) {
      const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
      if (n <= 0) break;
      seen += std::memchr(piece.data(), '\x01', static_cast<std::size_t>(n)) == nullptr ? 1 : 0;
    }
    benchmark::DoNotOptimize(seen);
  }
  CountReads(state, f, before, overhead);
}

void Register() {
  for (auto* b : {benchmark::RegisterBenchmark("ShowLastPage", BM_ShowLastPage),
                  benchmark::RegisterBenchmark("ReadLastPage", BM_ReadLastPage),
                  benchmark::RegisterBenchmark("StreamFileOnce", BM_StreamFileOnce)}) {
    for (const std::int64_t size : g_sizes) b->Arg(size);
    b->Unit(benchmark::kMicrosecond);
    if (g_smoke) b->Iterations(1);
  }
}

std::vector<std::int64_t> ParseSizes(const std::string& list) {
  std::vector<std::int64_t> out;
  std::stringstream s(list);
  std::string item;
  while (std::getline(s, item, ',')) out.push_back(std::stoll(item));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  brvbench::Flags flags;
  const auto sizes = [](const std::string& arg) {
    if (arg.rfind("--brv_sizes=", 0) != 0) return false;
    g_sizes = ParseSizes(arg.substr(12));
    return true;
  };
  if (!brvbench::TakeFlags(argc, argv, "[--brv_sizes=A,B] [--brv_smoke] ", flags, sizes)) return 2;
  g_dir = flags.dir;
  g_smoke = flags.smoke;
  int n = static_cast<int>(flags.rest.size());
  benchmark::Initialize(&n, flags.rest.data());
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
