#include "modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "modulebuildid.h"

namespace brv {

namespace {

std::string Link(const char* path) {
  char target[4096];
  const ssize_t n = ::readlink(path, target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
  return std::string(target, static_cast<std::size_t>(n));
}

std::string OwnFolder() {
  const std::string full = Link("/proc/self/exe");
  return full.substr(0, full.rfind('/'));
}

// Why the opened file may not be loaded, or "" when it may.
std::string Refusal(int fd, const std::string& file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return file + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return file + " is not a regular file";
  if (st.st_uid != 0 && st.st_uid != ::geteuid())
    return file + " belongs to user id " + std::to_string(st.st_uid) +
           ", neither root nor the user running it";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return file + " may be written by users other than its owner";
  return {};
}

}  // namespace

void* Module::symbol(const char* name, std::string* why) {
  if (!handle_ && refused_.empty()) {
    const std::string here = OwnFolder();
    if (here.empty()) {
      *why = "the program's own folder is not known (/proc/self/exe)";
      return nullptr;
    }
    const std::string folders[] = {here, here + "/" BRV_MODULE_RELDIR};
    std::string firstRefusal;
    for (const std::string& folder : folders) {
      const std::string file = folder + "/" + fileName_;
      // Opened without waiting (a FIFO would wait for a writer for ever) and
      // checked on the open descriptor; what is loaded is that very file,
      // not whatever the name holds by then.
      const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR && firstRefusal.empty())
          firstRefusal = file + ": " + std::strerror(errno);
        continue;
      }
      const std::string refusal = Refusal(fd, file);
      if (!refusal.empty()) {
        ::close(fd);
        if (firstRefusal.empty()) firstRefusal = refusal;
        continue;
      }
      // The dynamic loader knows loaded modules by name: the descriptor stays
      // open for as long as the module is loaded (for ever), so that its
      // number never names another file to it. Named by our process number,
      // not "self", so that a debugger reading the name finds the module, not
      // a descriptor of its own (gdb waited on its own pipe for ever).
      const std::string opened = "/proc/" + Link("/proc/self") + "/fd/" + std::to_string(fd);
      handle_ = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle_) {
        const char* error = ::dlerror();
        std::string reason = error ? error : "";
        // The loader names the descriptor; the user wants the file.
        if (reason.rfind(opened, 0) == 0) reason.replace(0, opened.size(), file);
        refused_ = reason.empty() ? file + " cannot be loaded" : reason;
        ::close(fd);
        break;
      }
      const auto* build = static_cast<const char*>(::dlsym(handle_, BRV_MODULE_BUILD_SYMBOL));
      if (!build)
        refused_ = file + " is from another build: it carries no build id";
      else if (std::strcmp(build, BRV_MODULE_BUILD_ID) != 0)
        refused_ = file + " is from another build (" + build + "; this one is " BRV_MODULE_BUILD_ID ")";
      // A refused module stays loaded, its descriptor open: its constructors
      // have run, and unloading it would free the name for another file.
      if (!refused_.empty()) handle_ = nullptr;
      break;
    }
    if (!handle_ && refused_.empty())
      refused_ = !firstRefusal.empty()
                     ? firstRefusal
                     : std::string(fileName_) + " is in none of: " + folders[0] + ", " + folders[1];
  }
  if (!handle_) {
    *why = refused_;
    return nullptr;
  }
  void* found = ::dlsym(handle_, name);
  if (!found) *why = std::string(fileName_) + " has no " + name;
  return found;
}

}  // namespace brv
