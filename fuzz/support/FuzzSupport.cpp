// FuzzSupport.cpp - the scratch folder, exact buffers, failures and the seed writer.
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Runs as an exit handler, so errors go into ec: an exception leaving the handler would end the
// process through std::terminate.
void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchFile::Folder(), ec);
}

}  // namespace

// Does not return. abort raises SIGABRT, which libFuzzer reports as a crash, keeping the input;
// exit handlers do not run, so the scratch folder stays on disk.
void FuzzFail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: reader broke its promise: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

const std::string& ScratchFile::Folder() {
  // Never destroyed: the folder is removed at exit, after the static objects are gone.
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so it needs a writable string ending in them. An empty
    // TMPDIR counts as unset.
    auto* pattern = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/suite-fuzz-XXXXXX");
    if (!mkdtemp(pattern->data())) FuzzFail(__FILE__, __LINE__, "mkdtemp");
    // A static ScratchFile calls Folder() before its own construction ends, so its destructor is
    // registered later and runs before this handler.
    std::atexit(RemoveFolder);
    return pattern;
  }();
  return *folder;
}

ScratchFile::ScratchFile(const std::string& name) : path_(Folder() + "/" + name) {}

ScratchFile::~ScratchFile() { unlink(path_.c_str()); }

void ScratchFile::Write(const void* data, size_t size) const {
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f) FuzzFail(__FILE__, __LINE__, "cannot write the scratch file");
  // An empty input may come with a null pointer, so fwrite is skipped; opening with "wb" has
  // already emptied the file.
  if (size && std::fwrite(data, 1, size, f) != size) FuzzFail(__FILE__, __LINE__, "short write");
  std::fclose(f);
}

std::string ScratchFile::Read() const {
  std::ifstream in(path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Size 0 still allocates one byte, since malloc(0) may return null; size_ stays 0, so the checks
// below look at no byte.
ExactBuffer::ExactBuffer(size_t size, uint8_t fill)
    : data_(static_cast<uint8_t*>(std::malloc(size ? size : 1))), size_(size), fill_(fill) {
  std::memset(data_, fill, size ? size : 1);
}

ExactBuffer::~ExactBuffer() { std::free(data_); }

bool ExactBuffer::Untouched() const { return UntouchedFrom(0); }

bool ExactBuffer::UntouchedFrom(size_t at) const {
  for (size_t i = at; i < size_; ++i)
    if (data_[i] != fill_) return false;
  return true;
}

size_t ExactBuffer::Length() const {
  const void* nul = std::memchr(data_, 0, size_);
  return nul ? size_t(static_cast<const uint8_t*>(nul) - data_) : size_;
}

// Writes the seeds when SUITE_FUZZ_WRITE_SEEDS names a folder, then ends the process.
static void WriteSeedsIfAsked() {
  const char* folder = std::getenv("SUITE_FUZZ_WRITE_SEEDS");
  if (!folder || !*folder) return;
  std::filesystem::create_directories(folder);
  int n = 0;
  for (const FuzzBytes& seed : SuiteFuzzSeeds()) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%03d", n++);
    std::ofstream(std::string(folder) + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
  }
  std::printf("%d seeds written to %s\n", n, folder);
  // std::exit runs the exit handlers, so a scratch folder used while building the seeds is removed
  // too.
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#ifdef SUITE_FUZZ_REPLAY
// The replay program: every seed, then every file of the folders given, through the target.
int main(int argc, char** argv) {
  WriteSeedsIfAsked();
  size_t runs = 0;
  for (const FuzzBytes& seed : SuiteFuzzSeeds()) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
  }
  // Arguments that are not folders are skipped, and subfolders are not entered.
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const FuzzBytes bytes{std::istreambuf_iterator<char>(in), {}};
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++runs;
    }
  }
  std::printf("%zu inputs replayed\n", runs);
  return 0;
}
#else
// libFuzzer calls this once before the first input, so a seed-writing run ends here without
// fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeedsIfAsked();
  return 0;
}
#endif
