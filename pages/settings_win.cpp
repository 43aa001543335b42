// The setting on Windows: through the system's own profile functions
// (profile_win.cpp), with the bare file name, so that the intro finds
// "Brivant.ini" exactly where a host that calls them the same way finds it
// (the Windows folder, or where the system redirects a legacy program's
// files).
#include <cstdint>

#include "number.h"
#include "profile.h"
#include "settings.h"

namespace brv {

namespace {

// The value is read into a buffer of 13 characters: at most 12 of them.
constexpr std::size_t kSettingBufferSize = 13;

}  // namespace

std::string SettingsFilePath() { return kSettingsFile; }

bool LoadDontShowIntro(const std::string& settingsFile) {
  const std::string text = GetPrivateProfileString(kSettingsSection, kDontShowKey, "0", kSettingBufferSize,
                                                   settingsFile, ReadAs::Number);
  // Only the lowest 8 bits count: 256 is clear, 257 and -1 are set.
  return (static_cast<std::uint32_t>(NumberOrDefault(text, 0)) & 0xFFu) != 0;
}

Wanted ReadWanted(const std::string& settingsFile, int* error) {
  // The system's functions tell no failure from a missing key.
  if (error) *error = 0;
  return LoadDontShowIntro(settingsFile) ? Wanted::DontShow : Wanted::Show;
}

bool SaveDontShowIntro(const std::string& settingsFile, bool checked) {
  return WritePrivateProfileString(kSettingsSection, kDontShowKey, checked ? "1" : "0", settingsFile);
}

WriteResult TrySaveDontShowIntro(const std::string& settingsFile, bool checked) {
  return {SaveDontShowIntro(settingsFile, checked) ? WriteStatus::Written : WriteStatus::Failed, {}};
}

}  // namespace brv
