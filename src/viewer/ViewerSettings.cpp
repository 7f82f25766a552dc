// The viewer's choices kept between runs: the JPEG quality, the dialogs' folder, the window's
// size and place, and the recent files.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "image/Paths.h"
#include "platform/Services.h"
#include "viewer/Resources.h"
#include "viewer/ViewerDlg.h"

namespace viewer {

namespace {

bool ReadInt(const std::string& text, int& value) {
  // Only text that is wholly a number succeeds: "80" does, while "80x", "" and values out of int
  // range fail.
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size();
}

bool IsDirectory(const std::string& path) {
  std::error_code ignored;
  // A failed check counts as not a folder.
  return !path.empty() && std::filesystem::is_directory(path, ignored);
}

// An entry of the submenu: its number as the key to type, and the path, whose ampersands
// would otherwise underline the next letter.
std::string RecentEntryText(size_t index, const std::string& path) {
  // Entries 0 to 8 get keys 1 to 9 and entry 9 gets 0, since (9 + 1) % 10 is 0; a path "A&B"
  // appears as "A&&B".
  std::string text = "&" + std::to_string((index + 1) % 10) + " ";
  for (char c : path) text += c == '&' ? std::string("&&") : std::string(1, c);
  return text;
}

}  // namespace

void CViewerDlg::ReadViewerSettings() {
  platform::CServices& services = platform::Services();
  int quality = 0;
  // An unreadable value or one outside 1..100 keeps kDefaultJpegQuality.
  if (ReadInt(services.ReadSetting(kJpegQualitySetting, ""), quality) && quality >= 1 && quality <= 100) {
    jpegQuality = quality;
  }
  // A folder since removed leaves the dialogs where they would start anyway.
  const std::string folder = services.ReadSetting(kLastFolderSetting, "");
  if (IsDirectory(folder)) displayImage.raster.directory.Assign(folder.c_str());
  recentFiles.Split(services.ReadSetting(kRecentFilesSetting, ""));
  // A missing setting reads as "1"; any stored value but "0" turns the smooth view on.
  smoothView = services.ReadSetting(kSmoothViewSetting, "1") != "0";
}

void CViewerDlg::SetSmoothView(bool on) {
  smoothView = on;
  CheckMenuItem(ID_SMOOTH_VIEW, smoothView);
  // The choice is written at once, not at exit.
  platform::Services().WriteSetting(kSmoothViewSetting, smoothView ? "1" : "0");
  // A magnified view looks the same either way.
  if (ImageShown() && displayImage.valid && !Magnified()) {
    RedrawView();
    Invalidate(false);
  }
}

void CViewerDlg::OnJpegQuality() {
  const std::optional<int> quality =
      platform::Services().AskNumber("JPEG Quality", kJpegQualityLabel, jpegQuality, 1, 100);
  // A cancelled dialog leaves the quality and the stored setting as they were.
  if (!quality) return;
  jpegQuality = *quality;
  platform::Services().WriteSetting(kJpegQualitySetting, std::to_string(jpegQuality));
}

void CViewerDlg::RememberFile(const char* path) {
  if (!path || !*path) return;
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // The path is stored absolute and normalised; if it cannot be made absolute, it is stored as
  // given.
  recentFiles.Add(absolute.empty() ? std::string(path) : absolute.lexically_normal().string());
  platform::Services().WriteSetting(kRecentFilesSetting, recentFiles.Joined());
  // The dialogs' folder becomes the folder of the list's first entry; an empty folder is not
  // written.
  const image::CGrowString folder = image::DirectoryOf(recentFiles.Paths().front().c_str());
  if (folder.text && *folder.text) platform::Services().WriteSetting(kLastFolderSetting, folder.text);
  UpdateRecentMenu();
}

void CViewerDlg::UpdateRecentMenu() {
  std::vector<platform::MenuEntry> entries;
  for (size_t i = 0; i < recentFiles.Paths().size(); ++i) {
    const std::string& path = recentFiles.Paths()[i];
    std::error_code ignored;
    // An entry is enabled only while its path is an existing regular file, and its command id
    // falls in the range OnCommand maps back to an index.
    entries.push_back({RecentEntryText(i, path), unsigned(ID_FILE_RECENT_FIRST + i),
                       std::filesystem::is_regular_file(path, ignored)});
  }
  SetSubmenu(ID_FILE_RECENT, entries);
}

void CViewerDlg::OnOpenRecent(size_t index) {
  // An index past the list is ignored; OpenFile gets a copy, so its argument does not depend on
  // the list staying unchanged.
  if (index < recentFiles.Paths().size()) OpenFile(std::string(recentFiles.Paths()[index]));
}

void CViewerDlg::RememberPlacement() {
  if (!Exists()) return;
  // In full screen, the placement saved on entering is kept instead, so the next run does not open
  // at full-screen size.
  const platform::WindowPlacement placement = fullScreen ? savedPlacement : GetWindowPlacement();
  const platform::Rect& r = placement.normal;
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // Stored as "left top right bottom", with " maximized" added when it applies, e.g. "100 50 1300
  // 850 maximized".
  platform::Services().WriteSetting(kWindowSetting, std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                                        std::to_string(r.right) + " " + std::to_string(r.bottom) +
                                                        (placement.maximized ? " maximized" : ""));
}

bool CViewerDlg::RestorePlacement() {
  const std::string kept = platform::Services().ReadSetting(kWindowSetting, "");
  platform::WindowPlacement placement;
  char state[16] = "";
  // The word after the four numbers is limited to 15 characters to fit state; fewer than four
  // numbers means nothing usable is kept.
  const int read = std::sscanf(kept.c_str(), "%d %d %d %d %15s", &placement.normal.left, &placement.normal.top,
                               &placement.normal.right, &placement.normal.bottom, state);
  if (read < 4) return false;
  const platform::Point screen = platform::ScreenSize();
  const platform::Rect& r = placement.normal;
  // A place that would leave the window off the screen (another monitor, since removed) is
  // not taken; the window stays centred.
  if (r.Width() < 100 || r.Height() < 100 || r.right <= 40 || r.bottom <= 40 || r.left >= screen.x - 40 ||
      r.top >= screen.y - 40) {
    return false;
  }
  placement.maximized = std::string(state) == "maximized";
  return SetWindowPlacement(placement);
}

void CViewerDlg::TakeFirstSize() {
  const platform::Point screen = platform::ScreenSize();
  const platform::Rect now = GetWindowRect();
  // On a 1920 x 1080 screen, a 600 x 400 window becomes 1280 x 720; a window already larger on
  // both sides keeps its size and is not centred again.
  const int width = std::max(now.Width(), screen.x * 2 / 3), height = std::max(now.Height(), screen.y * 2 / 3);
  if (width == now.Width() && height == now.Height()) return;
  SetWindowSize(width, height);
  CenterWindow();
}

}  // namespace viewer
