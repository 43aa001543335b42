#include "settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "number.h"
#include "profile.h"

namespace brv {

namespace {

// The value is read into a buffer of 13 characters: at most 12 of them.
constexpr std::size_t kSettingBufferSize = 13;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// mkdir -p with new folders only the user may enter.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string SettingsFilePath() {
  // A relative folder is to be ignored, as if unset: it would put the file
  // wherever the intro was started, beside the page file.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::string(config) + "/" + kSettingsFile;
  }
  return HomeFolder() + "/.config/" + kSettingsFile;
}

bool LoadDontShowIntro(const std::string& settingsFile) { return ReadWanted(settingsFile) == Wanted::DontShow; }

Wanted ReadWanted(const std::string& settingsFile, int* error) {
  const ProfileValue value = ReadProfileValue(kSettingsSection, kDontShowKey, "0", kSettingBufferSize,
                                              settingsFile, ReadAs::Number);
  // A missing file is no failure: it holds no key.
  if (error) *error = value.error;
  if (value.error != 0 && value.error != ENOENT) return Wanted::Unreadable;
  // Only the lowest 8 bits count: 256 is clear, 257 and -1 are set.
  return (static_cast<std::uint32_t>(NumberOrDefault(value.text, 0)) & 0xFFu) != 0 ? Wanted::DontShow
                                                                                    : Wanted::Show;
}

namespace {

bool MakeSettingsFolder(const std::string& settingsFile) {
  const std::size_t slash = settingsFile.rfind('/');
  return slash == std::string::npos || slash == 0 || MakeFolders(settingsFile.substr(0, slash));
}

}  // namespace

WriteResult TrySaveDontShowIntro(const std::string& settingsFile, bool checked) {
  try {
    if (!MakeSettingsFolder(settingsFile)) return {};
    return TryWritePrivateProfileString(kSettingsSection, kDontShowKey, checked ? "1" : "0", settingsFile);
  } catch (...) {
    return {};  // out of memory: the setting is simply not saved
  }
}

bool SaveDontShowIntro(const std::string& settingsFile, bool checked) {
  try {
    return MakeSettingsFolder(settingsFile) &&
           WritePrivateProfileString(kSettingsSection, kDontShowKey, checked ? "1" : "0", settingsFile);
  } catch (...) {
    return false;  // out of memory: the setting is simply not saved
  }
}

}  // namespace brv
