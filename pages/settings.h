#pragma once
#include <string>

namespace brv {

inline constexpr const char* kSettingsFile = "Brivant.ini";
inline constexpr const char* kSettingsSection = "Brivant";
inline constexpr const char* kDontShowKey = "DontShowIntro";

// The shared settings folder's "Brivant.ini": $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config. On Windows the bare name, which the
// system's profile functions take for the Windows folder's file.
std::string SettingsFilePath();

// Reads DontShowIntro; never writes. A missing file, section or key is clear.
// The window and `brvintro --wanted` both read it through this, so that they
// agree on every stored value.
bool LoadDontShowIntro(const std::string& settingsFile);

// Writes "1" or "0", creating the folder and file as needed. A failed write is
// not reported to the user; the result is for tests.
bool SaveDontShowIntro(const std::string& settingsFile, bool checked);

}  // namespace brv
